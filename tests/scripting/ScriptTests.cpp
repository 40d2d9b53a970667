// Loading scripts: languages, order, libraries, handlers, compile errors, text decoding, and what
// "Script" and "ScriptEnvironment" offer.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"
#include "scripting/L_ScriptingUtils.h"
#include "scripting/L_StringUtils.h"
#include "scripting/U_Script.h"

using namespace std::string_literals;

using namespace scripting;
using namespace scripting_tests;
using testing_support::Narrow;

// GetScriptLanguage goes by the extension alone and ignores its letter case, so B.VBS is VBScript
// and a bare ".js" still counts. An extension that belongs to no script language gives an empty
// string, not an error.
TEST(ScriptingUtils, LanguagesFromTheRegistryAndStringIndex) {
    EXPECT_EQ(GetScriptLanguage(L"C:\\x\\a.js"), L"JScript");
    EXPECT_EQ(GetScriptLanguage(L"B.VBS"), L"VBScript");
    EXPECT_EQ(GetScriptLanguage(L".js"), L"JScript");
    EXPECT_EQ(GetScriptLanguage(L"notes.txt"), L"");
    // The one dot here is in the folder name. Taking everything after the last dot of the whole
    // path would yield "dir\noext", so the file name has to be split off first.
    EXPECT_EQ(GetScriptLanguage(L"C:\\dotted.dir\\noext"), L"");
    const std::vector<std::wstring> words{L"tag", L"Untag", L"eval"};
    // The last argument switches case-sensitive comparison on. "UNTAG" matches "Untag" at index 1
    // without it and gives -1 with it; -1 is also the answer for a word that is not in the list.
    EXPECT_EQ(StringIndex(L"UNTAG", words, false), 1);
    EXPECT_EQ(StringIndex(L"UNTAG", words, true), -1);
    EXPECT_EQ(StringIndex(L"Untag", words, true), 1);
    EXPECT_EQ(StringIndex(L"exec", words, false), -1);
}

