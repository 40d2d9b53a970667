// Orbinet.exe end to end under Wine with the host simulator: each case copies the program and the status
// component into a private folder with its own "Scripts" folder, and reads the window's lists from outside.
// Scripts record their handler calls in files, so what ran is seen without looking inside the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "base/StuckScript.h"
#include "tests/support/GuardChecks.h"
#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "orbinet/frmMain.h"

using namespace testing_support;
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

std::vector<std::wstring> ListBoxLines(HWND listBox) {
    std::vector<std::wstring> lines;
    const LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(listBox, LB_GETTEXTLEN, i, 0);
        std::wstring line(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
        const LRESULT got = SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        line.resize(got > 0 ? static_cast<size_t>(got) : 0);
        lines.push_back(line);
    }
    return lines;
}

// JScript appending a line to a file of the test, so that handler calls can be counted from outside. The
// file-system object opens files unshared: the stream is closed at once, and a write that meets the test
// reading the file is tried again.
std::string Record(const fs::path& file, const std::string& what) {
    std::string path = Narrow(file.wstring());
    std::string escaped;
    for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "for (var try_ = 0; try_ < 500; ++try_) { try { var trace_ = new ActiveXObject("
           "'Scripting.FileSystemObject').OpenTextFile('" + escaped + "', 8, true); trace_.WriteLine(" + what +
           "); trace_.Close(); break; } catch (e_) {} }";
}

class OrbinetEndToEnd : public ::testing::Test {
protected:
    TempFolder temp_;  // also the programs' temporary folder: hosts of other tests stay unseen
    fs::path app_ = temp_.MakeFolder(L"app");
    fs::path scripts_ = temp_.MakeFolder(L"app\\Scripts");
    fs::path hostFolder_ = temp_.MakeFolder(L"host");
    std::unique_ptr<ChildProcess> orbinet_;
    HWND window_ = nullptr;

    OrbinetEndToEnd() {
        fs::copy_file(ProgramPath(L"Orbinet.exe"), app_ / L"Orbinet.exe");
        fs::copy_file(ProgramPath(L"vespcom.dll"), app_ / L"vespcom.dll");
    }
    ~OrbinetEndToEnd() override {
        if (orbinet_ && orbinet_->IsRunning() && window_) {
            PostMessageW(window_, WM_CLOSE, 0, 0);
            orbinet_->WaitForExit(10s);
        }
    }
    void Script(const std::wstring& name, const std::string& text) { WriteFileBytes(scripts_ / name, text); }
    fs::path Trace(const std::wstring& name) const { return temp_ / name; }
    std::string TraceText(const std::wstring& name) const {
        return fs::exists(Trace(name)) ? ReadFileBytes(Trace(name)) : std::string();
    }

    void Start() {
        orbinet_ = std::make_unique<ChildProcess>(app_ / L"Orbinet.exe");
        const auto window = WaitForWindow(orbinet_->pid(), orbinet::kMainWindowClass);
        ASSERT_TRUE(window) << "no main window";
        window_ = *window;
        ASSERT_TRUE(WaitForLog(L"Loading scripts from \"" + (app_ / L"Scripts").wstring() + L"\\\"..."));
    }
    HWND Control(orbinet::ControlId id) const { return GetDlgItem(window_, id); }
    std::vector<std::wstring> Log() const { return ListBoxLines(Control(orbinet::kIdLog)); }
    bool WaitForLog(const std::wstring& line, std::chrono::milliseconds deadline = kDefaultDeadline) const {
        return WaitUntil([&] {
            const auto lines = Log();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        }, deadline);
    }
    bool WaitForLogContaining(const std::wstring& part) const {
        return WaitUntil([&] {
            for (const auto& line : Log())
                if (line.find(part) != std::wstring::npos) return true;
            return false;
        });
    }
    // Waits until the program has taken the host's status (the Pause button comes on with "OK").
    void WaitConnected() { ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(Control(orbinet::kIdPause)) != 0; })); }
};

