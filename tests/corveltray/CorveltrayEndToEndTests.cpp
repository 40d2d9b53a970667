// Corveltray as a user runs it: the exe and the status component copied into a folder of their
// own with a "Scripts" folder, started against a simulated Quandrel, and driven the way the
// notification area drives it, by the icon's callback messages and the keys of its menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "base/Handles.h"
#include "base/StuckScript.h"
#include "status/VespRecord.h"
#include "tests/support/GuardChecks.h"
#include "tests/support/HostSim.h"
#include "tests/support/Menus.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr UINT kTrayCallback = WM_USER + 1;

// The program's message-only window (the icon's owner), among those of every process.
HWND TrayWindowOf(DWORD pid) { return MessageWindowOf(pid, L"Corveltray"); }

class Corveltray : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = temp_.MakeFolder(L"app");
        scripts_ = temp_.MakeFolder(L"app\\Scripts");
        fs::copy_file(ProgramPath(L"Corveltray.exe"), app_ / L"Corveltray.exe");
    }

    void CopyComponent() { fs::copy_file(ProgramPath(L"vespcom.dll"), app_ / L"vespcom.dll"); }

    void Script(const std::wstring& name, const std::string& text) { WriteFileBytes(scripts_ / name, text); }

    // Starts the program and waits for its window: the engine exists and polls from then on.
    ChildProcess& Start() {
        program_.emplace(app_ / L"Corveltray.exe");
        const bool up = WaitUntil([&] { return (tray_ = TrayWindowOf(program_->pid())) != nullptr; });
        if (!up) ADD_FAILURE() << "no Corveltray window";
        return *program_;
    }

    // The icon's menu, open; null when it did not open.
    HWND OpenMenu() {
        PostMessageW(tray_, kTrayCallback, 0, MAKELPARAM(WM_RBUTTONUP, 0));
        HWND menu = nullptr;
        WaitUntil([&] { return (menu = OpenMenuOf(program_->pid())) != nullptr; });
        return menu;
    }

    // Opens the icon's menu and chooses an item (0 Pause or Resume ... 4 Exit).
    void ChooseFromMenu(int item) {
        ASSERT_TRUE(OpenMenu()) << "the menu did not open";
        ASSERT_TRUE(ChooseMenuItem(program_->pid(), item)) << "the menu stayed open";
    }
    void ChooseFromMenu(bool pauseResume) { ChooseFromMenu(pauseResume ? kMenuPauseResume : kMenuExit); }

    static constexpr int kMenuPauseResume = 0, kMenuOpenLog = 1, kMenuOpenScripts = 2, kMenuStartWithWindows = 3,
                         kMenuExit = 4;

    // A second start of the program with a switch for the running copy; its exit code.
    DWORD Switch(const std::wstring& written) {
        ChildProcess start(app_ / L"Corveltray.exe", written);
        return start.WaitForExit().value_or(STILL_ACTIVE);
    }

    // How often the log file beside the program says the script was loaded.
    size_t Loads(const std::string& script) const {
        const std::string text = fs::exists(app_ / L"Corveltray.log") ? ReadFileBytes(app_ / L"Corveltray.log") : "";
        const std::string line = "Loading " + script + "...";
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

    TempFolder temp_;  // first: programs started below inherit its TEMP, so hosts stay private to the test
    fs::path app_, scripts_;
    std::optional<ChildProcess> program_;
    HWND tray_ = nullptr;
};

constexpr char kSeenScript[] =
    "Script.RegisterCommand(\"seen\");\r\n"
    "var last = \"\";\r\n"
    "function onUpdate(v) {\r\n"
    "  last = v.NewFilename;\r\n"
    "  var f = FSO.CreateTextFile(Script.Filename + \".seen\", true);\r\n"
    "  f.Write(last); f.Close();\r\n"
    "}\r\n"
    "function onAssist(line) { return line == \"seen \" + last ? 0 : 1; }\r\n";

constexpr char kVbScript[] =
    "Script.RegisterCommand \"twice\"\r\n"
    "Function onAssist(line)\r\n"
    "  onAssist = 2 * Len(line)\r\n"
    "End Function\r\n";

TEST_F(Corveltray, ScriptsAnswerTheHostAndSeeItsStatuses) {
    CopyComponent();
    Script(L"seen.js", kSeenScript);
    Script(L"twice.vbs", kVbScript);
    HostSim host(temp_.MakeFolder(L"host"));
    Start();

    // A built-in word proves the engine polls; the status before it must reach onUpdate.
    auto reply = FirstAnswer(host, "seval JScript 6*7");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 's');
    EXPECT_EQ(reply->text, "42");

    host.Status("file=C:\\work\\notes.txt");
    const fs::path seen = scripts_ / L"seen.js.seen";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(seen) && ReadFileBytes(seen) == "C:\\work\\notes.txt"; }));
    reply = host.Assist("sseen C:\\work\\notes.txt");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 't');

    reply = host.Assist("stwice x");  // VBScript: 2 * 7 is not 0
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'u');
    reply = host.Assist("snobody 1");  // no script took the word
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'k');
}

// Lines a hostile host may send: as long as a record allows, and in a language nobody knows. Each is
// answered once, and the program lives on to answer the next.
TEST_F(Corveltray, LongLinesAndUnknownLanguagesAreAnswered) {
    CopyComponent();
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));

    auto reply = host.Assist("seval . '" + std::string(30000, 'x') + "'.length");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 's');
    EXPECT_EQ(reply->text, "30000");
    reply = host.Assist("s" + std::string(30000, 'w'));  // a word no script registered
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'k');
    reply = host.Assist("seval Nosuch 1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'e');
    EXPECT_EQ(reply->text.rfind("Unknown script language \"Nosuch\"", 0), 0u) << reply->text;
    reply = host.Assist("seval JScript 6*7");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "42");
    EXPECT_TRUE(program_->IsRunning());
}

