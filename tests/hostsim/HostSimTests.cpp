// The simulator's window and file writes as another process sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "base/Text.h"
#include "status/VespRecord.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

vesp::DecodeOutcome DecodeFile(const fs::path& file) {
    const std::string bytes = ReadFileBytes(file);
    return vesp::DecodeRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), nullptr);
}

std::uint32_t HandleValue(HWND window) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)); }

std::string PidText(DWORD pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(pid));
    return text;
}

class HostSimTest : public ::testing::Test {
protected:
    TempFolder temp;  // also the simulator's TEMP
    fs::path hostFolder = temp.MakeFolder(L"host");
};

TEST_F(HostSimTest, ShowsConsoleWindowAndLeavesProcessIdFileUntilQuit) {
    HostSim sim(hostFolder);
    const auto windows = WindowsOfProcess(sim.pid(), L"ConsoleWindowClass");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0], sim.hwnd());
    DWORD owner = 0;
    GetWindowThreadProcessId(sim.hwnd(), &owner);
    EXPECT_EQ(owner, sim.pid());
    EXPECT_TRUE(IsWindowVisible(sim.hwnd()));
    EXPECT_EQ(sim.Title(), L"Quandrel v3.70");

    // "QNDT" + 3 characters directly in the private temporary folder, holding the pid as 4 hex digits.
    const fs::path pidFolder = sim.pidFile().parent_path();
    EXPECT_TRUE(fs::equivalent(pidFolder.parent_path(), temp.path()));
    const std::wstring pidName = pidFolder.filename().wstring();
    EXPECT_TRUE(pidName.size() == 7 && pidName.starts_with(L"QNDT") &&
                std::all_of(pidName.begin() + 4, pidName.end(), [](wchar_t c) {
                    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z');
                }))
        << Narrow(pidName);
    EXPECT_EQ(sim.pidFile().filename(), L"QDL.PID");
    EXPECT_EQ(ReadFileBytes(sim.pidFile()), PidText(sim.pid()));

    EXPECT_TRUE(fs::equivalent(sim.statusPath(), hostFolder / L"vesp.dat"));
    const auto initial = DecodeFile(sim.statusPath());
    ASSERT_TRUE(initial.IsValid()) << vesp::DescribeOutcome(initial);
    EXPECT_EQ(initial.Data.SequenceNumber, 1);
    EXPECT_EQ(initial.Data.QuandHWND, HandleValue(sim.hwnd()));
    EXPECT_EQ(initial.Data.QuandCommand, '@');
    EXPECT_EQ(initial.Data.QuandScreenStatus, 'n');
    EXPECT_EQ(initial.Data.ItemKind, 'D');
    EXPECT_TRUE(fs::equivalent(initial.Data.NewFilename, hostFolder));

    EXPECT_EQ(sim.Quit(), 0u);
    EXPECT_FALSE(fs::exists(pidFolder));
    const auto closing = DecodeFile(sim.statusPath());
    ASSERT_TRUE(closing.IsValid());
    EXPECT_EQ(closing.Data.QuandCommand, 'Q');
    EXPECT_EQ(closing.Data.SequenceNumber, 2);
    EXPECT_EQ(sim.Lines().back(), "quit");
}

TEST_F(HostSimTest, EndOfInputQuitsLikeQuit) {
    // The pipe closed, or a terminal's Ctrl-D or the console's Ctrl-Z typed as a line, after or
    // without a command on that line.
    for (const char* ending : {"", "\x04", "\x1A", "echo last\x04"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(ending)));
        HostSim sim(hostFolder);
        const fs::path pidFolder = sim.pidFile().parent_path();
        if (*ending) sim.Send(ending);
        else sim.process().CloseStdin();
        EXPECT_EQ(sim.process().WaitForExit(), 0u);
        EXPECT_FALSE(fs::exists(pidFolder));
        EXPECT_EQ(DecodeFile(sim.statusPath()).Data.QuandCommand, 'Q');
        if (std::string(ending).starts_with("echo"))
            EXPECT_TRUE(sim.WaitForLine([](const std::string& line) { return line == "last"; }));
    }
}