TEST(ScriptText, DecodedByItsByteOrderMark) {
    struct Case {
        std::string bytes;
        std::wstring text;
    };
    // The marks are separate literals because a hex escape takes in as many hex digits as follow:
    // "\xFEa" would be read as a single escape. The s suffix keeps the embedded zero bytes, where
    // a plain literal would end at the first one.
    const Case cases[] = {
        {"\xFF\xFE" "a\0\xE9\0"s, L"a\u00E9"},
        {"\xFE\xFF" "\0a\0\xE9"s, L"a\u00E9"},
        {"\xEF\xBB\xBF" "a\xC3\xA9", L"a\u00E9"},
        {"a\xC3\xA9", L"a\u00C3\u00A9"},  // no mark: the ANSI code page (1252)
        {"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeScriptText(c.bytes), c.text);
}

// Two orders are checked here. Scripts are loaded, and logged, in name order without regard to
// case, while the manager lists the libraries before the scripts with handlers. So z_lib.js is
// loaded last and is still item 1.
TEST_F(EngineTest, LoadsScriptFilesInNameOrderWithTheLibrariesLoadedBefore) {
    WriteScript(L"c.vbs", "Sub onUpdate(v)\r\nEnd Sub\r\n");
    // B.js asks for both libraries by their generated names. Its handler sees a_lib, loaded before
    // it, but z_lib stays undefined even though it is loaded by the time the handler runs.
    WriteScript(L"B.js", "function onUpdate(v) { Write(typeof a_lib_JScript + ' ' + typeof z_lib_JScript + ' ' + "
                         "aHelper()); }\n");
    WriteScript(L"a_lib.js", "function aHelper() { return 'from a'; }\n");
    WriteScript(L"z_lib.js", "function zHelper() { return 'from z'; }\n");
    WriteScript(L"notes.txt", "not a script");
    Load();
    TScriptManager& m = host_->Manager();
    ASSERT_EQ(m.Count(), 4);
    // The two files that define a helper function and no handler are the ones counted as
    // libraries.
    EXPECT_EQ(m.Libraries.size(), 2u);
    EXPECT_EQ(m.Items(0).Name, L"a_lib.js");
    EXPECT_EQ(m.Items(1).Name, L"z_lib.js");
    EXPECT_EQ(m.Items(2).Name, L"B.js");
    EXPECT_EQ(m.Items(3).Name, L"c.vbs");
    EXPECT_THROW(m.Items(4), std::out_of_range);
    EXPECT_FALSE(LoggedStarting(L"Loading notes.txt"));
    // Each script gives two lines, the announcement and the result. The ordering of B.js between
    // a_lib.js and c.vbs shows that case is ignored, since a plain character comparison would put
    // the capital first.
    const std::vector<std::wstring> expected{L"Loading a_lib.js...", L"OK", L"Loading B.js...", L"OK",
                                             L"Loading c.vbs...", L"OK", L"Loading z_lib.js...", L"OK"};
    std::vector<std::wstring> texts;
    for (const LogLine& line : log_) texts.push_back(line.Text);
    EXPECT_EQ(texts, expected);
    // Entries 2 and 3 are the pair for B.js: the manager itself is the sender of the announcement,
    // and the result is indented by one step below it.
    EXPECT_EQ(log_[2].Sender, &host_->Manager());
    EXPECT_EQ(log_[3].Indent, 1);

    Publish('@');
    EXPECT_EQ(Output(L"B.js"), L"object undefined from a");
    EXPECT_EQ(Script(L"a_lib.js").Procedures, std::vector<std::wstring>{L"aHelper"});
}

// A library's object name joins the file name without extension and the language, so tools.js and
// tools.vbs can stand side by side as tools_JScript and tools_VBScript.
TEST_F(EngineTest, LibrariesOfBothLanguagesAreNamedAfterFileAndLanguage) {
    WriteScript(L"tools.js", "function jsTwice(x) { return x * 2; }\n");
    WriteScript(L"tools.vbs", "Function VbThrice(x)\r\n  VbThrice = x * 3\r\nEnd Function\r\n");
    // user.js sorts after both tools files, so both are there when it loads. Their functions can
    // also be called without the object name and across languages: jsTwice(2) gives 4 and
    // VbThrice(2) gives 6.
    WriteScript(L"user.js", "function onUpdate(v) { Write(typeof tools_JScript + ',' + typeof tools_VBScript + ',' + "
                            "jsTwice(2) + ',' + VbThrice(2)); }\n");
    Load();
    Publish('@');
    EXPECT_EQ(Output(L"user.js"), L"object,object,4,6");
    EXPECT_EQ(Script(L"tools.vbs").Language(), L"VBScript");
}

// Finding a handler and calling it follow different rules. The search ignores case, but the call
// uses the spelling onUpdate, which VBScript resolves in any case and JScript does not.
TEST_F(EngineTest, HandlersAreFoundInAnyLetterCaseAndCalledAsOnUpdate) {
    WriteScript(L"a.vbs", "Sub ONUPDATE(v)\r\n  Write \"vb\"\r\nEnd Sub\r\n");
    WriteScript(L"b.js", "function OnUpdate(v) { Write('never'); }\n");
    WriteScript(L"c.js", "function onUpdate(v) { Write('js ' + v.SequenceNumber); }\n");
    Load();
    // b.js counts as a script with a handler and not as a library, although the call to it fails
    // later. The classification looks at the names and does not try the call.
    EXPECT_TRUE(Script(L"b.js").HasUpdate());
    EXPECT_FALSE(Script(L"b.js").IsLibrary());
    Publish('@');
    EXPECT_EQ(Output(L"a.vbs"), L"vb");
    EXPECT_EQ(Output(L"b.js"), L"");
    EXPECT_EQ(Output(L"c.js"), L"js 1");  // b.js failing did not stop c.js
    EXPECT_TRUE(LoggedStarting(L"AutomationError: ")) << "JScript tells OnUpdate from onUpdate at call time";
}

TEST_F(EngineTest, ACompileErrorIsLoggedWithLineAndColumnAndTheScriptStaysLoaded) {
    WriteScript(L"bad.js", "function onUpdate(v) {\n}\nvar x = (;\n");
    WriteScript(L"good.js", "function onUpdate(v) {}\n");
    WriteScript(L"thrown.vbs", "Dim a\r\na = 1 / 0\r\n");  // its global code fails as it runs
    Load();
    ASSERT_EQ(host_->Manager().Count(), 3);
    // The user is told of each file that did not load, once, by name with the error's place.
    ASSERT_EQ(loadFailures_.size(), 2u);
    EXPECT_EQ(loadFailures_[0].first, L"bad.js");
    EXPECT_EQ(loadFailures_[0].second.rfind(L"Script bad.js did not load: ", 0), 0u) << testing_support::Narrow(loadFailures_[0].second);
    EXPECT_NE(loadFailures_[0].second.find(L" (line 3, column "), std::wstring::npos);
    EXPECT_EQ(loadFailures_[1].first, L"thrown.vbs");
    EXPECT_NE(loadFailures_[1].second.find(L" (line 2, column "), std::wstring::npos) << testing_support::Narrow(loadFailures_[1].second);
    const LogLine* error = nullptr;
    for (const LogLine& line : log_)
        if (line.Level == 0) error = &line;
    ASSERT_NE(error, nullptr);
    for (const LogLine& line : log_)
        if (line.Level == 0 && line.Sender == &Script(L"bad.js")) error = &line;
    EXPECT_EQ(error->Sender, &Script(L"bad.js"));
    EXPECT_EQ(error->Text.rfind(L"AutomationError -2146827", 0), 0u) << testing_support::Narrow(error->Text);
    EXPECT_NE(error->Text.find(L" on line 3, col "), std::wstring::npos) << testing_support::Narrow(error->Text);
    EXPECT_NE(error->Text.find(L":\r\n\""), std::wstring::npos);
    EXPECT_NE(error->Text.find(L"\" (Microsoft JScript compilation error)"), std::wstring::npos);
    EXPECT_TRUE(Logged(L"OK"));
}

TEST_F(EngineTest, ScriptTextWithAndWithoutByteOrderMarks) {
    // e-acute in each encoding; the script reports the length and code of what it got.
    const std::string js = "function onUpdate(v) { Write(s.length + ':' + s.charCodeAt(1)); }\n";
    // The first statement is written out by hand in UTF-16 little endian because it holds the
    // accented letter as E9 00. The rest of the script is widened by the lambda.
    WriteScript(L"a16.js", std::string("\xFF\xFE", 2) + "v\0a\0r\0 \0s\0=\0'\0x\0\xE9\0'\0;\0\n\0"s +
                               [&] {
                                   std::string wide;
                                   // Adding a zero byte after each character gives valid UTF-16
                                   // only because js is pure ASCII; a letter beyond that would
                                   // need a real conversion.
                                   for (char c : js) wide += std::string{c, '\0'};
                                   return wide;
                               }());
    WriteScript(L"b8.js", "\xEF\xBB\xBFvar s='x\xC3\xA9';\n" + js);
    WriteScript(L"c8.js", "var s='x\xC3\xA9';\n" + js);
    Load();
    Publish('@');
    // The string is x and one accented letter, so the length is 2 and the second character has
    // code 233, which is 0xE9.
    EXPECT_EQ(Output(L"a16.js"), L"2:233");
    EXPECT_EQ(Output(L"b8.js"), L"2:233");
    // Without a mark the bytes C3 A9 become two characters, so the length is 3 and the character
    // at index 1 is 0xC3, or 195.
    EXPECT_EQ(Output(L"c8.js"), L"3:195");  // read in code page 1252: two characters
}

TEST_F(EngineTest, RegisterCommandIsFirstComeAndRegisterKeyTakesAlt) {
    WriteScript(L"a.js", "var got = Script.RegisterCommand('go');\n"
                         "function onAssist(line) { return 'a:' + got; }\n");
    WriteScript(L"b.js", "var got = Script.RegisterCommand('GO');\n"
                         "Script.RegisterKey(65, true); Script.registerkey(65, true); Script.RegisterKey(66, false);\n"
                         "function onAssist(line) { return 'b:' + got; }\n"
                         "function onKeyPress(key, alt) { Write(key + (alt ? 'A' : 'n') + ' '); }\n");
    Load();
    EXPECT_EQ(Script(L"a.js").Commands, std::vector<std::wstring>{L"go"});
    EXPECT_TRUE(Script(L"b.js").Commands.empty());
    // During the global code no handler is known yet, so a key registered twice is listed twice.
    ASSERT_EQ(Script(L"b.js").Keys.size(), 3u);
    EXPECT_EQ(Script(L"b.js").Keys[0].Text, L"Alt-A");
    EXPECT_EQ(Script(L"b.js").Keys[0].Value, 65u + 0x80000000u);
    EXPECT_EQ(Script(L"b.js").Keys[2].Text, L"B");
    EXPECT_EQ(Script(L"b.js").Keys[2].Value, 66u);
    EXPECT_EQ(host_->Manager().FindCommand(L"Go"), &Script(L"a.js"));
    EXPECT_EQ(Command(L"go now"), L"k");  // a text result answers 'k'
    EXPECT_TRUE(Logged(L"a.js: go now () >>> [OleStr] a:true"));
    Publish('~', 65);
    Publish('^', 65);
    Publish('^', 66);
    EXPECT_EQ(Output(L"b.js"), L"65A 66n ");
}

TEST_F(EngineTest, ScriptObjectNameOutputAndWrite) {
    // Renaming changes the name by which the script is found below, while Script.Filename still
    // gives the full path of a.vbs.
    WriteScript(L"a.vbs", "Script.Name = \"Renamed\"\r\nWrite \"x\"\r\nWriteLine \"y\"\r\n"
                          "Sub onUpdate(v)\r\n  Write Script.Filename\r\nEnd Sub\r\n");
    // No nothing.js exists in the folder, yet Import does not end the global code: the statement
    // after it still sets the output.
    WriteScript(L"b.js", "Script.Import('nothing.js'); Script.Output = 'set'; function onUpdate(v) {}\n");
    Load();
    Publish('@');
    // Output from the global code and from the handler collects in one text. Write adds no line
    // end and WriteLine adds one, hence "xy", a line break and then the path.
    EXPECT_EQ(Output(L"Renamed"), L"xy\r\n" + (scripts_ / L"a.vbs").wstring());
    EXPECT_EQ(Output(L"b.js"), L"set");
}

// Errors raised by the host's members must arrive as exceptions that JScript can catch, with the
// host's own message in e.description.
TEST_F(EngineTest, AFailingMemberReachesTheScriptAsAnErrorWithItsMessage) {
    WriteScript(L"a.js", "function onUpdate(v) {\n"
                         "  try { CreateObject('No.Such.Object'); } catch (e) { Write(e.description); }\n"
                         "  try { Script.RegisterKey('not a number', false); } catch (e) { Write('|' + e.description); }\n"
                         "}\n");
    Load();
    Publish('@');
    const std::wstring out = Output(L"a.js");
    // The '|' written by the second catch block directly follows the closing quote, which shows
    // that the ProgID ends the first message.
    EXPECT_NE(out.find(L", ProgID: \"No.Such.Object\"|"), std::wstring::npos) << testing_support::Narrow(out);
    EXPECT_NE(out.find(L"|Type mismatch"), std::wstring::npos) << testing_support::Narrow(out);
    EXPECT_EQ(out.find(L"System error"), std::wstring::npos);
}

// Globals that keep objects of other components, arrays and functions: the script loads, its procedures
// are the callable names only, and every global keeps its value from one handler call to the next.
TEST_F(EngineTest, GlobalsKeepObjectsArraysAndFunctionsAcrossHandlerCalls) {
    // plain has a member named call but is no function, so it must not turn up among the
    // procedures. A test for callability that merely looks for such a member would be fooled by
    // it.
    WriteScript(L"a.js", "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                         "var list = [1]; var plain = {call: 1}; var count = 0;\n"
                         "var twice = function(x) { return 2 * x; };\n"
                         "function helper() { return fso.FolderExists('C:\\\\'); }\n"
                         "function onUpdate(v) { count++; list.push(count);\n"
                         "  Write(count + ':' + list.length + ':' + twice(count) + ':' + helper() + ' '); }\n");
    // In VBScript fso is the member FSO (one name in any case): the script keeps its own under another.
    WriteScript(L"b.vbs", "Set keep = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                          "Dim list(2)\r\ncount = 0\r\n"
                          "Function helper()\r\n  helper = keep.FolderExists(\"C:\\\")\r\nEnd Function\r\n"
                          "Sub onUpdate(v)\r\n  count = count + 1\r\n  list(1) = count\r\n"
                          "  Write count & \":\" & list(1) & \":\" & helper() & \" \"\r\nEnd Sub\r\n");
    Load();
    for (const LogLine& line : log_) EXPECT_NE(line.Level, 0) << testing_support::Narrow(line.Text);
    // twice is listed although it is a variable, because its value is a function. The arrays, the
    // objects and the counter are left out.
    EXPECT_EQ(Script(L"a.js").Procedures, (std::vector<std::wstring>{L"twice", L"helper", L"onUpdate"}));
    EXPECT_EQ(Script(L"b.vbs").Procedures, (std::vector<std::wstring>{L"helper", L"onUpdate"}));
    for (int i = 0; i < 3; ++i) Publish('@');
    // list starts with one element and grows by one per call, so the second call writes count 2,
    // length 3, twice(2) = 4 and then helper's result.
    EXPECT_EQ(Output(L"a.js"), L"1:2:2:true 2:3:4:true 3:4:6:true ");
    EXPECT_EQ(Output(L"b.vbs"), L"1:1:True 2:2:True 3:3:True ");
}

// Members are reached in any letter case in both languages. A JScript global named like a global
// member in another letter case is the script's own from its first assignment on, while the member
// keeps its own name; in VBScript, which ignores case, such a name is the member itself.
TEST_F(EngineTest, MembersInAnyCaseAndScriptGlobalsInAnotherCaseAreTheScriptsOwn) {
    WriteScript(L"a.js", "var file = 'mine'; var fso = 1; var write = 2;\n"
                         "writeLine('w'); Script.registerCommand('c'); Script.registerKey(65, false);\n"
                         "var kinds = typeof alert + typeof Script.Import + typeof Script.import;\n"
                         "var register = Script.registerKey; register(66, true);\n"
                         "function onUpdate(v) { Write(file + fso + write + typeof FSO + ' ' + File.Name + ' ' +\n"
                         "  Script.name + ' ' + script_name() + ' ' + kinds);\n"
                         "  Script.output = ' own'; Write(Script.output); }\n"
                         "function script_name() { return Script.NAME; }\n");
    WriteScript(L"b.vbs", "Sub onUpdate(v)\r\n  write fso.folderexists(\"C:\\\") & script.NAME & file.name\r\nEnd Sub\r\n");
    Load();
    EXPECT_FALSE(LoggedStarting(L"AutomationError"));
    EXPECT_EQ(Script(L"a.js").Commands, std::vector<std::wstring>{L"c"});
    ASSERT_EQ(Script(L"a.js").Keys.size(), 2u) << "a method read as a value is called when it is called";
    EXPECT_EQ(Script(L"a.js").Keys[1].Text, L"Alt-B");
    EXPECT_EQ(Output(L"a.js"), L"w\r\n") << "the script's globals and a method read ran nothing";
    vesp_.Live.NewFilename = (scripts_ / L"a.js").wstring();
    Publish('@');
    // Assigned in another case, Script.output is the script's own value; Output is untouched.
    EXPECT_EQ(Output(L"a.js"), L"w\r\nmine12object a.js a.js a.js objectobjectobject own");
    EXPECT_EQ(Output(L"b.vbs"), L"Trueb.vbsa.js");
}

// Listing a script's procedures runs none of them: a VBScript procedure without arguments, which a
// read of its value would run, stays unrun until it is called.
TEST_F(EngineTest, ListingProceduresRunsNone) {
    WriteScript(L"a.vbs", "Sub noArgs()\r\n  Script.Output = Script.Output & \"sub ran \"\r\nEnd Sub\r\n"
                          "Function value()\r\n  Script.Output = Script.Output & \"function ran \"\r\n  value = 1\r\nEnd Function\r\n"
                          "Sub onUpdate(v)\r\n  noArgs\r\nEnd Sub\r\n");
    WriteScript(L"b.js", "function noArgs() { Script.Output += 'js ran '; }\nfunction onUpdate(v) { noArgs(); }\n");
    Load();
    EXPECT_EQ(Script(L"a.vbs").Procedures, (std::vector<std::wstring>{L"noArgs", L"value", L"onUpdate"}));
    EXPECT_EQ(Script(L"b.js").Procedures, (std::vector<std::wstring>{L"noArgs", L"onUpdate"}));
    EXPECT_EQ(Output(L"a.vbs"), L"");
    EXPECT_EQ(Output(L"b.js"), L"");
    Publish('@');
    EXPECT_EQ(Output(L"a.vbs"), L"sub ran ");
    EXPECT_EQ(Output(L"b.js"), L"js ran ");
}

// An error thrown in a library that a script's handler called keeps its text in the answer and the
// log, as the engine reports no text of its own for it.
TEST_F(EngineTest, AnErrorThrownInALibraryKeepsItsText) {
    WriteScript(L"json.js", "function parse(text) {\n  if (text.length > 0)\n    throw new SyntaxError('JSON.parse');\n"
                            "  return 1;\n}\n"
                            "function fail() { var e = new Error(); e.number = 0x80004001; throw e; }\n");
    WriteScript(L"user.js", "Script.RegisterCommand('json'); Script.RegisterCommand('bare');\n"
                            "function onAssist(line) { return line == 'bare' ? fail() : parse(line); }\n");
    Load();
    struct Case {
        const wchar_t* line;
        const wchar_t* text;  // the error's message, or with none the system's text for its number
    };
    for (const Case& c : {Case{L"json x", L"JSON.parse"}, Case{L"bare", L"Not implemented"}}) {
        const std::wstring reply = Command(c.line);
        EXPECT_EQ(reply.rfind(L"e:", 0), 0u) << Narrow(reply);
        EXPECT_NE(reply.find(c.text), std::wstring::npos) << Narrow(reply);
        EXPECT_TRUE(std::any_of(log_.begin(), log_.end(), [&](const LogLine& l) {
            return l.Text.find(c.text) != std::wstring::npos;
        })) << Narrow(c.line);
    }
}