TEST_F(Corveltray, TheSampleScriptsAnswer) {
    CopyComponent();
    fs::copy(BinFolder() / L"sample-scripts", scripts_, fs::copy_options::recursive);
    HostSim host(temp_.MakeFolder(L"host"));
    const fs::path notes = temp_ / L"host\\notes.txt";
    WriteFileBytes(notes, "a note\r\n");
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));

    host.Status("file=\"" + Narrow(notes.wstring()) + "\"");
    const struct {
        const char* line;
        char code;
    } cases[] = {{"sext txt", 't'}, {"sext doc", 'u'}, {"sisreadonly", 'u'}};
    for (const auto& c : cases) {
        const auto reply = host.Assist(c.line);
        ASSERT_TRUE(reply) << c.line;
        EXPECT_EQ(reply->code, c.code) << c.line;
    }
    SetFileAttributesW(notes.c_str(), FILE_ATTRIBUTE_READONLY);
    const auto reply = host.Assist("sisreadonly");
    SetFileAttributesW(notes.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 't');
}

TEST_F(Corveltray, PauseStopsAnsweringAndResumeAnswersAgain) {
    CopyComponent();
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));

    ChooseFromMenu(true);  // Pause
    EXPECT_FALSE(host.Assist("seval JScript 2", 1500)) << "answered while paused";

    ChooseFromMenu(true);  // Resume: the waiting command is answered at the next tick
    const auto reply = host.Assist("seval JScript 3", 20000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "3");
    EXPECT_TRUE(program_->IsRunning());
}

// The switches of a second start, observed as the host sees the running copy: paused it no longer
// answers, resumed it answers again, "/reload" loads the scripts again, "/exit" ends it.
TEST_F(Corveltray, SwitchesOfASecondStartPauseResumeReloadAndEndTheRunningCopy) {
    CopyComponent();
    Script(L"seen.js", kSeenScript);
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));

    EXPECT_EQ(Switch(L"/pause"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return !host.Assist("seval JScript 2", 1500); })) << "still answers when paused";
    EXPECT_EQ(Switch(L"/pause"), 0u);  // paused already: stays so
    EXPECT_FALSE(host.Assist("seval JScript 3", 1500)) << "answered while paused";
    EXPECT_EQ(Switch(L"/RESUME"), 0u);
    const auto reply = FirstAnswer(host, "seval JScript 4");
    ASSERT_TRUE(reply) << "no answer after /resume";
    EXPECT_EQ(reply->text, "4");

    ASSERT_TRUE(WaitUntil([&] { return Loads("seen.js") == 1; }));
    EXPECT_EQ(Switch(L"/reload"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return Loads("seen.js") == 2; })) << "not loaded again";
    ASSERT_TRUE(host.Assist("seval JScript 5"));

    EXPECT_EQ(Switch(L"/exit"), 0u);
    EXPECT_EQ(program_->WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(Switch(L"/exit"), 1u) << "no copy runs any more";
}

// A reload handed over while a script's box is open inside a tick waits until the box is answered:
// the scripts the tick stands on are not freed under it.
TEST_F(Corveltray, AReloadHandedOverWhileAScriptsBoxIsOpenWaitsForIt) {
    CopyComponent();
    Script(L"box.js", "Script.RegisterCommand(\"box\");\r\nfunction onAssist(line) { Alert(\"asked\"); return 0; }\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
    ASSERT_TRUE(WaitUntil([&] { return Loads("box.js") == 1; }));
    host.Send("assist sbox timeout=60000");
    const auto box = WaitForMessageBox(program_->pid());
    ASSERT_TRUE(box) << "the script's box did not open";
    EXPECT_EQ(Switch(L"/reload"), 0u);
    PumpFor(1000ms);  // the reload has its chance to run too early
    EXPECT_EQ(Loads("box.js"), 1u) << "reloaded under the open box";
    AnswerMessageBox(box->window, IDOK);
    ASSERT_TRUE(host.WaitForLineStartingWith("reply"));
    EXPECT_TRUE(WaitUntil([&] { return Loads("box.js") == 2; })) << "the reload was lost";
    EXPECT_TRUE(program_->IsRunning());
}

TEST_F(Corveltray, ExitFromTheMenuAndByDoubleClick) {
    CopyComponent();
    {
        Start();
        ChooseFromMenu(false);
        const auto code = program_->WaitForExit();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0u);
    }
    {
        Start();
        PostMessageW(tray_, kTrayCallback, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 0));
        const auto code = program_->WaitForExit();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0u);
        EXPECT_TRUE(WindowsOfProcess(program_->pid(), L"#32770").empty());
    }
}

// Pause or Resume first, Exit last (the fifth item), the added items between them; the widest text whole.
TEST_F(Corveltray, TheMenuKeepsExitLastAndCutsNoText) {
    CopyComponent();
    Start();
    HWND menu = OpenMenu();
    ASSERT_TRUE(menu) << "the menu did not open";
    RECT shown{};
    GetWindowRect(menu, &shown);
    const int least = LeastMenuWidth({L"Pause", L"Open log", L"Open Scripts folder", L"Start with Windows", L"Exit"},
                                     GetSystemMetrics(SM_CXMENUSIZE));
    ASSERT_GT(least, 0) << "the reference menu was not shown";
    EXPECT_GE(shown.right - shown.left, least) << "a text is cut";
    ChooseFromMenu(kMenuExit);
    const auto code = program_->WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
}