TEST_F(HostSimTest, OptionsLeaveOutProcessIdFileAndInitialStatus) {
    HostSim sim(hostFolder, {.pidFile = false, .initialStatus = false});
    EXPECT_TRUE(sim.pidFile().empty());
    for (const auto& entry : fs::directory_iterator(temp.path()))
        EXPECT_NE(entry.path().filename().wstring().rfind(L"QNDT", 0), 0u) << entry.path();
    EXPECT_FALSE(fs::exists(sim.statusPath()));
    EXPECT_EQ(sim.Status(), 1u);  // the first write still counts from 1
}

TEST_F(HostSimTest, StatusWritesDecodeToTheFieldsAsked) {
    HostSim sim(hostFolder);
    const std::uint32_t own = HandleValue(sim.hwnd());
    struct Case {
        std::string command;
        vesp::TSentinelData expected;  // Checksum is not compared
    } cases[] = {
        {"status file=C:\\a.txt", {2, own, ' ', 'n', '@', ' ', 'F', "C:\\a.txt", ""}},
        {"status", {3, own, ' ', 'n', '@', ' ', 'F', "C:\\a.txt", ""}},  // the previous path stays
        {"status seq=65535 hwnd=0x1234 reply=k screen=v cmd=w char=t kind=D file=\"C:\\My Files\\\xC3\xA4.txt\" "
         "assist=\"s say \"\"hi\"\"\"",
         {65535, 0x1234, 'k', 'v', 'w', 't', 'D', "C:\\My Files\\\xE4.txt", "s say \"hi\""}},
        {"status cp=oem file=C:\\\xC3\xA4 assist=\xC3\xA4", {1, own, ' ', 'n', '@', ' ', 'F', "C:\\\x84", "\x84"}},
        {"status hwnd=0 seq=0 cmd=Y", {0, 0, '-', 'n', 'Y', ' ', 'F', "C:\\\xE4", ""}},
        {"key y", {1, own, ' ', 'n', '^', 'y', 'F', "C:\\\xE4", ""}},
        {"altkey \" \" screen=m", {2, own, ' ', 'm', '~', ' ', 'F', "C:\\\xE4", ""}},
        {"key \xC3\xA4 cp=oem", {3, own, ' ', 'n', '^', '\x84', 'F', "C:\\\x84", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim.Send(c.command);
        const auto wrote = sim.WaitForLine([](const std::string& l) { return l.rfind("wrote ", 0) == 0 || l.rfind("error ", 0) == 0; });
        ASSERT_TRUE(wrote);
        EXPECT_EQ(wrote->rfind("wrote seq=" + std::to_string(c.expected.SequenceNumber) + " cmd=", 0), 0u) << *wrote;
        const auto outcome = DecodeFile(sim.statusPath());
        ASSERT_TRUE(outcome.IsValid()) << vesp::DescribeOutcome(outcome);
        vesp::TSentinelData got = outcome.Data;
        got.Checksum = {};
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(outcome.Data.Checksum[2], 0);
        EXPECT_EQ(outcome.Data.Checksum[3], 0);
        EXPECT_EQ(ReadFileBytes(sim.statusPath()).size(), vesp::EncodedSize(c.expected));
    }
    // The "wrote" line gives the path back in UTF-8 from its code page.
    EXPECT_EQ(sim.Lines().back(), "wrote seq=3 cmd=^ screen=n file=C:\\\xC3\xA4");
}

TEST_F(HostSimTest, BadSumRawAndErrors) {
    HostSim sim(hostFolder);
    sim.Status("file=C:\\x.txt badsum");
    const auto bad = DecodeFile(sim.statusPath());
    EXPECT_EQ(bad.Result, vesp::DecodeResult::ChecksumMismatch);
    EXPECT_EQ(bad.StoredChecksum, static_cast<std::uint16_t>(bad.ComputedChecksum + 1));

    sim.Send("raw 01 00 ff2d");
    EXPECT_TRUE(sim.WaitForLine([](const std::string& l) { return l == "wrote raw bytes=4"; }));
    EXPECT_EQ(ReadFileBytes(sim.statusPath()), std::string("\x01\x00\xff\x2d", 4));
    sim.Send("raw");
    EXPECT_TRUE(sim.WaitForLine([](const std::string& l) { return l == "wrote raw bytes=0"; }));
    EXPECT_EQ(ReadFileBytes(sim.statusPath()), "");

    // Bad commands are error lines; nothing is written and the simulator goes on.
    const char* wrong[] = {"bogus", "status seq=70000", "status char=ab", "key", "raw 1", "show huge", "hang soon"};
    for (const char* command : wrong) {
        sim.Send(command);
        EXPECT_TRUE(sim.WaitForLineStartingWith("error ")) << command;
    }
    sim.Sync();
    EXPECT_EQ(ReadFileBytes(sim.statusPath()), "");
    EXPECT_EQ(sim.Status(), 3u);
}

TEST_F(HostSimTest, AssistPrintsTheReplyWrittenBack) {
    HostSim sim(hostFolder);
    struct Case {
        char letter;
        std::string text;
        std::string expectedLine;
    } cases[] = {
        {'s', "42 \xE4", "reply code=s text=42 \xC3\xA4"},
        {'t', "", "reply code=t text=I"},
        {'e', "", "reply code=e text="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedLine);
        sim.Send("assist s eval 6*7 char=t timeout=60000");
        ASSERT_TRUE(sim.WaitForLineStartingWith("wrote "));
        const auto sent = DecodeFile(sim.statusPath());
        ASSERT_TRUE(sent.IsValid());
        EXPECT_EQ(sent.Data.QuandCommand, 'Y');
        EXPECT_EQ(sent.Data.ReplyCode, '-');
        EXPECT_EQ(sent.Data.QuandCommandChar, 't');
        EXPECT_EQ(sent.Data.AssistCommand, "s eval 6*7");

        // A reply for another window is not the answer.
        vesp::TSentinelData other = sent.Data;
        other.QuandHWND += 4;
        const auto foreign = vesp::EncodeReply(other, 'k');
        WriteFileBytes(sim.statusPath(), std::string(foreign.begin(), foreign.end()));
        sim.Send("title");
        // Both must wait for the assist to end; once "queued" is read, so is the title before it.
        sim.Send("echo queued");
        PumpFor(100ms);
        const auto reply = vesp::EncodeReply(sent.Data, c.letter, c.text);
        WriteFileBytes(sim.statusPath(), std::string(reply.begin(), reply.end()));

        const auto line = sim.WaitForLineStartingWith("reply ");
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, c.expectedLine);
        ASSERT_TRUE(sim.WaitForLine([](const std::string& l) { return l == "queued"; }));
        const auto lines = sim.Lines();
        const auto at = [&](const std::string& s) { return std::find(lines.rbegin(), lines.rend(), s) - lines.rbegin(); };
        EXPECT_GT(at(c.expectedLine), at("queued"));  // the queued echo ran after the reply
        EXPECT_GT(at(c.expectedLine), at("title Quandrel v3.70"));
    }
}

TEST_F(HostSimTest, AssistTimesOutWithoutAValidReply) {
    HostSim sim(hostFolder);
    sim.Send("assist \"s x\" timeout=300");
    ASSERT_TRUE(sim.WaitForLineStartingWith("wrote "));
    // A reply whose checksum is wrong does not count.
    auto reply = vesp::EncodeReply(DecodeFile(sim.statusPath()).Data, 't');
    reply[reply.size() - 4] ^= 0xFF;
    WriteFileBytes(sim.statusPath(), std::string(reply.begin(), reply.end()));
    EXPECT_EQ(sim.WaitForLineStartingWith("reply "), "reply timeout");
    EXPECT_FALSE(sim.Assist("s y", 200).has_value());
}

TEST_F(HostSimTest, ReportsTitlesSetFromOutsideOnly) {
    HostSim sim(hostFolder);
    const std::wstring outside = L"C:\\\u00e4 - Quandrel v3.70";
    DWORD_PTR ignored;
    ASSERT_TRUE(SendMessageTimeoutW(sim.hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(outside.c_str()),
                                    SMTO_ABORTIFHUNG, 5000, &ignored));
    EXPECT_EQ(sim.WaitForLineStartingWith("title-set "), "title-set " + Narrow(outside));
    EXPECT_EQ(sim.Title(), outside);
    sim.Send("title");
    EXPECT_EQ(sim.WaitForLineStartingWith("title "), "title " + Narrow(outside));

    sim.SetTitle(L"own \"title\"");
    EXPECT_EQ(sim.Title(), L"own \"title\"");
    sim.RestoreTitle();
    EXPECT_EQ(sim.Title(), L"Quandrel v3.70");
    sim.Sync();
    EXPECT_FALSE(sim.WaitForLineStartingWith("title-set ", 0ms));
}

TEST_F(HostSimTest, HangStopsAnsweringMessages) {
    HostSim sim(hostFolder);
    sim.Send("hang 4000");
    bool timedOut = false;
    while (!sim.WaitForLine([](const std::string& l) { return l == "hang done"; }, 0ms)) {
        DWORD_PTR result;
        SetLastError(0);
        if (!SendMessageTimeoutW(sim.hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 300, &result)) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
            timedOut = true;
        }
    }
    EXPECT_TRUE(timedOut);
    DWORD_PTR result;
    EXPECT_TRUE(SendMessageTimeoutW(sim.hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result));
}