TEST_F(OrbinetEndToEnd, StartsWithoutHostAndConnectsWhenOneAppears) {
    // A process-id file of a host that has gone: the host is known but not running.
    const fs::path stale = temp_.MakeFolder(L"QNDTZZZ");
    WriteFileBytes(stale / L"QDL.PID", "FFF0");
    Start();
    const auto log = Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], L"Initializing VespCOM...");
    EXPECT_EQ(log[1], L"Reading vesp.dat...");
    EXPECT_EQ(log[2], L"\tQuandrel not running!");
    EXPECT_EQ(log[4], L"\tNo scripts found.");
    EXPECT_EQ(ListBoxLines(Control(orbinet::kIdScripts)), std::vector<std::wstring>{L"(no scripts found)"});
    EXPECT_FALSE(IsWindowEnabled(Control(orbinet::kIdPause)));
    EXPECT_TRUE(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(WindowText(window_), L"Quandrel Script Host Yarv");

    fs::remove_all(stale);
    HostSim host(hostFolder_);
    WaitConnected();
    EXPECT_EQ(Log().back(), L"\tOK");
    // Nothing to run: an assist command stays unanswered.
    EXPECT_FALSE(host.Assist("tag", 700));
}

TEST_F(OrbinetEndToEnd, EvalIsAnsweredByTheProgramItself) {
    Script(L"a.js", "function onAssist(v) { " + Record(Trace(L"assist.txt"), "v.AssistCommand") + " return 'x'; }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    host.Status("file=C:\\work\\a.txt");
    auto reply = host.Assist("eval JScript 1+1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'T');
    EXPECT_TRUE(WaitForLog(L"eval JScript 1+1 (C:\\work\\a.txt) >> [Long] 2"));
    reply = host.Assist("eval VBScript 1=2");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'U');
    EXPECT_TRUE(WaitForLog(L"eval VBScript 1=2 (C:\\work\\a.txt) >> [Boolean] False"));
    EXPECT_EQ(TraceText(L"assist.txt"), "");

    // No value, or not the pattern: the scripts get the command.
    for (const char* command : {"eval JScript undefined", "evaluate JScript 1"}) {
        reply = host.Assist(command);
        ASSERT_TRUE(reply) << command;
        EXPECT_EQ(reply->code, 'T') << command;
        EXPECT_TRUE(WaitForLog(L"a.js: " + Widen(command) + L"(C:\\work\\a.txt) >> [String] x"));
    }
    EXPECT_EQ(TraceText(L"assist.txt"), "eval JScript undefined\r\nevaluate JScript 1\r\n");
}

TEST_F(OrbinetEndToEnd, EvalErrorAnswersWithThePositionInTheCommand) {
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    const auto reply = host.Assist("eval JScript 1+");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 's');
    // The space after the language is at 13; the parser's column (2, the end of "1+") counts from there.
    EXPECT_THAT(reply->text, ::testing::EndsWith(" (at position 15)"));
    EXPECT_GT(reply->text.size(), std::string(" (at position 15)").size());
    EXPECT_TRUE(WaitForLogContaining(L"\tError on line 1, column "));
}

TEST_F(OrbinetEndToEnd, TwoScriptsAnswerInListingOrder) {
    Script(L"1-first.js", "function onAssist(v) { " + Record(Trace(L"calls.txt"), "'first'") + " return null; }");
    Script(L"2-second.js", "function onAssist(v) { " + Record(Trace(L"calls.txt"), "'second'") + " return 'yes'; }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    const auto loaded = Log();
    const auto first = std::find(loaded.begin(), loaded.end(), L"\tLoading 1-first.js");
    const auto second = std::find(loaded.begin(), loaded.end(), L"\tLoading 2-second.js");
    ASSERT_NE(first, loaded.end());
    ASSERT_NE(second, loaded.end());
    const auto reply = host.Assist("tag this");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'T');
    // The first in the listing gives nothing (null) and the next is asked; "yes" is no truth value: counted true.
    if (first < second) {
        EXPECT_TRUE(WaitUntil([&] { return TraceText(L"calls.txt") == "first\r\nsecond\r\n"; }));
        EXPECT_TRUE(WaitForLogContaining(L"1-first.js: tag this("));
    } else {
        EXPECT_TRUE(WaitUntil([&] { return TraceText(L"calls.txt") == "second\r\n"; }));
    }
    EXPECT_TRUE(WaitForLogContaining(L"2-second.js: tag this("));
}