// The menu's check and the switch for scripts write one value, named after the program, holding the
// quoted path of this program file; off takes it away, and a value of another copy stays.
TEST_F(Corveltray, StartWithWindowsFromTheMenuAndFromTheCommandLine) {
    CopyComponent();
    const std::wstring command = L"\"" + (app_ / L"Corveltray.exe").wstring() + L"\"";
    const RunValueCleaner cleaner(L"Corveltray", command);
    Start();
    ChooseFromMenu(kMenuStartWithWindows);
    EXPECT_TRUE(WaitUntil([&] { return RunValue(L"Corveltray") == command; })) << "the value was not written";
    // The running copy reads the registry as the menu opens: a value the switch removed stays off.
    {
        ChildProcess off(app_ / L"Corveltray.exe", L"/autostart off");
        EXPECT_EQ(off.WaitForExit(), std::optional<DWORD>(0));
    }
    EXPECT_EQ(RunValue(L"Corveltray"), std::nullopt);
    ChooseFromMenu(kMenuStartWithWindows);
    EXPECT_TRUE(WaitUntil([&] { return RunValue(L"Corveltray") == command; })) << "the check did not follow the registry";
    ChooseFromMenu(kMenuStartWithWindows);
    EXPECT_TRUE(WaitUntil([&] { return !RunValue(L"Corveltray"); }));
    EXPECT_TRUE(program_->IsRunning());

    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
        std::optional<std::wstring> value;
    } switches[] = {
        {L"/autostart on", 0, command},
        {L"/AUTOSTART ON", 0, command},
        {L"/autostart off", 0, std::nullopt},
        {L"/autostart off", 0, std::nullopt},
        {L"/Autostart On", 0, command},
    };
    for (const auto& c : switches) {
        SCOPED_TRACE(Narrow(c.arguments));
        ChildProcess run(app_ / L"Corveltray.exe", c.arguments);
        EXPECT_EQ(run.WaitForExit(), std::optional<DWORD>(c.exitCode));
        EXPECT_EQ(RunValue(L"Corveltray"), c.value);
        EXPECT_EQ(TrayWindowOf(run.pid()), nullptr) << "the switch started a copy";
    }
    // A value naming another copy is that copy's: off leaves it, the check shows it as not this one's.
    const std::wstring other = L"\"C:\\elsewhere\\Corveltray.exe\"";
    const RunValueCleaner otherCleaner(L"Corveltray", other);
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Corveltray",
                    REG_SZ, other.c_str(), static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    {
        ChildProcess off(app_ / L"Corveltray.exe", L"/autostart off");
        EXPECT_EQ(off.WaitForExit(), std::optional<DWORD>(0));
    }
    EXPECT_EQ(RunValue(L"Corveltray"), other);
    ChooseFromMenu(kMenuStartWithWindows);
    EXPECT_TRUE(WaitUntil([&] { return RunValue(L"Corveltray") == command; })) << "the check was not off";

    // A value the switch does not know: a box says what it takes, nothing is written. The box of an
    // unknown switch lists it with the others.
    const struct {
        const wchar_t* arguments;
        const wchar_t* boxSays;
    } wrong[] = {{L"/autostart maybe", L"\"/autostart on\" or \"/autostart off\""}, {L"/nosuch", L"\r\n/autostart on|off\t"}};
    for (const auto& c : wrong) {
        SCOPED_TRACE(Narrow(c.arguments));
        ChildProcess bad(app_ / L"Corveltray.exe", c.arguments);
        const auto box = WaitForMessageBox(bad.pid());
        ASSERT_TRUE(box);
        EXPECT_NE(box->text.find(c.boxSays), std::wstring::npos) << Narrow(box->text);
        AnswerMessageBox(box->window, IDOK);
        EXPECT_EQ(bad.WaitForExit(), std::optional<DWORD>(2));
        EXPECT_EQ(RunValue(L"Corveltray"), command);
    }
}

TEST_F(Corveltray, ASecondStartEndsAtOnce) {
    CopyComponent();
    Start();
    ChildProcess second(app_ / L"Corveltray.exe");
    EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(TrayWindowOf(second.pid()), nullptr);
    EXPECT_TRUE(program_->IsRunning());
}

TEST_F(Corveltray, AScriptSwitchedOffInTheSettingsFileRunsNoHandler) {
    CopyComponent();
    Script(L"seen.js", kSeenScript);
    Script(L"twice.vbs", kVbScript);
    WriteFileBytes(app_ / L"Corveltray.ini", "[General]\r\nScriptTimeLimit=10\r\n[Scripts]\r\nSEEN.JS = 0\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));

    host.Status("file=C:\\work\\notes.txt");
    // The next command is read after that status: its onUpdate had its chance and did not run.
    auto reply = host.Assist("stwice x");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'u') << "the other script runs";
    EXPECT_FALSE(fs::exists(scripts_ / L"seen.js.seen")) << "onUpdate of a switched-off script ran";
    reply = host.Assist("sseen C:\\work\\notes.txt");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'k');
}

TEST_F(Corveltray, EveryLogLineGoesDatedToTheLogFileBesideTheProgram) {
    CopyComponent();
    Script(L"seen.js", kSeenScript);
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 6*7"));
    const fs::path log = app_ / L"Corveltray.log";
    std::string text;
    // Read while the program runs and holds the file open, as an editor would.
    ASSERT_TRUE(WaitUntil([&] {
        text = ReadFileBytes(log);
        return text.find("eval JScript 6*7 >>> [Integer] 42") != std::string::npos;
    })) << text;
    EXPECT_NE(text.find("Loading seen.js..."), std::string::npos) << text;
    EXPECT_NE(text.find("  OK\r\n"), std::string::npos) << "indent lost: " << text;
    // Every line begins with the local date and time.
    EXPECT_TRUE(UndatedLogLines(text).empty()) << text;
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// An installer closing programs to replace their files asks first, then ends the session for them.
// A fresh system has no program for ".log": the log opens in Notepad, and what cannot be opened is
// named in a box.
TEST_F(Corveltray, OpenLogShowsTheLogWithNothingAssociatedAndAFolderGoneIsNamed) {
    CopyComponent();
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
    ChooseFromMenu(kMenuOpenLog);
    HWND editor = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (editor = VisibleWindowTitled(L"Corveltray.log")) != nullptr; }))
        << "the log was not opened";
    if (editor) EndProcessOfWindow(editor);

    fs::remove_all(scripts_);
    // Marked for removal while the program watches it; gone once the watch lets it go.
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(scripts_); }));
    ChooseFromMenu(kMenuOpenScripts);
    const std::optional<MessageBoxInfo> box = WaitForMessageBox(program_->pid());
    ASSERT_TRUE(box) << "opening a folder that is gone failed silently";
    EXPECT_NE(box->text.find(scripts_.wstring()), std::wstring::npos) << Narrow(box->text);
    AnswerMessageBox(box->window, IDOK);
    EXPECT_TRUE(program_->IsRunning());
}

