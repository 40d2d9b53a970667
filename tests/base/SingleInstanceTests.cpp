// One instance per program file: the lock, keyed on the file and not on how its path is spelled, the
// window a second instance reaches and hands commands to, and the wait a restarted program uses to
// take over from the process it replaces.
#include <gtest/gtest.h>

#include <thread>

#include "base/SingleInstance.h"
#include "base/Window.h"
#include "tests/support/TestSupport.h"

using namespace base;
using testing_support::TempFolder;
using testing_support::FileSpellings;
using testing_support::WriteFileBytes;

namespace {

TEST(SingleInstance, OnePerProgramFileWithoutRegardToCase) {
    TempFolder temp;
    const std::wstring path = (temp / L"Copy\\Corvel.exe").wstring();
    SingleInstance first(L"Corvel", path);
    EXPECT_FALSE(first.AnotherRunning());
    std::wstring upper = path;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    // Another thread, as another process would be: the owner's own thread may take a mutex twice.
    std::thread([&] {
        EXPECT_TRUE(SingleInstance(L"Corvel", upper).AnotherRunning());
        EXPECT_FALSE(SingleInstance(L"Corvel", (temp / L"Other\\Corvel.exe").wstring()).AnotherRunning());
        EXPECT_FALSE(SingleInstance(L"Corveltray", path).AnotherRunning());
    }).join();
}

TEST(SingleInstance, EverySpellingOfOneFileIsOneInstance) {
    TempFolder temp;
    const auto folder = temp.MakeFolder(L"A folder with a long name");
    const auto program = folder / L"Corveltray program.exe";
    WriteFileBytes(program, "program");
    WriteFileBytes(folder / L"Other.exe", "other");
    const FileSpellings spellings(program);
    ASSERT_GE(spellings.all().size(), 2u) << "no 8.3 name to try";
    SingleInstance first(L"Corveltray", program.wstring());
    ASSERT_FALSE(first.AnotherRunning());
    std::thread([&] {
        for (const auto& spelling : spellings.all()) {
            SCOPED_TRACE(spelling.what + ": " + testing_support::Narrow(spelling.path));
            EXPECT_EQ(ProgramKey(spelling.path), ProgramKey(program.wstring()));
            EXPECT_TRUE(SingleInstance(L"Corveltray", spelling.path).AnotherRunning());
        }
        // Another file of the same folder, and the same file as a folder's key, are others.
        EXPECT_FALSE(SingleInstance(L"Corveltray", (folder / L"Other.exe").wstring()).AnotherRunning());
        EXPECT_NE(ProgramKey(folder.wstring()), ProgramKey(program.wstring()));
    }).join();
}

TEST(SingleInstance, LongPathsMakeShortValidNames) {
    const std::wstring longPath = L"C:\\" + std::wstring(600, L'x') + L"\\Orbinet.exe";
    const std::wstring name = SingleInstance::MutexName(L"Orbinet", longPath);
    EXPECT_EQ(name.rfind(L"Local\\Orbinet-", 0), 0u);
    EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
    EXPECT_LT(name.size(), 64u);
    SingleInstance instance(L"Orbinet", longPath);
    EXPECT_FALSE(instance.AnotherRunning());
}

TEST(SingleInstance, ASecondInstanceFindsThePublishedWindow) {
    TempFolder temp;
    const std::wstring path = (temp / L"Corvel.exe").wstring();
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    {
        SingleInstance first(L"Corvel", path);
        first.PublishWindow(window);
        std::thread([&] { EXPECT_EQ(SingleInstance(L"Corvel", path).FirstWindow(), window); }).join();
    }
    // A window that no longer belongs to the process that published it is nobody's.
    {
        SingleInstance first(L"Corvel", path);
        first.PublishWindow(window);
        DestroyWindow(window);
        std::thread([&] { EXPECT_EQ(SingleInstance(L"Corvel", path).FirstWindow(), nullptr); }).join();
    }
    // Gone with the first instance.
    std::thread([&] {
        SingleInstance again(L"Corvel", path);
        EXPECT_FALSE(again.AnotherRunning());
        EXPECT_EQ(again.FirstWindow(), nullptr);
    }).join();
}

// The section that carries the window cannot be made (its name is taken by an object of another
// kind): the lock still holds, publishing says it failed, and the end of the instance raises nothing.
TEST(SingleInstance, WithoutItsSharedSectionTheLockHoldsAndTheEndRaisesNothing) {
    TempFolder temp;
    const std::wstring path = (temp / L"Corvel.exe").wstring();
    const base::UniqueHandle squatter(
        CreateEventW(nullptr, TRUE, FALSE, (SingleInstance::MutexName(L"Corvel", path) + L"-window").c_str()));
    ASSERT_TRUE(squatter);
    {
        SingleInstance first(L"Corvel", path);
        EXPECT_FALSE(first.AnotherRunning());
        EXPECT_FALSE(first.PublishWindow(GetDesktopWindow()));
        std::thread([&] {
            SingleInstance second(L"Corvel", path);
            EXPECT_TRUE(second.AnotherRunning());
            EXPECT_EQ(second.FirstWindow(), nullptr);
            EXPECT_FALSE(HandToFirstInstance(second, ControlCommand::Exit, 0));
        }).join();
    }
    std::thread([&] { EXPECT_FALSE(SingleInstance(L"Corvel", path).AnotherRunning()); }).join();
}

// A start with a switch: handed to the first instance's window in order, or its exit code.
TEST(SingleInstance, ASecondStartHandsItsSwitchOnOrSaysNoneRuns) {
    TempFolder temp;
    const std::wstring path = (temp / L"Orbinet.exe").wstring();
    std::vector<ControlCommand> received;
    struct Receiver : base::Window {
        std::vector<ControlCommand>* received = nullptr;
        LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (const auto command = HandedCommand(message, wParam)) {
                received->push_back(*command);
                return 0;
            }
            return Default(message, wParam, lParam);
        }
    };
    base::Owned<Receiver> receiver;
    receiver.received = &received;
    Window::RegisterClass(L"QuandTestReceiver", nullptr);
    receiver.Create(L"QuandTestReceiver", L"", 0, 0, HWND_MESSAGE);
    {
        SingleInstance first(L"Orbinet", path);
        // The first instance itself: switches for a running copy end it, the others let it run.
        EXPECT_EQ(EndOfStart(first, ControlCommand::Exit), std::optional<int>(kExitNoRunningCopy));
        EXPECT_EQ(EndOfStart(first, ControlCommand::Reload), std::optional<int>(kExitNoRunningCopy));
        EXPECT_EQ(EndOfStart(first, ControlCommand::Show), std::nullopt);
        EXPECT_EQ(EndOfStart(first, ControlCommand::None), std::nullopt);
        first.PublishWindow(receiver.hwnd());
        std::thread([&] {
            SingleInstance second(L"Orbinet", path);
            EXPECT_EQ(EndOfStart(second, ControlCommand::Pause), std::optional<int>(kExitHandedOver));
            EXPECT_EQ(EndOfStart(second, ControlCommand::None), std::optional<int>(kExitHandedOver));
            EXPECT_EQ(EndOfStart(second, ControlCommand::None, ControlCommand::Show), std::optional<int>(kExitHandedOver));
            EXPECT_EQ(EndOfStart(second, ControlCommand::Exit), std::optional<int>(kExitHandedOver));
        }).join();
        EXPECT_TRUE(testing_support::WaitUntil([&] { return received.size() == 3; }));
        EXPECT_EQ(received, (std::vector<ControlCommand>{ControlCommand::Pause, ControlCommand::Show, ControlCommand::Exit}));
    }
    // A message of another program that happens to carry a number out of range is nothing to do.
    EXPECT_EQ(HandedCommand(WM_USER, 3), std::nullopt);
}

TEST(SingleInstance, ARestartWaitsForTheOldInstanceToEnd) {
    TempFolder temp;
    const std::wstring path = (temp / L"Corveltray.exe").wstring();
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The old instance: holds the lock until told to end, and ends without letting go (as a process does).
    std::thread old([&] {
        SingleInstance* instance = new SingleInstance(L"Corveltray", path);
        SetEvent(holding);
        WaitForSingleObject(ended, INFINITE);
        (void)instance;  // not released: the thread's end abandons the mutex
    });
    WaitForSingleObject(holding, INFINITE);
    std::thread([&] { EXPECT_TRUE(SingleInstance(L"Corveltray", path, 50).AnotherRunning()) << "took over early"; }).join();
    std::thread restarted([&] {
        SingleInstance instance(L"Corveltray", path, 20000);
        EXPECT_FALSE(instance.AnotherRunning());
    });
    SetEvent(ended);
    old.join();
    restarted.join();
    CloseHandle(ended);
    CloseHandle(holding);
}

}  // namespace
