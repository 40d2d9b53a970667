// The script host: per-status flow, the current items, command lines with their answers, keys,
// message boxes, and the engine's creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "base/Automation.h"
#include "base/MessageWindow.h"
#include "scripting/L_CommandLine.h"
#include "scripting/U_Globals.h"

using namespace scripting;
using namespace scripting_tests;
using testing_support::Narrow;

TEST_F(EngineTest, FileAndOtherFileAreRenewedForEveryStatus) {
    const auto folder = temp_.MakeFolder(L"dir");
    testing_support::WriteFileBytes(temp_ / L"item.txt", "x");
    WriteScript(L"a.js", "function onUpdate(v) {\n"
                         "  Write((File == null ? 'null' : File.Name) + '/' + (OtherFile == null ? 'null' : "
                         "OtherFile.Name) + ';');\n"
                         "}\n");
    WriteScript(L"b.vbs", "Sub onUpdate(v)\r\n  If File Is Nothing Then Write \"Nothing;\" Else Write File.Name & \";\"\r\n"
                          "End Sub\r\n");
    Load();
    vesp_.Live.NewFilename = folder.wstring();
    vesp_.Live.OtherFilename = (temp_ / L"item.txt").wstring();
    Publish('@');
    vesp_.Live.NewFilename = (temp_ / L"missing.txt").wstring();
    Publish('@');
    vesp_.Live.NewFilename = (temp_ / L"item.txt").wstring();
    vesp_.Live.OtherFilename = L"";
    Publish('@');
    EXPECT_EQ(Output(L"a.js"), L"dir/item.txt;null/item.txt;item.txt/null;");
    EXPECT_EQ(Output(L"b.vbs"), L"dir;Nothing;item.txt;");
}