TEST_F(Corveltray, EndsWhenAnInstallerClosesIt) {
    CopyComponent();
    Start();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(tray_, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    SendMessageTimeoutW(tray_, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
    const auto code = program_->WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
}

// Exit, a double click or the end of the session while a script's box is open inside a tick: the
// program ends once the box is answered and the tick is over, not under it.
TEST_F(Corveltray, AnEndAskedForWhileAScriptsBoxIsOpenWaitsForIt) {
    CopyComponent();
    Script(L"box.js", "Script.RegisterCommand(\"box\");\r\nfunction onAssist(line) { Alert(\"asked\"); return 0; }\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    const struct {
        const char* name;
        std::function<void(HWND tray)> request;
    } cases[] = {
        {"double click", [](HWND tray) { PostMessageW(tray, kTrayCallback, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 0)); }},
        {"end of session",
         [](HWND tray) {
             DWORD_PTR answer = 0;
             SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
         }},
        {"/exit of a second start", [this](HWND) { EXPECT_EQ(Switch(L"/exit"), 0u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
        host.Send("assist sbox timeout=60000");
        const auto box = WaitForMessageBox(program_->pid());
        ASSERT_TRUE(box) << "the script's box did not open";
        c.request(tray_);
        DWORD_PTR answer = 0;  // the request has been handled once a later message is
        SendMessageTimeoutW(tray_, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer);
        EXPECT_FALSE(program_->WaitForExit(500ms)) << "ended under the open box";
        AnswerMessageBox(box->window, IDOK);
        const auto code = program_->WaitForExit();
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0u);
        ASSERT_TRUE(host.WaitForLineStartingWith("reply"));
    }
}

TEST_F(Corveltray, WithoutTheComponentOneBoxAndTheProgramEnds) {
    // No vespcom.dll beside the program and nothing registered: the engine cannot be created.
    program_.emplace(app_ / L"Corveltray.exe");
    const auto box = WaitForMessageBox(program_->pid());
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"ProgID: \"VespCom.Yarv\""), std::wstring::npos) << Narrow(box->text);
    EXPECT_NE(box->text.find(L"\"" + (app_ / L"vespcom.dll").wstring() + L"\" is missing"), std::wstring::npos)
        << Narrow(box->text);
    EXPECT_FALSE(box->caption.empty());
    AnswerMessageBox(box->window, IDOK);
    const auto code = program_->WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0u);
    EXPECT_TRUE(MessageBoxesOf(program_->pid()).empty());
    EXPECT_EQ(TrayWindowOf(program_->pid()), nullptr);
}

TEST_F(Corveltray, WithTheOtherArchitecturesComponentTheBoxSaysSo) {
    const fs::path other = OtherArchitecturePath(L"vespcom.dll");
    if (other.empty()) GTEST_SKIP() << "the other architecture is not built";
    fs::copy_file(other, app_ / L"vespcom.dll");
    program_.emplace(app_ / L"Corveltray.exe");
    const auto box = WaitForMessageBox(program_->pid());
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"\"" + (app_ / L"vespcom.dll").wstring() + L"\" is for the other architecture"),
              std::wstring::npos)
        << Narrow(box->text);
    EXPECT_NE(box->text.find(L"ProgID: \"VespCom.Yarv\""), std::wstring::npos) << Narrow(box->text);
    AnswerMessageBox(box->window, IDOK);
    const auto code = program_->WaitForExit();
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0u);
}

}  // namespace

// ---------------------------------------------------------------- live reload and the guard

// Answers 't' for 0, 'u' for any other number: two versions tell apart by their answers.
std::string AnswerScript(int answer, const std::string& padding = "") {
    return "Script.RegisterCommand(\"ans\");\r\nfunction onAssist(line) { return " + std::to_string(answer) +
           "; }\r\n" + padding;
}

TEST_F(Corveltray, EditsOfTheScriptsFolderAreAnsweredWithoutRestart) {
    CopyComponent();
    Script(L"ans.js", AnswerScript(0));
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
    ASSERT_TRUE(AnswerBecomes(host, "sans", 't'));

    Script(L"ans.js", AnswerScript(1, "// edited\r\n"));
    EXPECT_TRUE(AnswerBecomes(host, "sans", 'u')) << "the edit was not reloaded";

    // A broken edit: the log names the error's place, and the old version answers on.
    Script(L"ans.js", "Script.RegisterCommand(\"ans\");\r\nfunction onAssist(line) { return 0; \r\n");
    const fs::path log = app_ / L"Corveltray.log";
    std::string text;
    EXPECT_TRUE(WaitUntil([&] {
        text = ReadFileBytes(log);
        return text.find("keeps running as it was") != std::string::npos;
    }, 30s)) << text;
    EXPECT_NE(text.find("on line 2, col"), std::string::npos) << text;
    auto reply = host.Assist("sans");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'u') << "the broken edit replaced the running version";

    // A new file reloads all: its command is known, and the mended one answers anew.
    Script(L"fresh.vbs", "Script.RegisterCommand \"fresh\"\r\nFunction onAssist(line)\r\n  onAssist = 0\r\nEnd Function\r\n");
    Script(L"ans.js", AnswerScript(0, "// mended\r\n"));
    EXPECT_TRUE(AnswerBecomes(host, "sfresh", 't'));
    EXPECT_TRUE(AnswerBecomes(host, "sans", 't'));
    // A deleted file takes its command with it.
    fs::remove(scripts_ / L"fresh.vbs");
    EXPECT_TRUE(WaitUntil([&] {
        const auto gone = host.Assist("sfresh", 2000);
        return gone && gone->code == 'k';
    }, 30s));
    EXPECT_TRUE(program_->IsRunning());
}

