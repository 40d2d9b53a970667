// The script model in-process: decoding and language of script files, handlers found, output, events and the
// "s" answer of a failing onAssist, against the real script control.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/orbinet/Fakes.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "base/Module.h"
#include "orbinet/clsScript.h"

using namespace testing_support;
using orbinet::clsScript;
using orbinet::ScriptErrorInfo;

namespace {

// Keeps errors raised by script code apart from calls that failed otherwise, so a test can check
// that a failure arrived by one way and not by the other as well.
struct Recorder final : orbinet::ScriptListener {
    std::vector<ScriptErrorInfo> scriptErrors;
    std::vector<orbinet::CallFailure> errors;
    int outputChanges = 0;
    void ScriptError(clsScript&, const ScriptErrorInfo& e) override { scriptErrors.push_back(e); }
    void Error(clsScript&, const orbinet::CallFailure& e) override { errors.push_back(e); }
    void OutputChanged(clsScript&) override { ++outputChanges; }
};

// The file name of the running module without folder and extension: "C:\t\model.exe" would give
// "model". One test pastes it unquoted into JScript, so it has to be a valid identifier there.
std::wstring ProgramObjectName() {
    std::wstring name = std::filesystem::path(base::ModulePath()).stem().wstring();
    return name;
}

// The scripts hold the addresses of status and events. Those are members of the fixture, so they
// outlive scripts that are locals of a test body.
class OrbinetScriptModel : public ::testing::Test {
protected:
    base::ComInit com;
    TempFolder folder{false};
    orbinet_test::FakeStatus status;
    Recorder events;

    // The status component is set before the load because a script's global code already runs
    // during it. The bytes are written as given, which leaves the encoding to the test. A script
    // with a compile error is returned too; its error is found in events.
    std::unique_ptr<clsScript> Load(const std::wstring& name, const std::string& bytes) {
        WriteFileBytes(folder / name, bytes);
        auto script = std::make_unique<clsScript>(&events, ProgramObjectName());
        script->SetStatusComponent(&status);
        script->Load((folder / name).wstring());
        return script;
    }
};

// The UTF-16 case gives its length of 8 because the text contains zero bytes: built from the bare
// literal, the string would end after the first three bytes. The bytes FE FF are not taken as a
// mark, so they come out as two characters of the text.
TEST(OrbinetScriptText, DecodesByMarkOnly) {
    struct Case {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"\xEF\xBB\xBFx=\xC3\xA9", L"x=\u00E9"},                 // UTF-8, mark dropped
        {std::string("\xFF\xFEx\0=\0\xE9\0", 8), L"x=\u00E9"},     // UTF-16 LE, mark dropped
        {"\xFE\xFFx", L"\u00FE\u00FFx"},                           // big-endian mark: ANSI text with the mark
        {"x=\xE9", L"x=\u00E9"},                                   // ANSI (1252)
        {"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(orbinet::DecodeScriptText(c.bytes), c.text) << Narrow(c.text);
}

// Letter case does not matter, and whatever is not a VBScript extension, or has none, counts as
// JScript. The last path shows that an extension on a folder name is not looked at.
TEST(OrbinetScriptText, LanguageFollowsTheExtensionAlone) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\s\\a.VBS", L"VBScript"}, {L"C:\\s\\a.vbscript", L"VBScript"}, {L"C:\\s\\a.VbScript", L"VBScript"},
        {L"C:\\s\\a.js", L"JScript"},   {L"C:\\s\\a.txt", L"JScript"},        {L"C:\\s\\README", L"JScript"},
        {L"C:\\s.vbs\\README", L"JScript"},
    };
    for (const auto& [path, language] : cases) EXPECT_EQ(orbinet::LanguageForPath(path), language) << Narrow(path);
}