TEST_F(OrbinetEndToEnd, AssistKeyRunsOnlyUpdateHandlers) {
    Script(L"a.js", "function onAssist(v) { " + Record(Trace(L"calls.txt"), "'assist'") + " return 1; }\n"
                    "function onUpdate(v) { " + Record(Trace(L"calls.txt"), "'update ' + String.fromCharCode(v.QuandCommand)") + " }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    host.Status("cmd=y char=t");
    EXPECT_TRUE(WaitUntil([&] { return TraceText(L"calls.txt") == "update y\r\n"; }));
    host.Status("cmd=@");
    EXPECT_TRUE(WaitUntil([&] { return TraceText(L"calls.txt") == "update y\r\nupdate @\r\n"; }))
        << TraceText(L"calls.txt");
}

TEST_F(OrbinetEndToEnd, ReadmeIsLoadedAsJScriptAndItsErrorListed) {
    Script(L"README", "These are the scripts of Orbinet.\r\n");
    Start();
    EXPECT_TRUE(WaitForLog(L"\tLoading README"));
    EXPECT_TRUE(WaitForLogContaining(L"\tError on line 1, column "));
    EXPECT_EQ(ListBoxLines(Control(orbinet::kIdScripts)), std::vector<std::wstring>{L"README"});
}

TEST_F(OrbinetEndToEnd, ASecondStartHandsOverAndEnds) {
    Start();
    const size_t lines = Log().size();
    ChildProcess second(app_ / L"Orbinet.exe");
    const auto code = second.WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(orbinet_->IsRunning());
    EXPECT_EQ(Log().size(), lines);
    EXPECT_EQ(WindowsOfProcess(second.pid(), orbinet::kMainWindowClass).size(), 0u);
}

TEST_F(OrbinetEndToEnd, AnAlertHoldsTheLoopUntilItIsClosed) {
    Script(L"alert.js", "function onUpdate(v) { Alert('stop: ' + v.NewFilename); }\n"
                        "function onAssist(v) { return true; }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    host.Status("file=C:\\x.txt");
    const auto box = WaitForMessageBox(orbinet_->pid());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, L"alert.js");
    EXPECT_EQ(box->text, L"stop: C:\\x.txt");
    // No tick while the box is open, so the command waits.
    EXPECT_FALSE(host.Assist("ask", 800));
    AnswerMessageBox(box->window, IDOK);
    const auto reply = host.Assist("ask again");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'T');
}

TEST_F(OrbinetEndToEnd, AHostThatEndsIsLoggedAndTheNextOneServed) {
    Script(L"a.js", "function onAssist(v) { return 1; }");
    auto host = std::make_unique<HostSim>(hostFolder_);
    Start();
    WaitConnected();
    ASSERT_TRUE(host->Quit());
    host.reset();
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(Control(orbinet::kIdPause)); }));
    const auto log = Log();
    EXPECT_EQ(log[log.size() - 2], L"Reading vesp.dat...");
    EXPECT_NE(log.back(), L"\tOK");
    HostSim next(hostFolder_);
    WaitConnected();
    const auto reply = next.Assist("tag");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'T');
}

TEST_F(OrbinetEndToEnd, AHandlerThatCannotBeCalledBringsTheWindowBack) {
    // A handler without the parameter: the call fails without a script error.
    Script(L"noargs.vbs", "Sub onUpdate()\nEnd Sub\n");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(window_) != 0; }));
    host.Status("file=C:\\y.txt");
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& line : Log())
            if (line.starts_with(L"Error ") && line.find(L" from ") != std::wstring::npos) return true;
        return false;
    }));
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window_) && IsWindowVisible(window_); }));
}