TEST_F(Corveltray, AScriptsFolderMadeLaterOrAgainIsLoadedAndWatched) {
    CopyComponent();
    fs::remove(scripts_);
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
    const fs::path log = app_ / L"Corveltray.log";
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFileBytes(log).find("The scripts folder \"" + Narrow(scripts_.wstring()) + "\" does not exist") !=
               std::string::npos;
    })) << ReadFileBytes(log);
    ExpectEachScriptsFolderIsServed(
        host, scripts_, L"ans.js", [](bool first) { return AnswerScript(first ? 0 : 1); }, "sans", "tu",
        [&] { return ReadFileBytes(log); });
    EXPECT_TRUE(program_->IsRunning());
}

// Scripts that never return, and what sets each off.
struct StuckCase {
    const char* name;
    const wchar_t* file;
    const char* code;
    enum Trigger { kNone, kStatus, kAssist, kKey } trigger;
    const char* handler;  // as the log and the notice name it
};

const StuckCase kStuckCases[] = {
    {"JScriptUpdate", L"spin.js", "function onUpdate(v) { for (;;) {} }\r\n", StuckCase::kStatus, "onUpdate"},
    {"VBScriptUpdate", L"spin.vbs", "Sub onUpdate(v)\r\n  Do\r\n  Loop\r\nEnd Sub\r\n", StuckCase::kStatus, "onUpdate"},
    {"JScriptAssist", L"spin.js", "Script.RegisterCommand(\"spin\");\r\nfunction onAssist(l) { while (true) {} }\r\n",
     StuckCase::kAssist, "onAssist"},
    {"VBScriptAssist", L"spin.vbs",
     "Script.RegisterCommand \"spin\"\r\nFunction onAssist(l)\r\n  Do While True\r\n  Loop\r\nEnd Function\r\n",
     StuckCase::kAssist, "onAssist"},
    {"JScriptKeyPress", L"spin.js", "Script.RegisterKey(65, false);\r\nfunction onKeyPress(k, a) { for (;;) {} }\r\n",
     StuckCase::kKey, "onKeyPress"},
    {"VBScriptKeyPress", L"spin.vbs", "Sub onKeyPress(k, a)\r\n  Do\r\n  Loop\r\nEnd Sub\r\n", StuckCase::kKey,
     "onKeyPress"},
    {"JScriptGlobalCode", L"spin.js", "for (;;) {}\r\nfunction onUpdate(v) {}\r\n", StuckCase::kNone, "global code"},
    {"VBScriptGlobalCode", L"spin.vbs", "Do\r\nLoop\r\nSub onUpdate(v)\r\nEnd Sub\r\n", StuckCase::kNone,
     "global code"},
};

class CorveltrayStuck : public Corveltray {
protected:
    // The restarted copy is no child of the test: whatever runs from this folder ends with it.
    void TearDown() override { KillProcessesOfProgram(app_ / L"Corveltray.exe"); }
};

class CorveltrayGuard : public CorveltrayStuck, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(CorveltrayGuard, AStuckScriptIsSwitchedOffAndTheHostStartsAgainWithoutIt) {
    const StuckCase& c = GetParam();
    CopyComponent();
    Script(c.file, c.code);
    Script(L"twice.vbs", kVbScript);
    WriteFileBytes(app_ / L"Corveltray.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    program_.emplace(app_ / L"Corveltray.exe");
    const DWORD first = program_->pid();
    if (c.trigger != StuckCase::kNone) {
        ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
        if (c.trigger == StuckCase::kStatus) host.Status("file=C:\\a.txt");
        if (c.trigger == StuckCase::kAssist) host.Assist("sspin", 4000);  // unanswered: the script holds the host
        if (c.trigger == StuckCase::kKey) host.Key("A");
    }
    const auto code = program_->WaitForExit(60s);
    ASSERT_TRUE(code) << "the stuck host did not end";
    const std::string file = Narrow(c.file);
    // The new copy runs the other script, tells of the switch once, and does not stop again.
    const std::vector<DWORD> copies = ExpectEndedByTheGuard(*code, first, {app_ / L"Corveltray.exe", file, c.handler});
    ASSERT_FALSE(copies.empty());
    auto reply = FirstAnswer(host, "stwice x");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'u');
    if (c.trigger == StuckCase::kStatus) host.Status("file=C:\\b.txt");
    if (c.trigger == StuckCase::kKey) host.Key("A");
    reply = host.Assist("seval JScript 6*7");
    ASSERT_TRUE(reply) << "the new copy is stuck too";
    EXPECT_EQ(reply->text, "42");
    const std::string notice = "Script " + file + " was switched off: its " + c.handler;
    std::string after;
    EXPECT_TRUE(WaitUntil([&] { return (after = ReadFileBytes(app_ / L"Corveltray.log")).find(notice) != std::string::npos; }))
        << after;
    EXPECT_EQ(ProcessesOfProgram(app_ / L"Corveltray.exe"), copies) << "started again more than once";
}