// The lines and answers of the built-in words, run one after another against the same shared controls.
TEST_F(EngineTest, BuiltInWordsAnswerTheHost) {
    Load();
    struct Case {
        const wchar_t* line;
        const wchar_t* reply;
    };
    const Case cases[] = {
        {L"tag . 1", L"u"},
        {L"untag . 1", L"t"},
        {L"tag . 0", L"t"},
        {L"tag . 1==1", L"k"},
        {L"eval.js 6*7", L"s:42"},
        {L"eval VBScript 6*7", L"s:42"},
        {L"EVAL jscript 'a' + 'b'", L"s:ab"},
        {L"eval JScript", L"s:Expected: eval <lang> <code> (syntax error)"},
        {L"tag JScript", L"s:Expected: tag <lang> <code> (syntax error)"},
        {L"exec . var kept = 5", L"(none)"},
        {L"eval . kept", L"s:5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Command(c.line), c.reply) << Narrow(c.line);
    EXPECT_TRUE(Logged(L"tag . 1 >>> [Integer] 1"));
    EXPECT_TRUE(Logged(L"tag . 1==1 >>> [Boolean] True"));
    EXPECT_TRUE(Logged(L"Language \"JScript\", Code \"6*7\""));
    EXPECT_TRUE(Logged(L"Command \"eval VBScript 6*7\" (built-in: 2)"));
    EXPECT_TRUE(Logged(L"eval VBScript 6*7 >>> [Smallint] 42"));
    EXPECT_EQ(host_->Manager().Engines.size(), 2u) << "JScript and jscript share one control";
}

// Each form of a built-in line and each way of missing it; the parts are views into the line.
TEST(CommandLineGrammar, BuiltInLinesSplitIntoWordLanguageAndCode) {
    struct Case {
        const wchar_t* line;
        const wchar_t* word;      // CommandPattern; empty: the line does not begin with a word
        bool builtInForm;
        const wchar_t* language;  // language part as written
        const wchar_t* code;
    };
    const Case cases[] = {
        {L"tag . 1", L"tag", true, L".", L"1"},
        {L"eval.js 6*7", L"eval", true, L".js", L"6*7"},
        {L"eval \t.vbs\r\n x", L"eval", true, L".vbs", L"x"},
        {L"eval VBScript 6*7", L"eval", true, L"VBScript", L"6*7"},
        {L"exec\fJ_2\t\t a b  ", L"exec", true, L"J_2", L"a b  "},
        {L"eval JScript ", L"eval", true, L"JScript", L""},
        {L"eval . \t\n", L"eval", true, L".", L""},
        {L"x9_ .  .", L"x9_", true, L".", L"."},
        {L"eval JScript\v1", L"eval", false},  // vertical tab is no white space here
        {L"eval JScript", L"eval", false},      // no white space and no code after the language
        {L"eval .js", L"eval", false},
        {L"eval", L"eval", false},
        {L"eval ", L"eval", false},
        {L"eval  ", L"eval", false},
        {L"eval  +1", L"eval", false},          // no language
        {L"evalJScript 1", L"evalJScript", false},
        {L"eval .j-s 1", L"eval", false},       // the extension ends at '-', which is no white space
        {L"eval JS\u00E9 1", L"eval", false},  // letters beyond A to Z are no word characters
        {L"\u00E9val . 1", L"", false},
        {L" tag . 1", L"", false},
        {L"", L"", false},
        {L".js 1", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.line));
        EXPECT_EQ(CommandPattern(c.line), c.word);
        const auto parts = BuiltInPattern(c.line);
        ASSERT_EQ(parts.has_value(), c.builtInForm);
        if (!parts) continue;
        EXPECT_EQ(parts->Word, c.word);
        EXPECT_EQ(parts->Language, c.language);
        EXPECT_EQ(parts->Code, c.code);
    }
}

// Lines as long as a status record allows (32,767 bytes with the header and path) are read without
// recursion per character: a long word, a long language and a long code each.
TEST(CommandLineGrammar, LinesAtTheRecordLimit) {
    constexpr size_t kLong = 32700;
    const std::wstring word(kLong, L'w');
    EXPECT_EQ(CommandPattern(word).size(), kLong);
    EXPECT_FALSE(BuiltInPattern(word));
    const std::wstring language = L"eval " + std::wstring(kLong, L'L') + L" 1";
    ASSERT_TRUE(BuiltInPattern(language));
    EXPECT_EQ(BuiltInPattern(language)->Language.size(), kLong);
    const std::wstring code = L"eval . " + std::wstring(kLong, L'+');
    ASSERT_TRUE(BuiltInPattern(code));
    EXPECT_EQ(BuiltInPattern(code)->Code.size(), kLong);
    const std::wstring spaces = L"eval ." + std::wstring(kLong, L' ');
    ASSERT_TRUE(BuiltInPattern(spaces));
    EXPECT_TRUE(BuiltInPattern(spaces)->Code.empty());
}

TEST_F(EngineTest, LongCommandLinesAreAnswered) {
    WriteScript(L"a.js", "Script.RegisterCommand('" + std::string(32000, 'c') + "');\n"
                         "function onAssist(line) { return line.length == 32002 ? 0 : 1; }\n");
    Load();
    const std::wstring text(32000, L'x');
    EXPECT_EQ(Command(L"eval . '" + text + L"'.length"), L"s:32000");
    EXPECT_EQ(Command(L"eval . \"" + text + L"\""), L"s:" + text.substr(0, kReplyTextLimit));
    EXPECT_EQ(Command(std::wstring(32000, L'c') + L" x"), L"t");
    EXPECT_EQ(Command(std::wstring(32000, L'q')), L"k");
    EXPECT_EQ(Command(L"eval " + std::wstring(32000, L'j')), L"s:Expected: eval <lang> <code> (syntax error)");
}

// An unknown language is answered once as a failure, and the status counts as handled: the next
// polls see nothing new, and the update handlers never see it.
TEST_F(EngineTest, AnUnknownLanguageIsAnsweredOnce) {
    WriteScript(L"a.js", "function onUpdate(v) { Write('u'); }\n");
    Load();
    const auto countLogged = [&](const std::wstring& part) {
        return std::count_if(log_.begin(), log_.end(), [&](const LogLine& l) { return l.Text.find(part) != l.Text.npos; });
    };
    const std::wstring reply = Command(L"eval Nosuch 1");
    EXPECT_EQ(reply.rfind(L"e:Unknown script language \"Nosuch\"", 0), 0u) << Narrow(reply);
    EXPECT_LE(reply.size(), 2 + kReplyTextLimit);
    host_->Poller().Poll();
    host_->Poller().Poll();
    EXPECT_EQ(vesp_.Replies.size(), 1u);
    EXPECT_EQ(countLogged(L"Processing command line"), 1);
    EXPECT_EQ(countLogged(L": Unknown script language \"Nosuch\""), 1);
    EXPECT_EQ(Output(L"a.js"), L"");

    // An extension no language is registered for is named as the line spells it.
    EXPECT_EQ(Command(L"tag.nosuchext 1"), L"e:No script language is registered for \".nosuchext\"");
    EXPECT_EQ(Command(L"eval . 1"), L"s:1");
}

TEST_F(EngineTest, BuiltInCommandsSeeTheCurrentItemsEveryTime) {
    testing_support::WriteFileBytes(temp_ / L"item.txt", "x");
    Load();
    vesp_.Live.NewFilename = (temp_ / L"item.txt").wstring();
    EXPECT_EQ(Command(L"eval . File.Name + ' ' + vesp.SequenceNumber"), L"s:item.txt 1");
    vesp_.Live.NewFilename = (temp_ / L"gone.txt").wstring();
    EXPECT_EQ(Command(L"eval . File === null"), L"s:True");
    vesp_.Live.NewFilename = temp_.path().wstring();
    vesp_.Live.OtherFilename = (temp_ / L"item.txt").wstring();
    EXPECT_EQ(Command(L"eval . File.Name + ',' + OtherFile.Name + ' ' + vesp.SequenceNumber"),
              L"s:" + temp_.path().filename().wstring() + L",item.txt 3");
    vesp_.Live.NewFilename = L"";
    EXPECT_EQ(Command(L"eval VBScript File Is Nothing"), L"s:True");
    EXPECT_EQ(Command(L"eval VBScript OtherFile.Name"), L"s:item.txt");
}

TEST_F(EngineTest, LinesThatAreNotCommandsReachTheUpdateHandlers) {
    WriteScript(L"a.js", "function onUpdate(v) { Write('[' + v.AssistCommand + ']'); }\n");
    Load();
    Publish('Y', 't', L"s tag . 1");  // begins with a space: not recognised
    Publish('Y', 't', L"s");          // empty line
    Publish('y', 't', L"stag . 1");   // lower-case y is no command line
    Publish('Y', 't', L"Stag . 1");   // capital S neither
    EXPECT_TRUE(vesp_.Replies.empty());
    EXPECT_EQ(Output(L"a.js"), L"[s tag . 1][s][stag . 1][Stag . 1]");
    EXPECT_TRUE(Logged(L"Command not recognized: \" tag . 1\""));
    EXPECT_TRUE(Logged(L"Command not recognized: \"\""));
    EXPECT_TRUE(Logged(L"Processing command line \"\"..."));
}

TEST_F(EngineTest, ScriptCommandsAnswerThroughOnAssist) {
    WriteScript(L"a.js", "Script.RegisterCommand('num'); Script.RegisterCommand('fail'); Script.RegisterCommand('off');\n"
                         "function onAssist(line) { if (line == 'fail') {\n"
                         "     var broken = nothing.here;\n"
                         "  }\n"
                         "  if (line == 'num 0') return 0;\n"
                         "  if (line == 'num') return;\n"
                         "  return 7;\n"
                         "}\n");
    WriteScript(L"b.js", "Script.RegisterCommand('off'); Script.RegisterCommand('other');\n"
                         "function onAssist(line) { return 1; }\n");
    Load();
    Script(L"b.js").Enabled = false;
    struct Case {
        const wchar_t* line;
        const wchar_t* reply;
    };
    const Case cases[] = {
        {L"num 0", L"t"}, {L"num 5", L"u"}, {L"num", L"k"}, {L"unknown word", L"k"}, {L"other", L"k"},
    };
    for (const Case& c : cases) EXPECT_EQ(Command(c.line), c.reply) << Narrow(c.line);
    EXPECT_TRUE(Logged(L"Script b.js is disabled."));
    EXPECT_TRUE(Logged(L"a.js: num 0 () >>> [Integer] 0"));

    const std::wstring reply = Command(L"fail");
    EXPECT_EQ(reply.rfind(L"e:(3,5) ", 0), 0u) << Narrow(reply);
    EXPECT_LE(reply.size(), 2 + kReplyTextLimit);
    EXPECT_TRUE(LoggedStarting(L"(3,5) 'nothing' is undefined - Microsoft JScript runtime error (-2146823279)"));
    // A good answer after a failure is not taken for another failure.
    EXPECT_EQ(Command(L"num 5"), L"u");
    EXPECT_EQ(Command(L"eval . 1+1"), L"s:2");
    const std::wstring failed = Command(L"eval . nothing.here");
    EXPECT_EQ(failed.rfind(L"e:(1,0) 'nothing' is undefined - Microsoft JScript runtime error (-", 0), 0u);
    EXPECT_EQ(failed.size(), 2 + kReplyTextLimit) << "cut to 72 characters";
}

TEST_F(EngineTest, KeysReachInterestedScriptsFirstThenEveryUpdate) {
    WriteScript(L"a.js", "Script.RegisterKey(120, true);\n"
                         "function onKeyPress(k, alt) { Write('key ' + k + ' ' + alt + ';'); }\n"
                         "function onUpdate(v) { Write('update;'); }\n");
    WriteScript(L"b.vbs", "Sub onKeyPress(k, alt)\r\n  Write \"all \" & k & \" \" & alt & \";\"\r\nEnd Sub\r\n");
    WriteScript(L"c.js", "Script.RegisterKey(120, false);\n"
                         "function onKeyPress(k, alt) { Write('plain;'); }\n");
    WriteScript(L"d.js", "function onKeyPress(k, alt) { Write('off;'); }\nfunction onUpdate(v) { Write('off;'); }\n");
    Load();
    Script(L"d.js").Enabled = false;
    Publish('~', 120);
    Publish('@');
    EXPECT_EQ(Output(L"a.js"), L"key 120 true;update;update;");
    EXPECT_EQ(Output(L"b.vbs"), L"all 120 True;");
    EXPECT_EQ(Output(L"c.js"), L"");
    EXPECT_EQ(Output(L"d.js"), L"");
}

TEST_F(EngineTest, AFailingUpdateDoesNotStopTheNext) {
    WriteScript(L"a.js", "function onUpdate(v) { broken.call(); }\n");
    WriteScript(L"b.vbs", "Sub onUpdate(v)\r\n  Write \"b ran\"\r\nEnd Sub\r\n");
    Load();
    Publish('@');
    EXPECT_EQ(Output(L"b.vbs"), L"b ran");
    int failures = 0;
    for (const LogLine& line : log_)
        if (line.Text.rfind(L"AutomationError: (1,", 0) == 0) ++failures;
    EXPECT_EQ(failures, 1);
}

namespace {
// Answers the next message box of this process from another thread, as a user would.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int button)
        : thread_([this, button] {
              if (auto box = testing_support::WaitForMessageBox(GetCurrentProcessId())) {
                  caption_ = box->caption;
                  text_ = box->text;
                  owner_ = GetWindow(box->window, GW_OWNER);
                  style_ = GetWindowLongW(box->window, GWL_STYLE);
                  hasCancel_ = GetDlgItem(box->window, IDCANCEL) != nullptr;
                  testing_support::AnswerMessageBox(box->window, button);
              }
          }) {}
    ~BoxAnswerer() {
        if (thread_.joinable()) thread_.join();
    }
    void Join() { thread_.join(); }
    std::wstring caption_, text_;
    HWND owner_ = nullptr;
    LONG style_ = 0;
    bool hasCancel_ = false;

private:
    std::thread thread_;
};
}  // namespace