TEST_F(OrbinetEndToEnd, PauseHoldsTheStatusAndResumeHandlesIt) {
    Script(L"a.js", "function onUpdate(v) { " + Record(Trace(L"calls.txt"), "v.NewFilename") + " }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    const HWND pause = Control(orbinet::kIdPause);
    SendMessageW(pause, BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(pause), L"&Resume");
    host.Status("file=C:\\during-pause.txt");
    PumpFor(600ms);  // several periods: nothing may run meanwhile
    EXPECT_EQ(TraceText(L"calls.txt"), "");
    SendMessageW(pause, BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(pause), L"&Pause");
    EXPECT_TRUE(WaitUntil([&] { return TraceText(L"calls.txt") == "C:\\during-pause.txt\r\n"; }));
}

// The switches of a second start act on the running copy as its button and F5 do.
TEST_F(OrbinetEndToEnd, SwitchesOfASecondStartActOnTheRunningCopy) {
    Script(L"a.js", "function onUpdate(v) { " + Record(Trace(L"calls.txt"), "v.NewFilename") + " }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    const auto handOver = [&](const wchar_t* written) {
        ChildProcess start(app_ / L"Orbinet.exe", written);
        return start.WaitForExit();
    };
    const HWND pause = Control(orbinet::kIdPause);
    EXPECT_EQ(handOver(L"/pause"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return WindowText(pause) == L"&Resume"; }));
    host.Status("file=C:\\during-pause.txt");
    PumpFor(600ms);  // several periods: nothing may run meanwhile
    EXPECT_EQ(TraceText(L"calls.txt"), "");
    EXPECT_EQ(handOver(L"/resume"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return TraceText(L"calls.txt") == "C:\\during-pause.txt\r\n"; }));
    EXPECT_EQ(WindowText(pause), L"&Pause");

    Script(L"late.js", "WriteLine('here');");
    EXPECT_EQ(handOver(L"/reload"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitForLog(L"\tLoading late.js"));

    EXPECT_EQ(handOver(L"/exit"), std::optional<DWORD>(0));
    EXPECT_EQ(orbinet_->WaitForExit(), std::optional<DWORD>(0));
}

TEST_F(OrbinetEndToEnd, F5InTheScriptListLoadsScriptsAddedLater) {
    Start();
    EXPECT_EQ(ListBoxLines(Control(orbinet::kIdScripts)), std::vector<std::wstring>{L"(no scripts found)"});
    Script(L"late.js", "WriteLine('here');");
    PostMessageW(Control(orbinet::kIdScripts), WM_KEYUP, VK_F5, 0);
    EXPECT_TRUE(WaitUntil([&] {
        return ListBoxLines(Control(orbinet::kIdScripts)) == std::vector<std::wstring>{L"late.js"};
    }));
    EXPECT_TRUE(WaitForLog(L"\tLoading late.js"));
}

TEST_F(OrbinetEndToEnd, AScriptsFolderMadeLaterOrAgainIsLoadedAndWatched) {
    fs::remove(scripts_);
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    EXPECT_TRUE(WaitForLogContaining(L"The scripts folder \"" + scripts_.wstring() +
                                     L"\\\" does not exist; its scripts are loaded when it is made."));
    ExpectEachScriptsFolderIsServed(
        host, scripts_, L"ans.js",
        [](bool first) { return std::string("function onAssist(v) { return ") + (first ? "true" : "false") + "; }"; },
        "ans", "TU", [] { return std::string(); });
}