INSTANTIATE_TEST_SUITE_P(Loops, CorveltrayGuard, ::testing::ValuesIn(kStuckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Built-in commands that never return, as the host sends them: no script to switch off.
struct StuckCommand {
    const char* name;
    const char* assist;  // the assist text: "s" and the command line
};

class CorveltrayStuckCommand : public CorveltrayStuck, public ::testing::WithParamInterface<StuckCommand> {};

TEST_P(CorveltrayStuckCommand, AStuckBuiltInCommandRestartsTheHostAndIsNotRunAgain) {
    const StuckCommand& c = GetParam();
    const std::string line = std::string(c.assist).substr(1);
    CopyComponent();
    Script(L"twice.vbs", kVbScript);
    WriteFileBytes(app_ / L"Corveltray.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    program_.emplace(app_ / L"Corveltray.exe");
    const DWORD first = program_->pid();
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1"));
    host.Assist(c.assist, 4000);  // unanswered: the command holds the host
    const auto code = program_->WaitForExit(60s);
    ASSERT_TRUE(code) << "the stuck host did not end";
    // The new copy takes the stuck command's status as seen at its start: it answers, so it did not run it.
    const std::vector<DWORD> copies = ExpectEndedByTheGuard(*code, first, {app_ / L"Corveltray.exe", "", line});
    ASSERT_FALSE(copies.empty());
    const auto reply = FirstAnswer(host, "seval JScript 6*7");
    ASSERT_TRUE(reply) << "the new copy is stuck too";
    EXPECT_EQ(reply->text, "42");
    const auto twice = host.Assist("stwice x");
    ASSERT_TRUE(twice) << "the script was switched off";
    EXPECT_EQ(twice->code, 'u');
    const std::string notice = "Built-in command \"" + line + "\" did not return within 2 s; the program was started again.";
    std::string after;
    EXPECT_TRUE(WaitUntil([&] { return (after = ReadFileBytes(app_ / L"Corveltray.log")).find(notice) != std::string::npos; }))
        << after;
    EXPECT_EQ(ProcessesOfProgram(app_ / L"Corveltray.exe"), copies) << "started again more than once";
}

const StuckCommand kStuckCommands[] = {
    {"JScriptEval", "seval JScript for (;;) {}"},
    {"VBScriptExec", "sexec VBScript Do : Loop"},
    {"ExtensionTag", "stag .js while (true) {}"},
};

INSTANTIATE_TEST_SUITE_P(Loops, CorveltrayStuckCommand, ::testing::ValuesIn(kStuckCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The guard under its own faults: names a key cannot hold, a settings file that cannot be written, a
// host that keeps getting stuck, the command the stuck copy held.

// A [Scripts] or [General] value as any reader of the file sees it, or "(none)".
std::string ProfileValue(const fs::path& ini, const wchar_t* section, const wchar_t* key) {
    wchar_t value[64] = {};
    ::GetPrivateProfileStringW(section, key, L"(none)", value, static_cast<DWORD>(std::size(value)), ini.c_str());
    return Narrow(value);
}

std::string SectionNames(const fs::path& ini) {
    wchar_t names[512] = {};
    const DWORD length = ::GetPrivateProfileSectionNamesW(names, static_cast<DWORD>(std::size(names)), ini.c_str());
    std::wstring text(names, length);
    std::replace(text.begin(), text.end(), L'\0', L'|');
    return Narrow(text);
}

struct OddName {
    const char* name;
    const wchar_t* file;
};

class CorveltrayOddName : public CorveltrayStuck, public ::testing::WithParamInterface<OddName> {};

TEST_P(CorveltrayOddName, AStuckScriptWhoseNameNoKeyHoldsStaysOffAndTheUsersLinesKeepTheirMeaning) {
    const OddName& c = GetParam();
    const std::string file = Narrow(c.file);
    CopyComponent();
    Script(c.file, "for (;;) {}\r\n");
    Script(L"twice.vbs", kVbScript);
    // Written by hand, in the ANSI code page without a byte-order mark, with a key "a" of its own.
    const fs::path ini = app_ / L"Corveltray.ini";
    WriteFileBytes(ini, "[General]\r\nScriptTimeLimit=2\r\n[Scripts]\r\na=1\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    program_.emplace(app_ / L"Corveltray.exe");
    const auto code = program_->WaitForExit(60s);
    ASSERT_TRUE(code) << "the stuck host did not end";
    EXPECT_EQ(*code, base::kStuckExitCode);
    ASSERT_TRUE(WaitUntil([&] { return !ProcessesOfProgram(app_ / L"Corveltray.exe").empty(); }, 30s))
        << "no new copy started";
    auto reply = FirstAnswer(host, "stwice x");
    ASSERT_TRUE(reply) << "the new copy loaded the stuck script again";
    EXPECT_EQ(reply->code, 'u');
    EXPECT_EQ(ProfileValue(ini, L"Scripts", L"a"), "1") << ReadFileBytes(ini);
    EXPECT_EQ(ProfileValue(ini, L"General", L"ScriptTimeLimit"), "2") << ReadFileBytes(ini);
    EXPECT_EQ(SectionNames(ini), "General|Scripts|") << ReadFileBytes(ini);

    // A start of its own, with nothing handed over, reads the switch back from the file.
    KillProcessesOfProgram(app_ / L"Corveltray.exe");
    Start();
    reply = FirstAnswer(host, "stwice xy");
    ASSERT_TRUE(reply) << "the script was loaded again\n" << ReadFileBytes(ini);
    EXPECT_EQ(reply->code, 'u');
    EXPECT_TRUE(program_->IsRunning());
    EXPECT_EQ(Occurrences(ReadFileBytes(app_ / L"Corveltray.log"), "Loading " + file + "..."), 1u)
        << ReadFileBytes(app_ / L"Corveltray.log");
}

const OddName kOddNames[] = {
    {"EqualsSign", L"a=b.js"},
    {"Bracket", L"[old] x.js"},
    {"OutsideTheAnsiCodePage", L"\x03bb\x03bc.js"},
};

INSTANTIATE_TEST_SUITE_P(Names, CorveltrayOddName, ::testing::ValuesIn(kOddNames),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnwritableSettings {
    const char* name;
    enum { kFolderOfThatName, kLockedFile } kind;
};

class CorveltrayUnwritable : public CorveltrayStuck, public ::testing::WithParamInterface<UnwritableSettings> {};

TEST_P(CorveltrayUnwritable, ASwitchThatCannotBeStoredIsLoggedAndTheHostStartsAgainWithoutTheScript) {
    const UnwritableSettings& c = GetParam();
    CopyComponent();
    Script(L"spin.js", "for (;;) {}\r\n");
    Script(L"twice.vbs", kVbScript);
    const fs::path ini = app_ / L"Corveltray.ini";
    base::UniqueFile lock;
    if (c.kind == UnwritableSettings::kFolderOfThatName) {
        fs::create_directory(ini);  // the guard's default time limit then
    } else {
        WriteFileBytes(ini, "[General]\r\nScriptTimeLimit=2\r\n");
        // As an editor may hold it: others may read, nobody may write.
        lock.reset(::CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
    }
    HostSim host(temp_.MakeFolder(L"host"));
    program_.emplace(app_ / L"Corveltray.exe");
    const auto code = program_->WaitForExit(90s);
    ASSERT_TRUE(code) << "the stuck host did not end";
    EXPECT_EQ(*code, base::kStuckExitCode);
    const fs::path logFile = app_ / L"Corveltray.log";
    EXPECT_NE(ReadFileBytes(logFile).find("The switch of spin.js could not be stored in "), std::string::npos)
        << ReadFileBytes(logFile);

    std::vector<DWORD> copies;
    ASSERT_TRUE(WaitUntil([&] { return !(copies = ProcessesOfProgram(app_ / L"Corveltray.exe")).empty(); }, 30s))
        << "no new copy started\n" << ReadFileBytes(logFile);
    const auto reply = FirstAnswer(host, "stwice x");
    ASSERT_TRUE(reply) << "the new copy loaded the stuck script again";
    EXPECT_EQ(reply->code, 'u');
    std::string log;
    EXPECT_TRUE(WaitUntil([&] { return (log = ReadFileBytes(logFile)).find("Script spin.js was switched off") != std::string::npos; }))
        << log;
    EXPECT_EQ(Occurrences(log, "Loading spin.js..."), 1u) << log;
    EXPECT_EQ(ProcessesOfProgram(app_ / L"Corveltray.exe"), copies) << "started again more than once";
}

const UnwritableSettings kUnwritableSettings[] = {
    {"FolderOfThatName", UnwritableSettings::kFolderOfThatName},
    {"LockedFile", UnwritableSettings::kLockedFile},
};

INSTANTIATE_TEST_SUITE_P(Settings, CorveltrayUnwritable, ::testing::ValuesIn(kUnwritableSettings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorveltrayStuck, AHostStartedAgainThreeTimesWithinTenMinutesStaysEndedAndSaysWhy) {
    CopyComponent();
    for (const wchar_t* name : {L"s1.js", L"s2.js", L"s3.js", L"s4.js"}) Script(name, "for (;;) {}\r\n");
    WriteFileBytes(app_ / L"Corveltray.ini", "[General]\r\nScriptTimeLimit=1\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    program_.emplace(app_ / L"Corveltray.exe");
    // Each copy stops at the next script; the fourth is not started again.
    std::optional<MessageBoxInfo> box;
    ASSERT_TRUE(WaitUntil([&] {
        for (DWORD pid : ProcessesOfProgram(app_ / L"Corveltray.exe"))
            for (const MessageBoxInfo& found : MessageBoxesOf(pid))
                if (found.text.find(L"stays ended") != std::wstring::npos) box = found;
        return box.has_value();
    }, 120s)) << ReadFileBytes(app_ / L"Corveltray.log");
    EXPECT_NE(box->text.find(L"Script s4.js stopped responding"), std::wstring::npos) << Narrow(box->text);
    EXPECT_NE(box->text.find(L"started again 3 times within 10 minutes"), std::wstring::npos) << Narrow(box->text);
    AnswerMessageBox(box->window, IDOK);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOfProgram(app_ / L"Corveltray.exe").empty(); }, 30s))
        << "still running after the box";
    const std::string log = ReadFileBytes(app_ / L"Corveltray.log");
    EXPECT_EQ(Occurrences(log, "stopped responding: its global code"), 4u) << log;
    EXPECT_NE(log.find("started again 3 times within 10 minutes"), std::string::npos) << log;
}

// The assist command the stuck copy held: answered by the new copy, unless the host moved on meanwhile.
class CorveltrayHeldCommand : public CorveltrayStuck, public ::testing::WithParamInterface<bool> {};

TEST_P(CorveltrayHeldCommand, TheNewCopyAnswersTheCommandTheStuckOneHeldOnce) {
    const bool newerStatus = GetParam();
    CopyComponent();
    Script(L"spin.js", "Script.RegisterCommand(\"spin\");\r\nfunction onAssist(l) { while (true) {} }\r\n");
    Script(L"twice.vbs", kVbScript);
    WriteFileBytes(app_ / L"Corveltray.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    ASSERT_TRUE(FirstAnswer(host, "stwice x"));
    const fs::path logFile = app_ / L"Corveltray.log";
    if (!newerStatus) {
        // The host waits for its answer, as Quandrel does, across the restart.
        const auto reply = host.Assist("sspin", 60000);
        ASSERT_TRUE(reply) << "the command the stuck copy held was never answered";
        EXPECT_EQ(reply->code, 'e');
        EXPECT_EQ(reply->text, "Script spin.js: its onAssist did not return within 2 s");
    } else {
        host.Assist("sspin", 200);
        ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(logFile).find("Processing command line \"spin\"") != std::string::npos; }));
        const unsigned newer = host.Status("file=C:\\newer.txt");
        ASSERT_TRUE(program_->WaitForExit(60s)) << "the stuck host did not end";
        ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(logFile).find("Script spin.js was switched off") != std::string::npos; }, 60s))
            << ReadFileBytes(logFile);
        const std::string bytes = ReadFileBytes(host.statusPath());
        const vesp::DecodeOutcome status = vesp::DecodeRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), nullptr);
        ASSERT_TRUE(status.IsValid());
        EXPECT_EQ(status.Data.SequenceNumber, newer);
        EXPECT_NE(status.Data.ReplyCode, 'e') << "a newer status was answered for the old command";
    }
    const auto reply = FirstAnswer(host, "stwice xy");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'u');
}

