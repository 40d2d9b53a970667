// One instance per program file: the lock, the window a second instance reaches, and the wait a
// restarted program uses to take over from the process it replaces.
#include <gtest/gtest.h>

#include <thread>

#include "base/SingleInstance.h"
#include "base/Window.h"
#include "tests/support/TestSupport.h"

using namespace base;
using testing_support::TempFolder;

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
    // Gone with the first instance.
    std::thread([&] {
        SingleInstance again(L"Corvel", path);
        EXPECT_FALSE(again.AnotherRunning());
        EXPECT_EQ(again.FirstWindow(), nullptr);
    }).join();
    DestroyWindow(window);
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