TEST_F(OrbinetEndToEnd, WithoutTheComponentItSaysSoAndEnds) {
    fs::remove(app_ / L"vespcom.dll");
    ChildProcess orbinet(app_ / L"Orbinet.exe");
    const auto box = WaitForMessageBox(orbinet.pid());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, L"Orbinet");
    EXPECT_THAT(box->text, HasSubstr(L"cannot start"));
    EXPECT_THAT(box->text, HasSubstr(L"VespCom.Yarv"));
    EXPECT_THAT(box->text, HasSubstr(L"\"" + (app_ / L"vespcom.dll").wstring() + L"\" is missing"));
    AnswerMessageBox(box->window, IDOK);
    const auto code = orbinet.WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1u);
}

TEST_F(OrbinetEndToEnd, EveryLogLineGoesDatedToTheLogFileBesideTheProgram) {
    Script(L"a.js", "function onAssist(v) { return null; }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    host.Status("file=C:\\work\\a.txt");
    ASSERT_TRUE(host.Assist("eval JScript 6*7"));
    const fs::path log = app_ / L"Orbinet.log";
    std::string text;
    // Read while the program runs and holds the file open, as an editor would.
    ASSERT_TRUE(WaitUntil([&] {
        text = ReadFileBytes(log);
        return text.find("eval JScript 6*7 (C:\\work\\a.txt) >> [Long] 42\r\n") != std::string::npos;
    })) << text;
    EXPECT_TRUE(UndatedLogLines(text).empty()) << text;
    // The file has each line of the window's log, in its order, behind the date and time.
    std::vector<std::wstring> written;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        written.push_back(Widen(text.substr(start + 24, end - start - 24)));
    const auto shown = Log();
    ASSERT_GE(written.size(), shown.size());
    EXPECT_EQ(std::vector<std::wstring>(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(shown.size())), shown);
    EXPECT_THAT(written, Contains(L"Initializing VespCOM..."));
    EXPECT_THAT(written, Contains(L"\tLoading a.js")) << "indent lost";
}

TEST_F(OrbinetEndToEnd, AScriptSwitchedOffInTheSettingsFileRunsNoHandler) {
    WriteFileBytes(app_ / L"Orbinet.ini", "[Scripts]\r\n1-off.js=0\r\n2-on.js=1\r\n");
    Script(L"1-off.js", "function onUpdate(v) { " + Record(Trace(L"off.txt"), "'update'") + " }\n"
                        "function onAssist(v) { " + Record(Trace(L"off.txt"), "'assist'") + " return 'off'; }");
    Script(L"2-on.js", "function onUpdate(v) { " + Record(Trace(L"on.txt"), "'update'") + " }\n"
                       "function onAssist(v) { " + Record(Trace(L"on.txt"), "'assist'") + " return 'on'; }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    // Loaded and listed, and the log says why it stays quiet.
    EXPECT_THAT(ListBoxLines(Control(orbinet::kIdScripts)), Contains(L"1-off.js"));
    const auto log = Log();
    const auto loading = std::find(log.begin(), log.end(), L"\tLoading 1-off.js");
    ASSERT_NE(loading, log.end());
    ASSERT_NE(loading + 1, log.end());
    EXPECT_EQ(*(loading + 1), L"\t\tSwitched off in Orbinet.ini");
    EXPECT_EQ(std::count(log.begin(), log.end(), L"\t\tSwitched off in Orbinet.ini"), 1) << "only the one";

    host.Status("cmd=y");
    ASSERT_TRUE(WaitUntil([&] { return TraceText(L"on.txt") == "update\r\n"; })) << TraceText(L"on.txt");
    const auto reply = host.Assist("tag");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'T');
    EXPECT_TRUE(WaitForLogContaining(L"2-on.js: tag("));
    EXPECT_EQ(TraceText(L"on.txt"), "update\r\nassist\r\n");
    EXPECT_EQ(TraceText(L"off.txt"), "") << "a handler of the switched-off script ran";
}

// Closing the window, or an installer closing programs to replace their files: it asks first (and
// the program agrees and goes on), then ends the session for them.
TEST_F(OrbinetEndToEnd, ClosingTheWindowOrAnInstallersEndOfSessionEndsTheProgram) {
    for (const bool installer : {false, true}) {
        SCOPED_TRACE(installer ? "installer" : "close");
        Start();
        if (installer) {
            DWORD_PTR answer = 0;
            ASSERT_TRUE(
                SendMessageTimeoutW(window_, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer));
            EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
            EXPECT_TRUE(orbinet_->IsRunning());
            SendMessageTimeoutW(window_, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
        } else {
            ASSERT_TRUE(PostMessageW(window_, WM_CLOSE, 0, 0));
        }
        const auto code = orbinet_->WaitForExit();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0u);
    }
}

}  // namespace