TEST_F(EngineTest, AlertAndConfirmBoxesAreOwnedByTheHostWindow) {
    const HWND hostWindow = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                            nullptr, nullptr);
    ASSERT_NE(hostWindow, nullptr);
    WriteScript(L"ask.js", "Script.RegisterCommand('ask'); Script.RegisterCommand('warn');\n"
                           "function onAssist(line) {\n"
                           "  if (line == 'warn') { Alert('careful'); return 0; }\n"
                           "  return Confirm('sure?') ? 0 : 1;\n"
                           "}\n");
    Load();
    vesp_.Live.QuandHWND = static_cast<LONG>(reinterpret_cast<INT_PTR>(hostWindow));
    {
        BoxAnswerer user(IDOK);
        EXPECT_EQ(Command(L"ask"), L"t");
        user.Join();
        EXPECT_EQ(user.text_, L"sure?");
        EXPECT_EQ(user.caption_, L"ask.js");
        EXPECT_EQ(user.owner_, hostWindow);
        EXPECT_TRUE(user.hasCancel_);
    }
    {
        BoxAnswerer user(IDCANCEL);
        EXPECT_EQ(Command(L"ask"), L"u");
    }
    {
        BoxAnswerer user(IDOK);
        EXPECT_EQ(Command(L"warn"), L"t");
        user.Join();
        EXPECT_EQ(user.text_, L"careful");
        EXPECT_EQ(user.owner_, hostWindow);
        EXPECT_FALSE(user.hasCancel_);
    }
    DestroyWindow(hostWindow);
    {
        // No host window: the desktop owns the box; a built-in command's box is captioned with the program.
        BoxAnswerer user(IDOK);
        EXPECT_EQ(Command(L"exec . Alert('no host')"), L"(none)");
        user.Join();
        EXPECT_EQ(user.text_, L"no host");
        EXPECT_NE(user.owner_, hostWindow);
        EXPECT_EQ(user.caption_, L"scripting_tests.exe");
    }
}

