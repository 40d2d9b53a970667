#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/support/FakeConsole.h"
#include "tests/support/StatusRecord.h"
#include "rubrant/TitleKeeper.h"
#include "status/VespIntf.h"

using testing_support::WindowText;

// A window never titled by us may be an unrelated program named by a stale process-id file or a
// status, so exit must leave its title alone, even when its instance has a status.
TEST(RestoreTitles, OnlyWindowsThatWereTitled) {
    // The test process plays the hosts.
    testing_support::FakeConsole titled(L"C:\\a.txt  - Quandrel v3.70");
    testing_support::FakeConsole other(L"Some other program");
    ASSERT_TRUE(titled.hwnd() && other.hwnd());

    vesp::TExecutables executables;
    auto& executable = *executables.Items.emplace_back(
        std::make_unique<vesp::TExecutable>(testing_support::ProgramPath(L"rubrant_keeper_tests.exe").wstring()));
    executable.Version = "3.70";
    for (HWND window : {titled.hwnd(), other.hwnd()}) {
        auto& instance = *executable.Instances.emplace_back(std::make_unique<vesp::TInstance>(GetCurrentProcessId(), window));
        instance.Executable = &executable;
        instance.Version = executable.Version;
    }
    const vesp::TSentinelData data = testing_support::StatusRecord{.window = titled.hwnd()}.Data();
    vesp::TQuandStatus::Create(data, executable.Instances[0].get());
    vesp::TQuandStatus::Create(data, executable.Instances[1].get());
    executable.Instances[0]->SetTitle(L"C:\\a.txt  - Quandrel v3.70");

    rubrant::RestoreTitles(executables);
    EXPECT_EQ(WindowText(titled.hwnd()), L"Quandrel v3.70");
    EXPECT_EQ(WindowText(other.hwnd()), L"Some other program");
}