INSTANTIATE_TEST_SUITE_P(Statuses, CorveltrayHeldCommand, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "NewerStatusCame" : "NoNewerStatus"); });

// The deepest expression a command line can carry: the engines compile it by recursion on the main thread.
TEST_F(Corveltray, ADeepExpressionAsLongAsACommandLineIsAnswered) {
    CopyComponent();
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    const auto reply = FirstAnswer(host, "seval . " + SumOfOnes(16000), 60s);
    ASSERT_TRUE(reply) << "no answer";
    EXPECT_EQ(reply->code, 's');
    EXPECT_EQ(reply->text, "16000");
    EXPECT_TRUE(program_->IsRunning());
    EXPECT_EQ(ProcessesOfProgram(app_ / L"Corveltray.exe"), std::vector<DWORD>{program_->pid()});
}

// The balloons on the icon, read from the shell's own windows (these cases have a notification area of
// their own: the shell shows one balloon at a time). Each script's name is the test process's own.
class CorveltrayNotices : public CorveltrayStuck {
protected:
    void SetUp() override {
        CorveltrayStuck::SetUp();
        ASSERT_TRUE(WaitForQuietTray()) << "an earlier case's balloons still show";
    }
};

TEST_F(CorveltrayNotices, AScriptThatDoesNotLoadAtStartOrAfterABrokenSaveIsNamedInABalloon) {
    CopyComponent();
    const std::wstring broken = NameOfThisProcess(L"broken-at-start", L".js");
    const std::wstring saved = NameOfThisProcess(L"ans", L".js");
    Script(broken, "function onUpdate( {\r\n");
    Script(saved, AnswerScript(0));
    HostSim host(temp_.MakeFolder(L"host"));
    Start();
    auto balloon = WaitForBalloon(broken);
    ASSERT_TRUE(balloon) << "no balloon at the start";
    EXPECT_EQ(*balloon, L"Script " + broken + L" did not load: Expected ')' (line 1, column 19).");
    ASSERT_TRUE(AnswerBecomes(host, "sans", 't'));

    // A broken save: the balloon names the saved script and the error's place; the old version answers on.
    Script(saved, "Script.RegisterCommand(\"ans\");\r\nfunction onAssist(line) { return 1; \r\n");
    balloon = WaitForBalloon(saved);
    ASSERT_TRUE(balloon) << "no balloon after the broken save";
    EXPECT_EQ(*balloon, L"Script " + saved + L" did not load: Expected ')' (line 2, column 22).");
    const auto reply = host.Assist("sans");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 't') << "the broken save replaced the running version";
    EXPECT_TRUE(program_->IsRunning());
}