// A reload the user asks for while a command's box is up (the box's loop lets the request in) waits
// until the command has returned: the command is answered, then the scripts load again, and the next
// command is answered by the new load.
TEST_F(EngineTest, AReloadAskedForUnderAScriptsBoxWaitsForTheCallToReturn) {
    struct Case {
        const char* what;
        std::function<void(TScriptManager&)> ask;
        const wchar_t* loaded;  // the log's word for the load that must follow the answer
    };
    const Case cases[] = {
        {"all scripts", [](TScriptManager& m) { m.LoadAll(); }, L"Loading box.js..."},
        {"the script whose box is up", [](TScriptManager& m) { EXPECT_TRUE(m.ReloadScript(L"box.js")); },
         L"Reloading box.js..."},
        {"a script switched on (its check box)",
         [](TScriptManager& m) { m.SwitchScript(*m.Scripts.back().second, true); }, L"Loading off.js..."},
    };
    WriteScript(L"box.js", "Script.RegisterCommand('box'); Script.RegisterCommand('next');\n"
                           "function onAssist(line) { if (line == 'box') Alert('asked'); return Script.Name == 'box.js' ? 0 : 1; }\n");
    WriteScript(L"off.js", "function onUpdate(v) {}\n");
    testing_support::WriteFileBytes(temp_ / L"host.ini", "[Scripts]\r\noff.js=0\r\n");
    Load();
    host_->Manager().Settings = std::make_shared<const base::HostSettings>((temp_ / L"host.ini").wstring());
    for (const Case& c : cases) {
        host_->Manager().LoadAll();
        ASSERT_FALSE(host_->Manager().Scripts.back().second->Loaded) << "off.js is switched off";
        SCOPED_TRACE(c.what);
        constexpr UINT kAsk = WM_APP + 7;
        std::atomic<bool> asked{false};
        size_t loadsDuringBox = 0;
        base::MessageWindow user(kAsk, [&](WPARAM, LPARAM) -> LRESULT {
            const size_t before = log_.size();
            c.ask(host_->Manager());
            loadsDuringBox = log_.size() - before;
            asked = true;
            return 0;
        });
        const HWND userWindow = user.hwnd();
        std::thread answerer([&] {
            const auto box = testing_support::WaitForMessageBox(GetCurrentProcessId());
            if (!box) return;
            PostMessageW(userWindow, kAsk, 0, 0);
            testing_support::WaitUntil([&] { return asked.load(); });
            testing_support::AnswerMessageBox(box->window, IDOK);
        });
        const size_t before = log_.size();
        EXPECT_EQ(Command(L"box"), L"t");
        answerer.join();
        ASSERT_TRUE(asked);
        EXPECT_EQ(loadsDuringBox, 0u) << "the reload ran under the box";
        // The answer's line, then the reload.
        std::vector<std::wstring> lines;
        for (size_t i = before; i < log_.size(); ++i) lines.push_back(log_[i].Text);
        const auto answered = std::find_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.rfind(L"box.js: box", 0) == 0; });
        const auto reloaded = std::find(lines.begin(), lines.end(), std::wstring(c.loaded));
        ASSERT_NE(answered, lines.end());
        ASSERT_NE(reloaded, lines.end()) << "the reload never ran";
        EXPECT_LT(answered, reloaded);
        EXPECT_EQ(Command(L"next"), L"t");
    }
}