TEST_F(OrbinetScriptModel, FindsHandlersByExactName) {
    auto both = Load(L"both.js", "function onUpdate(v) {}\nfunction onAssist(v) { return 1; }\nfunction other() {}");
    EXPECT_TRUE(both->CanUpdate());
    EXPECT_TRUE(both->CanAssist());
    // These functions compile without an error, as the last check confirms, so the capital letter
    // alone keeps them from being taken as handlers.
    auto capital = Load(L"capital.js", "function OnUpdate(v) {}\nfunction OnAssist(v) {}");
    EXPECT_FALSE(capital->CanUpdate());
    EXPECT_FALSE(capital->CanAssist());
    auto vb = Load(L"both.vbs", "Sub onUpdate(v)\nEnd Sub\nFunction onAssist(v)\nonAssist = 2\nEnd Function\n");
    EXPECT_TRUE(vb->CanUpdate());
    EXPECT_TRUE(vb->CanAssist());
    // VBScript returns a value by assigning to the function's own name, so the 2 set in onAssist
    // is what DoAssist hands back.
    EXPECT_EQ(vb->DoAssist().ToInt(), 2);
    EXPECT_EQ(both->Name(), L"both.js");
    EXPECT_EQ(both->Path(), (folder / L"both.js").wstring());
    EXPECT_TRUE(events.scriptErrors.empty());
}

