#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/Handles.h"
#include "rubrant/TitleKeeper.h"
#include "status/VespIntf.h"

using testing_support::WindowText;

namespace {

// The test process plays the hosts: windows of the host's console class owned by this thread.
base::UniqueHwnd MakeConsoleWindow(const wchar_t* title) {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ConsoleWindowClass";
        return RegisterClassW(&wc);
    }();
    (void)atom;
    return base::UniqueHwnd(CreateWindowExW(0, L"ConsoleWindowClass", title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

}  // namespace

// A window never titled by us may be an unrelated program named by a stale process-id file or a
// status, so exit must leave its title alone, even when its instance has a status.
TEST(RestoreTitles, OnlyWindowsThatWereTitled) {
    base::UniqueHwnd titled = MakeConsoleWindow(L"C:\\a.txt  - Quandrel v3.70");
    base::UniqueHwnd other = MakeConsoleWindow(L"Some other program");
    ASSERT_TRUE(titled && other);

    vesp::TExecutables executables;
    auto& executable = *executables.Items.emplace_back(
        std::make_unique<vesp::TExecutable>(testing_support::ProgramPath(L"rubrant_keeper_tests.exe").wstring()));
    executable.Version = "3.70";
    for (HWND window : {titled.get(), other.get()}) {
        auto& instance = *executable.Instances.emplace_back(std::make_unique<vesp::TInstance>(GetCurrentProcessId(), window));
        instance.Executable = &executable;
        instance.Version = executable.Version;
    }
    vesp::TSentinelData data;
    data.SequenceNumber = 1;
    data.QuandHWND = static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(titled.get()));
    data.QuandCommand = '@';
    data.NewFilename = "C:\\a.txt";
    vesp::TQuandStatus::Create(data, executable.Instances[0].get());
    vesp::TQuandStatus::Create(data, executable.Instances[1].get());
    executable.Instances[0]->SetTitle(L"C:\\a.txt  - Quandrel v3.70");

    rubrant::RestoreTitles(executables);
    EXPECT_EQ(WindowText(titled.get()), L"Quandrel v3.70");
    EXPECT_EQ(WindowText(other.get()), L"Some other program");
}