// A library keeps another script's "Script" and "ScriptEnvironment" across that script's reload:
// the kept objects answer with an error from then on instead of reaching the freed script, and the
// new version's objects work.
TEST_F(EngineTest, ObjectsAScriptKeptOfAReloadedScriptAnswerWithAnError) {
    WriteScript(L"a_lib.js", "var kept = null, keptEnv = null;\n"
                             "function keepOnce(s, e) { if (kept == null) { kept = s; keptEnv = e; } }\n"
                             "function keptName() { return kept.Name; }\n"
                             "function keptWrite() { keptEnv.Write('late'); return 'wrote'; }\n");
    WriteScript(L"b.js", "keepOnce(Script, ScriptEnvironment); Script.RegisterCommand('b');\n"
                         "function onAssist(line) { return Script.Name; }\n");
    WriteScript(L"c.js", "Script.RegisterCommand('name'); Script.RegisterCommand('write');\n"
                         "function onAssist(line) { return line == 'name' ? keptName() : keptWrite(); }\n");
    Load();
    EXPECT_EQ(Command(L"name"), L"k");  // "b.js" is a text: k
    EXPECT_EQ(Command(L"write"), L"k");
    EXPECT_EQ(Output(L"b.js"), L"late");
    ASSERT_TRUE(host_->Manager().ReloadScript(L"b.js"));
    for (const wchar_t* command : {L"name", L"write"}) {
        const std::wstring reply = Command(command);
        EXPECT_EQ(reply.rfind(L"e:", 0), 0u) << Narrow(reply);
        EXPECT_NE(reply.find(L"no longer available"), std::wstring::npos) << Narrow(reply);
    }
    EXPECT_EQ(Command(L"b"), L"k");
    EXPECT_EQ(Output(L"b.js"), L"");
}