TEST_F(HostSimTest, ShowChangesTheShowState) {
    HostSim sim(hostFolder);
    struct Case {
        const char* how;
        UINT showCmd;
    } cases[] = {{"max", SW_SHOWMAXIMIZED}, {"min", SW_SHOWMINIMIZED}, {"normal", SW_SHOWNORMAL}};
    for (const Case& c : cases) {
        sim.Send(std::string("show ") + c.how);
        sim.Sync();
        WINDOWPLACEMENT placement{sizeof(placement)};
        ASSERT_TRUE(GetWindowPlacement(sim.hwnd(), &placement));
        EXPECT_EQ(placement.showCmd, c.showCmd) << c.how;
    }
}

TEST_F(HostSimTest, TwoSimulatorsFromOneFolderShareTheStatusFile) {
    HostSim first(hostFolder);
    HostSim second(hostFolder);
    EXPECT_EQ(first.statusPath(), second.statusPath());
    EXPECT_NE(first.hwnd(), second.hwnd());
    EXPECT_NE(first.pidFile().parent_path(), second.pidFile().parent_path());
    EXPECT_EQ(ReadFileBytes(second.pidFile()), PidText(second.pid()));

    first.Status("file=C:\\one.txt");
    auto outcome = DecodeFile(first.statusPath());
    EXPECT_EQ(outcome.Data.QuandHWND, HandleValue(first.hwnd()));
    EXPECT_EQ(outcome.Data.NewFilename, "C:\\one.txt");
    second.Key("y");
    outcome = DecodeFile(first.statusPath());
    EXPECT_EQ(outcome.Data.QuandHWND, HandleValue(second.hwnd()));
    EXPECT_EQ(outcome.Data.QuandCommand, '^');
}

