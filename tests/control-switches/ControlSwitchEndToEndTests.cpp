// Each program that takes switches, as a user starts it: without a running copy the switches for
// one end with exit code 1 and start nothing, an unknown switch shows a box of the known ones, and
// beside a running copy every spelling of the same program file (and for Rubrant any copy at all)
// reaches it and ends with 0, "/exit" ending the running copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Program {
    const wchar_t* exe;
    const wchar_t* windowClass;  // of the window that shows the copy runs
    bool messageOnly;
    std::vector<std::wstring> switches;  // those for a running copy come first
    size_t forRunningCopy;              // how many of them
    bool oneForAllFolders;              // one copy per logon rather than per program file
};

void PrintTo(const Program& program, std::ostream* out) { *out << Narrow(program.exe); }

const Program kPrograms[] = {
    {L"Rubrant.exe", L"TfrmMain", true, {L"exit"}, 1, true},
    {L"Corvel.exe", L"TfrmMain", false, {L"pause", L"resume", L"reload", L"exit", L"hide", L"show"}, 4, false},
    {L"Corveltray.exe", L"Corveltray", true, {L"pause", L"resume", L"reload", L"exit"}, 4, false},
    {L"Orbinet.exe", L"OrbinetMainWindow", false, {L"pause", L"resume", L"reload", L"exit"}, 4, false},
};

std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

HWND WindowOf(const Program& program, DWORD pid) {
    if (!program.messageOnly) {
        const auto windows = WindowsOfProcess(pid, program.windowClass);
        return windows.empty() ? nullptr : windows.front();
    }
    return MessageWindowOf(pid, program.windowClass);
}

class ControlSwitches : public ::testing::TestWithParam<Program> {
protected:
    ControlSwitches() {
        fs::copy_file(ProgramPath(GetParam().exe), exe_);
        fs::copy_file(ProgramPath(L"vespcom.dll"), app_ / L"vespcom.dll");
    }
    ~ControlSwitches() override { KillProcessesOfProgram(exe_); }

    TempFolder temp_;  // also the programs' temporary folder: hosts and copies of other tests stay unseen
    fs::path app_ = temp_.MakeFolder(L"A program folder");
    fs::path scripts_ = temp_.MakeFolder(L"A program folder\\Scripts");
    fs::path exe_ = app_ / GetParam().exe;
};

TEST_P(ControlSwitches, WithNoCopyRunningTheSwitchesForOneEndWithOneAndStartNothing) {
    const Program& program = GetParam();
    for (size_t i = 0; i < program.forRunningCopy; ++i) {
        for (const std::wstring& written : {L"/" + program.switches[i], L"/" + Upper(program.switches[i])}) {
            SCOPED_TRACE(Narrow(written));
            ChildProcess start(exe_, written);
            EXPECT_EQ(start.WaitForExit(), std::optional<DWORD>(1));
        }
    }
    // Nothing was started: no log beside the program, and the next plain start is the first copy.
    EXPECT_FALSE(fs::exists(app_ / (fs::path(program.exe).stem().wstring() + L".log")));
    ChildProcess first(exe_);
    EXPECT_TRUE(WaitUntil([&] { return WindowOf(program, first.pid()) != nullptr; })) << "the plain start did not run";
}

TEST_P(ControlSwitches, AnUnknownSwitchShowsTheKnownOnesAndStartsNothing) {
    const Program& program = GetParam();
    ChildProcess start(exe_, L"/stop now");
    const auto box = WaitForMessageBox(start.pid());
    ASSERT_TRUE(box) << "no box";
    EXPECT_NE(box->text.find(L"\"/stop\""), std::wstring::npos) << Narrow(box->text);
    for (const std::wstring& known : program.switches)
        EXPECT_NE(box->text.find(L"\n/" + known + L"\t"), std::wstring::npos) << Narrow(known) << " missing";
    EXPECT_EQ(WindowOf(program, start.pid()), nullptr);
    AnswerMessageBox(box->window, IDOK);
    EXPECT_EQ(start.WaitForExit(), std::optional<DWORD>(2));
}

// The running copy is reached by every spelling of its file: a second start ends at once without a
// window of its own, and "/exit" through the 8.3 name ends the running copy as its menu would.
TEST_P(ControlSwitches, EverySpellingOfTheFileReachesTheRunningCopy) {
    const Program& program = GetParam();
    ChildProcess first(exe_);
    ASSERT_TRUE(WaitUntil([&] { return WindowOf(program, first.pid()) != nullptr; })) << "the first copy did not start";
    const FileSpellings spellings(exe_);
    std::vector<FileSpellings::Spelling> starts = spellings.all();
    if (program.oneForAllFolders) {
        // Two copies in different folders are two starts of one program.
        const fs::path other = temp_.MakeFolder(L"elsewhere") / program.exe;
        fs::copy_file(exe_, other);
        starts.push_back({"a copy in another folder", other.wstring()});
    }
    for (const auto& spelling : starts) {
        SCOPED_TRACE(spelling.what);
        ChildProcess second(spelling.path);
        EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_EQ(WindowOf(program, second.pid()), nullptr) << "the second start made a window";
        EXPECT_TRUE(first.IsRunning());
    }
    const auto shortName = std::find_if(starts.begin(), starts.end(), [](const auto& s) { return s.what == "8.3 name"; });
    ASSERT_NE(shortName, starts.end());
    ChildProcess exit(shortName->path, L"/exit");
    EXPECT_EQ(exit.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ControlSwitches, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return fs::path(info.param.exe).stem().string(); });

}  // namespace