// The control's own prompt for a long script stays as it is unless the host's guard is on, which
// takes its place.
TEST_F(EngineTest, TheControlsTimeoutIsTurnedOffOnlyWhileTheGuardIsOn) {
    Load();
    TScriptManager& manager = host_->Manager();
    const auto timeout = [&](const wchar_t* language) {
        return manager.CreateEngine(language, true).Get(L"Timeout").ToInt();
    };
    const LONG standard = base::CreateObject(kScriptControlProgID).Get(L"Timeout").ToInt();
    EXPECT_EQ(timeout(L"JScript"), standard);
    base::CallWatchdog off(std::chrono::milliseconds(0), [](const base::GuardedCall&) {});
    manager.Watchdog = &off;
    EXPECT_EQ(timeout(L"VBScript"), standard);
    base::CallWatchdog on(std::chrono::seconds(10), [](const base::GuardedCall&) {});
    manager.Watchdog = &on;
    EXPECT_EQ(timeout(L"JScript"), -1);
    manager.Watchdog = nullptr;
}

TEST_F(EngineTest, WriteWithoutAScriptGoesToTheLog) {
    Load();
    EXPECT_EQ(Command(L"exec VBScript WriteLine \"to the log\""), L"(none)");
    bool found = false;
    for (const LogLine& line : log_)
        if (line.Text == L"to the log\r\n" && line.Level == 3 && line.Indent == 2 && line.Sender == host_.get())
            found = true;
    EXPECT_TRUE(found);
}

