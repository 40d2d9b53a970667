// Corveltray as a user runs it: the exe and the status component copied into a folder of their
// own with a "Scripts" folder, started against a simulated Quandrel, and driven the way the
// notification area drives it, by the icon's callback messages and the keys of its menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/HostSim.h"
#include "tests/support/Menus.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr UINT kTrayCallback = WM_USER + 1;

// The program's message-only window (the icon's owner), among those of every process.
HWND TrayWindowOf(DWORD pid) {
    HWND window = nullptr;
    while ((window = FindWindowExW(HWND_MESSAGE, window, L"Corveltray", nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid) return window;
    }
    return nullptr;
}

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

    static constexpr int kMenuPauseResume = 0, kMenuStartWithWindows = 3, kMenuExit = 4;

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

    // A value the switch does not know: a box says what it takes, nothing is written.
    ChildProcess bad(app_ / L"Corveltray.exe", L"/autostart maybe");
    const auto box = WaitForMessageBox(bad.pid());
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"/autostart on"), std::wstring::npos) << Narrow(box->text);
    AnswerMessageBox(box->window, IDOK);
    EXPECT_EQ(bad.WaitForExit(), std::optional<DWORD>(1));
    EXPECT_EQ(RunValue(L"Corveltray"), command);
}

// A script that does not load is named in a balloon on the icon, with the error's place.
TEST_F(Corveltray, AScriptThatDoesNotLoadIsNamedInABalloon) {
    CopyComponent();
    Script(L"broken-at-start.js", "function onUpdate( {\r\n");
    Start();
    // Wine's shell shows one balloon at a time, each for ten seconds or more: under a full parallel run
    // the other programs' balloons come first.
    const auto balloon = WaitForBalloon(L"broken-at-start.js", kBalloonQueue);
    ASSERT_TRUE(balloon) << "no balloon";
    EXPECT_EQ(*balloon, L"Script broken-at-start.js did not load: Expected ')' (line 1, column 19).");
    EXPECT_TRUE(program_->IsRunning());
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
        void (*request)(HWND tray);
    } cases[] = {
        {"double click", [](HWND tray) { PostMessageW(tray, kTrayCallback, 0, MAKELPARAM(WM_LBUTTONDBLCLK, 0)); }},
        {"end of session",
         [](HWND tray) {
             DWORD_PTR answer = 0;
             SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
         }},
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
    EXPECT_EQ(*code, 3u);

    const std::string file = Narrow(c.file);
    const std::string log = ReadFileBytes(app_ / L"Corveltray.log");
    EXPECT_NE(log.find("Script " + file + " stopped responding: its " + c.handler + " did not return within 2 s"),
              std::string::npos)
        << log;
    const std::string ini = ReadFileBytes(app_ / L"Corveltray.ini");
    EXPECT_NE(ini.find(file + "=0"), std::string::npos) << ini;

    // The new copy runs the other script, tells of the switch once, and does not stop again.
    std::vector<DWORD> copies;
    ASSERT_TRUE(WaitUntil([&] { return !(copies = ProcessesOfProgram(app_ / L"Corveltray.exe")).empty(); }, 30s))
        << "no new copy started";
    EXPECT_NE(copies.front(), first);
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
    EXPECT_EQ(*code, 3u);
    const std::string log = ReadFileBytes(app_ / L"Corveltray.log");
    EXPECT_NE(log.find("Built-in command \"" + line + "\" stopped responding: it did not return within 2 s."),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFileBytes(app_ / L"Corveltray.ini").find("[Scripts]"), std::string::npos) << "a switch was written";

    // The new copy takes the stuck command's status as seen at its start: it answers, so it did not run it.
    std::vector<DWORD> copies;
    ASSERT_TRUE(WaitUntil([&] { return !(copies = ProcessesOfProgram(app_ / L"Corveltray.exe")).empty(); }, 30s))
        << "no new copy started";
    EXPECT_NE(copies.front(), first);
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