TEST_F(OrbinetEndToEnd, AnEditedScriptIsAnsweredWithoutRestart) {
    Script(L"ans.js", "function onAssist(v) { return 1; }");
    HostSim host(hostFolder_);
    Start();
    WaitConnected();
    auto reply = host.Assist("tag this");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'T');
    Script(L"ans.js", "function onAssist(v) { return 0; } // edited");
    EXPECT_TRUE(WaitForLog(L"Scripts folder changed."));
    EXPECT_TRUE(WaitUntil([&] {
        reply = host.Assist("tag this", 2000);
        return reply && reply->code == 'U';
    }, 30s)) << "the edit was not reloaded";
    Script(L"new.js", "WriteLine('here');");
    EXPECT_TRUE(WaitUntil([&] {
        return ListBoxLines(Control(orbinet::kIdScripts)) == std::vector<std::wstring>{L"ans.js", L"new.js"};
    }, 30s));
}

struct OrbinetStuckCase {
    const char* name;
    const wchar_t* file;
    const char* code;
    enum Trigger { kLoad, kStatus, kAssist } trigger;
    const char* handler;
    const char* assist = "tag this";
};

class OrbinetGuard : public OrbinetEndToEnd, public ::testing::WithParamInterface<OrbinetStuckCase> {
protected:
    // The restarted copy is no child of the test: whatever runs from this folder ends with it.
    void TearDown() override { KillProcessesOfProgram(app_ / L"Orbinet.exe"); }
};