// The whole road on the engine's own timer: a command line is answered within the fast phase, and a
// later ordinary status brings the period back to 250 ms.
TEST_F(EngineTest, TheTimerDrivesCommandLinesAndTheFastPhase) {
    WriteScript(L"a.js", "function onUpdate(v) { Write(v.QuandCommand + ';'); }\n");
    Load();
    host_->SetActive(true);
    vesp_.NewStatus('Y', 't', L"seval . 6*7");
    ASSERT_TRUE(testing_support::WaitUntil([&] { return !vesp_.Replies.empty(); }));
    EXPECT_EQ(vesp_.Replies, std::vector<std::wstring>{L"s:42"});
    EXPECT_EQ(host_->Poller().Timer().Interval(), host_->Poller().FastInterval);
    vesp_.NewStatus('@');
    ASSERT_TRUE(testing_support::WaitUntil([&] { return Output(L"a.js") == L"64;"; }));
    EXPECT_EQ(host_->Poller().Timer().Interval(), host_->Poller().NormalInterval);
    host_->SetActive(false);
    EXPECT_FALSE(host_->Active());
}

TEST_F(EngineTest, ActivationLoadsOnlyWhenNothingIsLoaded) {
    WriteScript(L"a.js", "function onUpdate(v) {}\n");
    host_ = std::make_unique<TScriptHost>(scripts_.wstring(), vesp_.Publish());
    EXPECT_EQ(ScriptHost, host_.get());
    // The host's request for the multithreaded apartment left this thread single-threaded.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MAINSTA);
    EXPECT_EQ(host_->Manager().Count(), 0);
    host_->SetActive(true);
    EXPECT_TRUE(host_->Active());
    EXPECT_EQ(host_->Manager().Count(), 1);
    TScript* first = &host_->Manager().Items(0);
    host_->SetActive(false);
    EXPECT_FALSE(host_->Active());
    host_->SetActive(true);
    EXPECT_EQ(&host_->Manager().Items(0), first);
    host_.reset();
    EXPECT_EQ(ScriptHost, nullptr);
    EXPECT_TRUE(vesp_.Closed);
}

// With the status component reachable (vespcom.dll beside the tests with a manifest, or registered) the
// host comes up over it; without, its creation fails with the ProgID named and leaves nothing behind.
TEST(ScriptHostCreation, StandsOrFallsWithTheStatusComponent) {
    base::ComInit com(COINIT_APARTMENTTHREADED);
    bool available = false;
    try {
        available = static_cast<bool>(base::CreateObject(kStatusProgID));
    } catch (const base::AutomationError&) {
    }
    if (available) {
        TScriptHost host(L"C:\\no-such-folder\\Scripts");
        EXPECT_EQ(ScriptHost, &host);
        host.SetActive(true);  // a missing folder is no error: no scripts
        EXPECT_EQ(host.Manager().Count(), 0);
        host.SetActive(false);
        return;
    }
    try {
        TScriptHost host(L"C:\\no-such-folder\\Scripts");
        ADD_FAILURE() << "created without a status component";
    } catch (const std::exception& e) {
        const std::wstring message = base::ErrorMessage(e);
        EXPECT_EQ(base::ErrorClassName(e), L"AutomationError");
        const std::wstring suffix = L", ProgID: \"VespCom.Yarv\"";
        ASSERT_GT(message.size(), suffix.size()) << Narrow(message);
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
        EXPECT_EQ(message.find(L"System error"), std::wstring::npos) << "our own text where Wine has none";
    }
    EXPECT_EQ(ScriptHost, nullptr);
    EXPECT_FALSE(FSO);
}