// Globals holding another component's object, arrays and functions; names like the globals' members in
// another letter case (JScript); values kept from one handler call to the next.
TEST_F(OrbinetScriptModel, GlobalsKeepObjectsAndValuesAcrossCalls) {
    // JScript tells file and output from the globals File and Output by letter case, so the script
    // may have its own. On the first call count becomes 1, output grows from one element to two
    // and twice(1) is 2, which gives "mine1:2:2true"; the third call gives 3, 4 and 6. The
    // backslashes are escaped once for C++ and once for JScript.
    auto js = Load(L"keep.js", "var fso = new ActiveXObject('Scripting.FileSystemObject');\n"
                               "var file = 'mine'; var output = [0]; var count = 0;\n"
                               "var twice = function(x) { return 2 * x; };\n"
                               "function onUpdate(v) { count++; output.push(count);\n"
                               "  return file + count + ':' + output.length + ':' + twice(count) + fso.FolderExists('C:\\\\'); }\n");
    // VBScript ignores letter case, so a variable called output would mean the global itself; this
    // script uses only names that do not clash. Its strings have no escapes, so the path is
    // escaped for C++ alone.
    auto vb = Load(L"keep.vbs", "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\ncount = 0\r\n"
                                "Function onUpdate(v)\r\n  count = count + 1\r\n"
                                "  onUpdate = count & fso.FolderExists(\"C:\\\")\r\nEnd Function\r\n");
    // Checked before the first handler call, so that an error in the global code is not mistaken
    // for one in a handler.
    EXPECT_TRUE(events.scriptErrors.empty());
    ASSERT_TRUE(js->CanUpdate());
    ASSERT_TRUE(vb->CanUpdate());
    EXPECT_FALSE(js->CanAssist());
    for (const wchar_t* expected : {L"mine1:2:2true", L"mine2:3:4true", L"mine3:4:6true"})
        EXPECT_EQ(js->DoUpdate().ToString(), expected);
    for (const wchar_t* expected : {L"1True", L"2True"}) EXPECT_EQ(vb->DoUpdate().ToString(), expected);
    EXPECT_TRUE(events.scriptErrors.empty());
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(OrbinetScriptModel, OutputGrowsThroughTheGlobalsUnderBothNames) {
    auto script = Load(L"out.js", "WriteLine('a'); WriteText('b');\n"
                                  "function onUpdate(v) { " + Narrow(ProgramObjectName()) +
                                      ".WriteText('|' + v.NewFilename); }");
    EXPECT_EQ(script->Output(), L"a\r\nb");
    script->DoUpdate();
    EXPECT_EQ(script->Output(), L"a\r\nb|C:\\work\\a.txt");
    EXPECT_EQ(events.outputChanges, 3);
    auto vb = Load(L"out.vbs", "Output = \"x\"\nWriteText Output & \"y\"\n");
    EXPECT_EQ(vb->Output(), L"xxy");
    // JScript reaches the globals in any letter case too.
    auto js = Load(L"case.js", "writeLine('a'); writetext(output.length);\n");
    EXPECT_EQ(js->Output(), L"a\r\n3");
}

TEST_F(OrbinetScriptModel, CompileErrorIsReportedAndTheScriptStays) {
    // A file without an extension is JScript: this text is not.
    auto readme = Load(L"README", "This folder holds the scripts.\r\n");
    // An assertion that ends the test, because the lines below index the first element.
    ASSERT_EQ(events.scriptErrors.size(), 1u);
    EXPECT_NE(events.scriptErrors[0].Number, 0);
    EXPECT_EQ(events.scriptErrors[0].Line, 1);
    EXPECT_FALSE(events.scriptErrors[0].Description.empty());
    EXPECT_FALSE(readme->CanUpdate());
    EXPECT_EQ(readme->Code(), L"This folder holds the scripts.\r\n");
    // Without a handler the call returns an empty value and does not throw, so a script that
    // failed to compile can stay in use.
    EXPECT_TRUE(readme->DoUpdate().type() == VT_EMPTY);
}

TEST_F(OrbinetScriptModel, ScriptErrorInOnAssistAnswersOnceWithItsDescription) {
    // The name nosuch is not defined anywhere, so both functions compile and fail only when they
    // run.
    auto script = Load(L"fail.js", "function onAssist(v) { return nosuch.x; }\nfunction onUpdate(v) { nosuch.y; }");
    EXPECT_EQ(script->DoAssist().type(), VT_EMPTY);
    // The failing onAssist is itself answered, with 's' and the same description the listener got,
    // and the value returned is empty.
    ASSERT_EQ(status.replies.size(), 1u);
    EXPECT_EQ(status.replies[0].first, 's');
    ASSERT_EQ(events.scriptErrors.size(), 1u);
    EXPECT_EQ(status.replies[0].second, events.scriptErrors[0].Description);
    EXPECT_FALSE(status.replies[0].second.empty());

    EXPECT_EQ(script->DoUpdate().type(), VT_EMPTY);
    EXPECT_EQ(status.replies.size(), 1u);  // no answer from onUpdate
    EXPECT_EQ(events.scriptErrors.size(), 2u);
    // An error inside the script is reported as a script error only, not a second time as a failed
    // call.
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(OrbinetScriptModel, FileAndOtherFile) {
    const auto item = folder / L"item.txt";
    WriteFileBytes(item, "x");
    status.file = item.wstring();
    status.other = L"";
    // An empty second path makes OtherFile null. File is read directly and through a variable, as
    // both must yield an object whose Name works.
    auto script = Load(L"files.js",
                       "function onUpdate(v) { WriteText(File.Name + '|' + (OtherFile == null));"
                       " try { var f = File; WriteText('|' + f.Name); } catch (e) { WriteText('|failed'); } }");
    script->DoUpdate();
    // The status changes only after the first script has run, and its output is already written by
    // then. Now File names a path that does not exist, which raises an error the script can catch,
    // while OtherFile names a folder and still gives an object with a Path.
    status.file = (folder / L"missing.txt").wstring();
    status.other = folder.path().wstring();
    auto folders = Load(L"folders.js",
                        "function onUpdate(v) { WriteText(OtherFile.Path + '|');"
                        " try { WriteText(File.Name); } catch (e) { WriteText('failed'); } }");
    folders->DoUpdate();
    EXPECT_EQ(script->Output(), L"item.txt|true|item.txt");
    // Only the end is compared; the folder's path stands before the bar.
    EXPECT_THAT(folders->Output(), ::testing::EndsWith(L"|failed"));
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(OrbinetScriptModel, AlertShowsTheScriptNameAsTitle) {
    auto script = Load(L"alert.js", "function onUpdate(v) { Alert('hello'); }");
    // DoUpdate does not return while the message box is open, so a second thread has to be waiting
    // already to read and close it. If no box appears, the wait gives nothing and seen stays
    // false.
    std::atomic<bool> seen{false};
    std::wstring caption, text;
    std::thread answer([&] {
        if (auto box = WaitForMessageBox(::GetCurrentProcessId())) {
            caption = box->caption;
            text = box->text;
            seen = true;
            AnswerMessageBox(box->window, IDOK);
        }
    });
    script->DoUpdate();
    // The strings are written by the other thread and may be read only after this join.
    answer.join();
    // When the alert fails, the reasons are printed before the assertion below ends the test.
    for (auto& e : events.scriptErrors) ADD_FAILURE() << Narrow(e.Description);
    for (auto& e : events.errors) ADD_FAILURE() << Narrow(e.Description);
    ASSERT_TRUE(seen);
    EXPECT_EQ(caption, L"alert.js");
    EXPECT_EQ(text, L"hello");
}

TEST_F(OrbinetScriptModel, UnreadableFileFailsTheLoad) {
    // Built by hand, because the fixture's Load would first create the file. A file that cannot be
    // read throws, whereas a compile error goes to the listener and leaves the script loaded.
    clsScript script(&events, ProgramObjectName());
    script.SetStatusComponent(&status);
    EXPECT_THROW(script.Load((folder / L"none.js").wstring()), base::WinError);
}

}  // namespace