// Three scripts fail together: the first shows at once, the other two wait for the ten seconds to end
// and go out in one balloon that shows one of them and counts the other.
TEST_F(CorveltrayNotices, NoticesWithinTenSecondsShareOneBalloonThatCountsTheOthers) {
    CopyComponent();
    std::vector<std::wstring> notices;
    for (const wchar_t* stem : {L"one", L"two", L"three"}) {
        const std::wstring name = NameOfThisProcess(stem, L".js");
        Script(name, "function onUpdate( {\r\n");
        notices.push_back(L"Script " + name + L" did not load: Expected ')' (line 1, column 19).");
    }
    const auto noticeIn = [&](const std::wstring& text) {
        return std::find_if(notices.begin(), notices.end(),
                            [&](const std::wstring& notice) { return text.rfind(notice, 0) == 0; });
    };
    Start();
    const auto first = WaitForBalloon([&](const std::wstring& text) { return noticeIn(text) != notices.end(); });
    ASSERT_TRUE(first) << "no balloon";
    const auto shown = noticeIn(*first);
    EXPECT_EQ(*first, *shown) << "the first notice did not show alone";
    const std::wstring firstNotice = *shown;
    notices.erase(shown);
    const auto together = WaitForBalloon([&](const std::wstring& text) {
        return noticeIn(text) != notices.end() && text.find(L"more notice") != std::wstring::npos;
    });
    ASSERT_TRUE(together) << "the later notices were not counted in one balloon";
    EXPECT_EQ(*together, *noticeIn(*together) + L"\n1 more notice is in the log.");
    EXPECT_TRUE(program_->IsRunning());
}

// The copy the guard started again tells in a balloon which script it switched off and why.
TEST_F(CorveltrayNotices, TheCopyStartedAgainByTheGuardNamesTheScriptSwitchedOff) {
    CopyComponent();
    const std::wstring spin = NameOfThisProcess(L"spin", L".js");
    Script(spin, "for (;;) {}\r\nfunction onUpdate(v) {}\r\n");
    WriteFileBytes(app_ / L"Corveltray.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    program_.emplace(app_ / L"Corveltray.exe");
    const DWORD stuck = program_->pid();
    const auto code = program_->WaitForExit(60s);
    ASSERT_TRUE(code) << "the stuck host did not end";
    ASSERT_FALSE(ExpectEndedByTheGuard(*code, stuck, {app_ / L"Corveltray.exe", Narrow(spin), "global code"}).empty());
    const auto balloon = WaitForBalloon(spin);
    ASSERT_TRUE(balloon) << "no balloon from the new copy";
    EXPECT_EQ(*balloon, L"Script " + spin + L" was switched off: its global code did not return within 2 s.");
}