TEST_F(HostSimTest, RunsAScriptFileThenQuits) {
    fs::copy_file(ProgramPath(L"QDL.EXE"), hostFolder / L"QDL.EXE");
    const fs::path script = temp / L"session.txt";
    WriteFileBytes(script, "\xEF\xBB\xBF# a session\r\nstatus screen=v file=C:\\s.txt\r\n\r\nwait 10\r\necho done");
    ChildProcess::Options options;
    options.pipeStdout = true;
    ChildProcess sim(hostFolder / L"QDL.EXE", L"--script \"" + script.wstring() + L"\"", options);
    EXPECT_EQ(sim.WaitForExit(), 0u);
    const auto lines = sim.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("ready pid=", 0), 0u);
    EXPECT_EQ(lines[1], "wrote seq=2 cmd=@ screen=v file=C:\\s.txt");
    EXPECT_EQ(lines[2], "done");
    EXPECT_EQ(lines[3], "quit");
    EXPECT_EQ(DecodeFile(hostFolder / L"vesp.dat").Data.QuandCommand, 'Q');
}

TEST_F(HostSimTest, VelarixStubLogsItsCommandTail) {
    HostSim sim(hostFolder, {.copyVelarix = true});
    const fs::path stub = hostFolder / L"Velarix.exe";
    ASSERT_TRUE(fs::exists(stub));
    const std::wstring tails[] = {L"C:\\PROG~1\\A.TXT", L"\"C:\\a b\\\u00e4.txt\"  -x", L""};
    for (const std::wstring& tail : tails) {
        ChildProcess velarix(stub, tail);
        EXPECT_EQ(velarix.WaitForExit(), 0u);
    }
    const std::vector<std::string> expected = {"C:\\PROG~1\\A.TXT", "\"C:\\a b\\\xC3\xA4.txt\"  -x", ""};
    EXPECT_EQ(sim.VelarixLog(), expected);
}

}  // namespace
}  // namespace testing_support