TEST_P(OrbinetGuard, AStuckScriptIsSwitchedOffAndTheProgramStartsAgainWithoutIt) {
    const OrbinetStuckCase& c = GetParam();
    // No file: an "eval" command the program evaluates itself; there is no script to switch off.
    if (c.file) Script(c.file, c.code);
    WriteFileBytes(app_ / L"Orbinet.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    HostSim host(hostFolder_);
    if (c.trigger == OrbinetStuckCase::kLoad) {
        // The window's lists cannot be read here: the script holds the program from its load on.
        orbinet_ = std::make_unique<ChildProcess>(app_ / L"Orbinet.exe");
    } else {
        // The Pause button comes on before the program takes the status current at start, which runs
        // no handler: a status sent before the load began would be taken for that one.
        ASSERT_NO_FATAL_FAILURE(Start());
        WaitConnected();
        if (c.trigger == OrbinetStuckCase::kStatus) host.Status("file=C:\\a.txt");
        else host.Assist(c.assist, 4000);  // unanswered: the script holds the program
    }
    const DWORD first = orbinet_->pid();
    const auto code = orbinet_->WaitForExit(60s);
    if (!code) {
        // A handler that never ran leaves the window answering; a stuck one does not.
        DWORD_PTR ignored = 0;
        const bool answers = window_ && SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
        FAIL() << (answers ? "the program did not run the handler" : "the stuck program did not end");
    }
    const std::string file = c.file ? Narrow(c.file) : std::string();
    const std::vector<DWORD> copies =
        ExpectEndedByTheGuard(*code, first, {app_ / L"Orbinet.exe", file, c.file ? c.handler : c.assist});
    ASSERT_FALSE(copies.empty());
    const auto window = WaitForWindow(copies.front(), orbinet::kMainWindowClass);
    ASSERT_TRUE(window);
    window_ = *window;
    const std::wstring notice =
        c.file ? L"Script " + Widen(file) + L" was switched off: its " + Widen(c.handler) + L" did not return within 2 s."
               : L"Built-in command \"" + Widen(c.assist) + L"\" did not return within 2 s; the program was started again.";
    // Logged after the load: the new copy has taken its start status.
    EXPECT_TRUE(WaitForLog(notice));
    WaitConnected();
    host.Status("file=C:\\b.txt");
    host.Assist("tag this", 500);
    // Answered by the program itself: its tick still runs, nothing held it again (the stuck command's status
    // was the start status of the new copy).
    const auto reply = host.Assist("eval JScript 6*7");
    ASSERT_TRUE(reply) << "the new copy is stuck too";
    EXPECT_EQ(reply->code, 'T');
    EXPECT_EQ(ProcessesOfProgram(app_ / L"Orbinet.exe"), copies) << "started again more than once";
}

const OrbinetStuckCase kOrbinetStuckCases[] = {
    {"JScriptUpdate", L"spin.js", "function onUpdate(v) { for (;;) {} }", OrbinetStuckCase::kStatus, "onUpdate"},
    {"VBScriptAssist", L"spin.vbs", "Function onAssist(v)\r\n  Do\r\n  Loop\r\nEnd Function\r\n", OrbinetStuckCase::kAssist, "onAssist"},
    {"VBScriptUpdate", L"spin.vbs", "Sub onUpdate(v)\r\n  Do\r\n  Loop\r\nEnd Sub\r\n", OrbinetStuckCase::kStatus, "onUpdate"},
    {"JScriptAssist", L"spin.js", "function onAssist(v) { while (true) {} }", OrbinetStuckCase::kAssist, "onAssist"},
    {"VBScriptGlobalCode", L"spin.vbs", "Do\r\nLoop\r\n", OrbinetStuckCase::kLoad, "global code"},
    {"JScriptGlobalCode", L"spin.js", "for (;;) {}", OrbinetStuckCase::kLoad, "global code"},
    {"JScriptEval", nullptr, nullptr, OrbinetStuckCase::kAssist, nullptr, "eval JScript for (;;) {}"},
};

INSTANTIATE_TEST_SUITE_P(Loops, OrbinetGuard, ::testing::ValuesIn(kOrbinetStuckCases),
                         [](const auto& info) { return std::string(info.param.name); });

class OrbinetHeldCommand : public OrbinetEndToEnd {
protected:
    // The restarted copy is no child of the test: whatever runs from this folder ends with it.
    void TearDown() override { KillProcessesOfProgram(app_ / L"Orbinet.exe"); }
};

TEST_F(OrbinetHeldCommand, TheNewCopyAnswersTheCommandTheStuckOneHeldWithTheGuardsText) {
    Script(L"spin.js", "function onAssist(v) { while (true) {} }");
    WriteFileBytes(app_ / L"Orbinet.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    HostSim host(hostFolder_);
    ASSERT_NO_FATAL_FAILURE(Start());
    WaitConnected();
    // The host waits for its answer, as Quandrel does, across the restart.
    const auto reply = host.Assist("tag this", 60000);
    ASSERT_TRUE(reply) << "the command the stuck copy held was never answered";
    EXPECT_EQ(reply->code, 's');
    EXPECT_EQ(reply->text, "Script spin.js: its onAssist did not return within 2 s");
    EXPECT_FALSE(orbinet_->IsRunning());
}

// The deepest expression a command line can carry: the engines compile it by recursion on the main thread.
TEST_F(OrbinetEndToEnd, ADeepExpressionAsLongAsACommandLineIsAnswered) {
    HostSim host(hostFolder_);
    ASSERT_NO_FATAL_FAILURE(Start());
    WaitConnected();
    const auto reply = FirstAnswer(host, "eval JScript " + SumOfOnes(16000), 60s);
    ASSERT_TRUE(reply) << "no answer";
    EXPECT_EQ(reply->code, 'T');
    EXPECT_TRUE(WaitForLogContaining(L"] 16000"));
    EXPECT_TRUE(orbinet_->IsRunning());
}
