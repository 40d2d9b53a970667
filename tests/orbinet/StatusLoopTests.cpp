// The status loop in-process with a recorded status and window: start-up texts, script loading, "eval",
// the handler fan-out with its replies, the fast period and pause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/orbinet/Fakes.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "base/Handles.h"
#include "base/MessageWindow.h"
#include "orbinet/StatusLoop.h"

using namespace testing_support;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each test writes its script files first, because Start is what loads them, then drives the loop
// by hand: Send publishes a status and runs one tick. Results are read from the recorded view,
// from the replies kept by the fake status and from each script's Output.
class OrbinetLoop : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: members go in reverse order, so the loop and
    // its scripts are gone before COM is released.
    base::ComInit com;
    TempFolder program{false};
    orbinet_test::FakeView view;
    // Null until Start, so Send must not be called earlier.
    orbinet_test::FakeStatus* status = nullptr;  // owned by the loop once started
    std::unique_ptr<orbinet::StatusLoop> loop;

    // The folder is made here and not in the fixture, so a test that calls this for no file starts
    // with no Scripts folder at all.
    void Script(const std::wstring& name, const std::string& text) {
        std::filesystem::create_directories(program / L"Scripts");
        WriteFileBytes(program / L"Scripts" / name, text);
    }
    void Start(long logCode = 0) {
        auto component = std::make_unique<orbinet_test::FakeStatus>();
        component->logCode = logCode;
        // Taken before the factory moves the component out; afterwards the local pointer is null.
        status = component.get();
        // The factory holds a reference to the local component and moves it out, so it can deliver
        // a status just once and has to be called before this function returns.
        loop = std::make_unique<orbinet::StatusLoop>(
            view, [&component] { return std::move(component); }, program.path().wstring(), L"Orbinet");
        loop->Start();
    }
    // Publishes a status and runs one tick; the replies of that tick.
    std::vector<std::pair<char, std::wstring>> Send(short command, const std::wstring& assist = L"") {
        // Replies pile up in the fake, so the old ones are dropped first; otherwise a test
        // counting replies would also count those of earlier ticks.
        status->replies.clear();
        status->Publish(command, assist);
        loop->Tick();
        return status->replies;
    }
    std::vector<std::wstring> LogSince(size_t from) const {
        // Expects a log size noted before the action under test. If nothing was logged since, both
        // iterators are equal and the result is empty.
        return {view.log.begin() + static_cast<std::ptrdiff_t>(from), view.log.end()};
    }
};

TEST_F(OrbinetLoop, StartWithoutHostThenHostAppears) {
    Start(-3);
    const std::wstring scripts = program.path().wstring() + L"\\Scripts\\";
    EXPECT_THAT(view.log, ElementsAre(L"Initializing VespCOM...", L"Reading vesp.dat...", L"\tQuandrel not running!",
                                      L"\tThe scripts folder \"" + scripts + L"\" does not exist; its scripts are loaded when it is made.",
                                      L"Loading scripts from \"" + scripts + L"\"...", L"\tNo scripts found."));
    EXPECT_FALSE(view.pauseEnabled);
    EXPECT_TRUE(view.onTop);
    EXPECT_THAT(view.entries, ElementsAre(std::pair<std::wstring, int>(L"(no scripts found)", -1)));
    const size_t before = view.log.size();
    loop->Tick();  // same code again: nothing logged
    EXPECT_EQ(view.log.size(), before);
    status->logCode = 0;
    loop->Tick();
    EXPECT_THAT(LogSince(before), ElementsAre(L"Reading vesp.dat...", L"\tOK"));
    EXPECT_TRUE(view.pauseEnabled);
}

TEST_F(OrbinetLoop, StatusTexts) {
    const std::pair<long, const wchar_t*> cases[] = {{-8, L"\tUnable to load PSAPI libraries..."},
                                                     {-2, L"\tQuandrel not found!"},
                                                     {-1, L"\tNo vesp.dat found!"},
                                                     {7, L"\t"}};
    // Starting from -3 makes every case below a change of code; a repeated code would log nothing.
    // The unlisted code 7 leaves just the tab, without a text.
    Start(-3);
    for (const auto& [code, text] : cases) {
        status->logCode = code;
        loop->Tick();
        EXPECT_EQ(view.log.back(), text);
    }
}

TEST_F(OrbinetLoop, TheStatusCurrentAtStartRunsNoHandler) {
    Script(L"a.js", "function onUpdate(v) { WriteText('u'); }");
    Start();
    // The status already present at the start counts as seen, so this tick leaves the output
    // empty. Handlers run from the first change on.
    loop->Tick();
    EXPECT_EQ(loop->Script(0)->Output(), L"");
    Send('@');
    EXPECT_EQ(loop->Script(0)->Output(), L"u");
    // A new window with the same sequence number is a new status too.
    status->window = 0x999;
    loop->Tick();
    EXPECT_EQ(loop->Script(0)->Output(), L"uu");
    // Neither the window nor the sequence number has changed since the last tick, so the handler
    // does not run a third time.
    loop->Tick();
    EXPECT_EQ(loop->Script(0)->Output(), L"uu");
}

TEST_F(OrbinetLoop, EvalAnswersItself) {
    Script(L"a.js", "function onAssist(v) { WriteText('[' + v.NewFilename + ']'); return 'x'; }");
    Start();
    // The reply tells whether the value differs from empty: 2 and "ab" give 'T', False and '' give
    // 'U'. In the last case "=" compares, as it stands in a VBScript expression, and the 'T' shows
    // that evaluated code can reach the current status under the name vesp.
    struct Case {
        std::wstring command;
        char reply;
        std::wstring log;  // the line logged; empty: none expected from eval
    } cases[] = {
        {L"eval JScript 1+1", 'T', L"eval JScript 1+1 (C:\\work\\a.txt) >> [Long] 2"},
        {L"eval VBScript 1=2", 'U', L"eval VBScript 1=2 (C:\\work\\a.txt) >> [Boolean] False"},
        {L"eval JScript 'a'+'b'", 'T', L"eval JScript 'a'+'b' (C:\\work\\a.txt) >> [String] ab"},
        {L"eval JScript ''", 'U', L"eval JScript '' (C:\\work\\a.txt) >> [String] "},
        {L"eval VBScript vesp.NewFilename = \"C:\\work\\a.txt\"", 'T', L""},
    };
    for (const auto& c : cases) {
        const size_t before = view.log.size();
        const auto replies = Send('Y', c.command);
        // An assertion, not an expectation, because the next line indexes the first reply.
        ASSERT_EQ(replies.size(), 1u) << Narrow(c.command);
        EXPECT_EQ(replies[0].first, c.reply) << Narrow(c.command);
        if (!c.log.empty()) EXPECT_THAT(LogSince(before), ElementsAre(c.log));
    }
    EXPECT_EQ(loop->Script(0)->Output(), L"");  // answered: the scripts never saw it
}

TEST_F(OrbinetLoop, EvalWithoutValueOrNotMatchingGoesToTheScripts) {
    Script(L"a.js", "function onAssist(v) { return 7; }");
    Start();
    // The first two match the pattern but yield undefined and null, which count as no answer. The
    // other three do not match: one starts with another word, and two have no second space to end
    // the language. All five therefore reach onAssist, whose 7 gives 'T'.
    for (const wchar_t* command : {L"eval JScript undefined", L"eval JScript null", L"evaluate JScript 1",
                                   L"eval 1+1", L"eval JScript"}) {
        const size_t before = view.log.size();
        const auto replies = Send('Y', command);
        ASSERT_EQ(replies.size(), 1u) << Narrow(command);
        EXPECT_EQ(replies[0].first, 'T') << Narrow(command);
        // Handler lines start with the script's name and have no space before the parenthesis,
        // unlike the lines logged for an evaluated command.
        EXPECT_EQ(view.log.back(), L"a.js: " + std::wstring(command) + L"(C:\\work\\a.txt) >> [Long] 7");
        (void)before;
    }
}

TEST_F(OrbinetLoop, EvalScriptErrorAnswersWithThePositionInTheWholeCommand) {
    Script(L"a.js", "function onAssist(v) { return true; }");
    Start();
    const auto replies = Send('Y', L"eval JScript 1+");
    ASSERT_EQ(view.scriptErrors.size(), 1u);
    const auto& error = view.scriptErrors[0];
    ASSERT_GT(error.Column, 0);
    ASSERT_EQ(replies.size(), 2u);  // the error text, then the scripts' answer
    EXPECT_EQ(replies[0].first, 's');
    // The engine counts columns within the code alone. "eval JScript " takes 13 characters, so an
    // error at column 2 of "1+" is reported as position 15 of the command.
    EXPECT_EQ(replies[0].second, error.Description + L" (at position " + std::to_wstring(13 + error.Column) + L")");
    // A failed evaluation is not an answer, so the scripts are asked as well, and the handler's
    // true gives the second reply.
    EXPECT_EQ(replies[1].first, 'T');
}

TEST_F(OrbinetLoop, FirstNonEmptyHandlerResultAnswers) {
    // Null is the empty result here, and 0 is not: a handler returning 0 has answered, with 'U',
    // and ends the search.
    Script(L"empty.js", "function onAssist(v) { WriteText('e'); return null; }");
    Script(L"false.js", "function onAssist(v) { WriteText('f'); return 0; }");
    Script(L"true.js", "function onAssist(v) { WriteText('t'); return 'True'; }");
    Start();
    ASSERT_EQ(loop->ScriptCount(), 3u);
    const auto replies = Send('Y', L"tag");
    // In listing order: every script up to the first non-empty result is asked, none after it.
    ASSERT_EQ(replies.size(), 1u);
    bool answered = false;
    // The order is read back from the loop, so the test does not depend on how the folder is
    // listed. With the order empty, false, true the outputs are "e", "f" and "", and the reply is
    // 'U'.
    for (size_t i = 0; i < 3; ++i) {
        const orbinet::clsScript& script = *loop->Script(static_cast<int>(i));
        if (answered) {
            EXPECT_EQ(script.Output(), L"") << Narrow(script.Name());
        } else {
            EXPECT_NE(script.Output(), L"") << Narrow(script.Name());
            if (script.Name() != L"empty.js") {
                answered = true;
                EXPECT_EQ(replies[0].first, script.Name() == L"true.js" ? 'T' : 'U');
            }
        }
    }
    // Fails if no script with a result was reached, in which case the checks above would have
    // passed without comparing the reply.
    EXPECT_TRUE(answered);
}

TEST_F(OrbinetLoop, TruthValuesOfHandlerResults) {
    struct Case {
        const char* value;
        char reply;
    } cases[] = {{"'False'", 'U'}, {"'0'", 'U'}, {"'12'", 'T'}, {"2.5", 'T'}, {"false", 'U'},
                 {"'words'", 'T'}, {"new Object()", 'T'}};
    // The handler evaluates a global variable that the test sets before each request, so one
    // loaded script can return every value in the table.
    Script(L"a.js", "var answer; function onAssist(v) { return eval(answer); }");
    Start();
    for (const auto& c : cases) {
        base::Variant ignored;
        const size_t errorsBefore = view.log.size();
        // The value is wrapped in a second pair of quotes: 'False' becomes answer = "'False'",
        // which the handler's eval turns into the string False. Without the wrapping 2.5 would
        // arrive as a number before eval.
        loop->Script(0)->Host()->ExecuteStatement(
            base::Bstr(L"answer = \"" + Widen(c.value) + L"\"").get());
        const auto replies = Send('Y', L"ask");
        ASSERT_EQ(replies.size(), 1u) << c.value;
        EXPECT_EQ(replies[0].first, c.reply) << c.value;
        const bool reported = std::any_of(view.log.begin() + static_cast<std::ptrdiff_t>(errorsBefore), view.log.end(),
                                          [](const std::wstring& l) { return l.starts_with(L"Error "); });
        // Strings such as '0' and '12' convert to a truth value without a report. 'words' and an
        // object do not, so an error is logged and the reply is still 'T'.
        EXPECT_EQ(reported, std::string(c.value) == "'words'" || std::string(c.value) == "new Object()") << c.value;
    }
}

TEST_F(OrbinetLoop, AssistKeyRunsUpdateHandlersAtTheFastPeriod) {
    Script(L"a.js", "function onAssist(v) { WriteText('A'); return 1; }\nfunction onUpdate(v) { WriteText('U'); }");
    Start();
    // With 'y' the assist text is not evaluated, although it would match the pattern: there is no
    // reply and onUpdate runs, but the fast period is set as for 'Y'.
    EXPECT_TRUE(Send('y', L"eval JScript 1").empty());
    EXPECT_EQ(view.period, orbinet::kAssistTickPeriod);
    EXPECT_EQ(loop->Script(0)->Output(), L"U");
    Send('@');
    EXPECT_EQ(view.period, orbinet::kTickPeriod);
    EXPECT_EQ(loop->Script(0)->Output(), L"UU");
    // 'Y' runs onAssist in place of onUpdate, so the output grows by a single "A".
    Send('Y', L"x");
    EXPECT_EQ(view.period, orbinet::kAssistTickPeriod);
    EXPECT_EQ(loop->Script(0)->Output(), L"UUA");
}

TEST_F(OrbinetLoop, ScriptsLoadInListingOrderAndErrorsOfTheRunningScriptAreShown) {
    Script(L"README", "Put your scripts here.");
    Script(L"good.js", "function onUpdate(v) { WriteLine('ok'); }");
    Script(L"bad.vbs", "Sub onUpdate(v)\n  Err.Raise 5\nEnd Sub\n");
    Start();
    ASSERT_EQ(view.entries.size(), 3u);
    // A script that fails to compile keeps its entry and its number, so the entry numbers stay
    // usable as indexes into the loop's scripts.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(view.entries[i].second, static_cast<int>(i));
    ASSERT_EQ(view.scriptErrors.size(), 1u);  // README does not compile
    EXPECT_THAT(view.log, ::testing::Contains(L"\tLoading README"));
    EXPECT_FALSE(view.consoleEnabled);
    Send('@');
    // An error raised inside a handler is reported like a compile error, which brings the count
    // from one to two.
    EXPECT_EQ(view.scriptErrors.size(), 2u);  // bad.vbs in onUpdate
    EXPECT_THAT(view.console, ::testing::AnyOf(L"", L"ok\r\n"));
}

TEST_F(OrbinetLoop, FailuresAreLoggedAndTheWorkGoesOn) {
    Script(L"locked.js", "function onAssist(v) { return 1; }");
    Script(L"open.js", "function onAssist(v) { return 1; }");
    // A file nobody else may open: its load fails, is logged, and the next file still loads.
    base::UniqueFile lock(::CreateFileW((program / L"Scripts" / L"locked.js").c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    Start();
    lock.reset();
    ASSERT_EQ(view.entries.size(), 2u);
    EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(),
                            [](const std::wstring& l) { return l.starts_with(L"Error ") && l.find(L"locked.js)") != std::wstring::npos; }),
              1);
    const auto open = std::find_if(view.entries.begin(), view.entries.end(),
                                   [](const auto& e) { return e.first == L"open.js"; });
    ASSERT_NE(open, view.entries.end());
    EXPECT_TRUE(loop->Script(open->second)->CanAssist());

    // A language no engine knows is answered as an error naming it, as any failed eval is, and the
    // scripts still get the command; both are logged once.
    const size_t before = view.log.size();
    const auto replies = Send('Y', L"eval Klingon 1");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], (std::pair<char, std::wstring>('s', L"Unknown script language \"Klingon\"")));
    EXPECT_EQ(replies[1].first, 'T');
    EXPECT_THAT(LogSince(before),
                ElementsAre(L"eval Klingon 1(C:\\work\\a.txt) >> Error: Unknown script language \"Klingon\"",
                            L"open.js: eval Klingon 1(C:\\work\\a.txt) >> [Long] 1"));
    loop->Tick();
    EXPECT_EQ(view.log.size(), before + 2);
}

// F5 while a script's box is up (the box's loop lets the key in): the scripts load again once the
// tick has returned, not under the handler that opened the box.
TEST_F(OrbinetLoop, ALoadAskedForUnderAScriptsBoxWaitsForTheTick) {
    Script(L"box.js", "function onAssist(v) { Alert('asked'); return 1; }");
    Start();
    constexpr UINT kAsk = WM_APP + 7;
    std::atomic<bool> asked{false};
    size_t loggedDuringBox = 0;
    base::MessageWindow user(kAsk, [&](WPARAM, LPARAM) -> LRESULT {
        const size_t before = view.log.size();
        loop->LoadScripts();
        loggedDuringBox = view.log.size() - before;
        asked = true;
        return 0;
    });
    const HWND userWindow = user.hwnd();
    std::thread answerer([&] {
        const auto box = WaitForMessageBox(::GetCurrentProcessId());
        if (!box) return;
        ::PostMessageW(userWindow, kAsk, 0, 0);
        WaitUntil([&] { return asked.load(); });
        AnswerMessageBox(box->window, IDOK);
    });
    const size_t before = view.log.size();
    const auto replies = Send('Y', L"box");
    answerer.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(loggedDuringBox, 0u) << "the scripts loaded again under the box";
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].first, 'T');
    const auto lines = LogSince(before);
    const auto answered = std::find_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.starts_with(L"box.js: box("); });
    const auto loaded = std::find_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.starts_with(L"Loading scripts from"); });
    ASSERT_NE(answered, lines.end());
    ASSERT_NE(loaded, lines.end()) << "the load never ran";
    EXPECT_LT(answered, loaded);
    ASSERT_EQ(loop->ScriptCount(), 1u);
    EXPECT_TRUE(loop->Script(0)->CanAssist());
}

// Values that cannot be compared with empty (objects, arrays, a JScript date, which is an object) are
// reported and count as true, as handler results without a truth value do.
TEST_F(OrbinetLoop, EvalOfAnObjectAnswersTrue) {
    Script(L"a.js", "function onAssist(v) { WriteText('seen'); return 1; }");
    Start();
    for (const wchar_t* command : {L"eval JScript new Date()", L"eval JScript new Object()", L"eval VBScript Array(1)"}) {
        SCOPED_TRACE(Narrow(command));
        const size_t before = view.log.size();
        const auto replies = Send('Y', command);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].first, 'T');
        const auto log = LogSince(before);
        // The failed comparison is logged first, then the value with its type, so two lines are
        // expected where a plain value gives one.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_THAT(log[0], HasSubstr(L"Type mismatch"));
        EXPECT_TRUE(log[1].starts_with(std::wstring(command) + L" (C:\\work\\a.txt) >> [")) << Narrow(log[1]);
    }
    // The handler's 1 would also have given 'T', so only the empty output proves that the
    // evaluation itself answered.
    EXPECT_EQ(loop->Script(0)->Output(), L"");
}

TEST_F(OrbinetLoop, PauseKeepsTheLastStatusSoAChangeIsHandledAfterResume) {
    Script(L"a.js", "function onUpdate(v) { WriteText('u'); }");
    Start();
    loop->PauseResume();
    EXPECT_FALSE(view.tickEnabled);
    EXPECT_EQ(view.pauseCaption, L"&Resume");
    // Published while paused, so no tick sees it yet. The loop still compares with the status from
    // before the pause, and the first tick after resuming finds a change.
    status->Publish('@');
    loop->PauseResume();
    EXPECT_TRUE(view.tickEnabled);
    EXPECT_EQ(view.pauseCaption, L"&Pause");
    loop->Tick();
    EXPECT_EQ(loop->Script(0)->Output(), L"u");
    // End closes the status component but does not destroy it, so the pointer can still be read on
    // the next line.
    loop->End();
    EXPECT_TRUE(status->closed);
}

TEST(OrbinetLoopValues, TypeNamesAndTexts) {
    base::ComInit com;
    struct Case {
        base::Variant value;
        const wchar_t* type;
        const wchar_t* text;
    };
    // Set by hand through the raw VARIANT. None of the types built this way owns memory, so
    // nothing has to be allocated or freed for them.
    base::Variant nullValue;
    nullValue.get()->vt = VT_NULL;
    base::Variant dbl;
    dbl.get()->vt = VT_R8;
    dbl.get()->dblVal = 2.5;
    base::Variant i2;
    i2.get()->vt = VT_I2;
    i2.get()->iVal = -3;
    // Empty and Null have the same text and differ only in the type name. The 16-bit value is
    // named Integer and the 32-bit one Long, as in Visual Basic.
    const Case cases[] = {
        {base::Variant(), L"Empty", L""},
        {nullValue, L"Null", L""},
        {base::Variant::FromInt(2), L"Long", L"2"},
        {i2, L"Integer", L"-3"},
        {dbl, L"Double", L"2.5"},
        {base::Variant::FromBool(true), L"Boolean", L"True"},
        {base::Variant::FromString(L"ab"), L"String", L"ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orbinet::TypeName(*c.value.get()), c.type);
        EXPECT_EQ(orbinet::ValueText(*c.value.get()), c.text) << Narrow(c.type);
    }
}

TEST(OrbinetLoopValues, EvalPattern) {
    // A match needs "eval " in lower case at the very start, a language of at least one character
    // and a space after it. The code may be empty, as in "eval JScript ".
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"eval JScript 1+1", true}, {L"eval VBScript 1=2", true}, {L"eval J 1", true},
        {L"eval JScript ", true},    {L"evaluate JScript 1", false}, {L"eval 1+1", false},
        {L"eval JScript", false},    {L"Eval JScript 1", false},   {L" eval JScript 1", false},
    };
    for (const auto& [command, matches] : cases) EXPECT_EQ(orbinet::MatchesEvalPattern(command), matches) << Narrow(command);
    // The split: the language up to the first space after position 6, the code after it.
    const auto parts = orbinet::SplitEvalCommand(L"eval VB Script  x y");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->Language, L"VB");
    EXPECT_EQ(parts->Code, L"Script  x y");
    // Positions count from 1: "eval " fills 1 to 5, "VB" is at 6 and 7, and the space at 8. The
    // code starts at 9 and keeps its double space.
    EXPECT_EQ(parts->SpacePosition, 8u);
    EXPECT_FALSE(orbinet::SplitEvalCommand(L"eval JScript"));
    // Commands as long as a record allows.
    const std::wstring language(32700, L'J');
    const std::wstring longCommand = L"eval " + language + L" " + language;  // the parts are views into it
    const auto longParts = orbinet::SplitEvalCommand(longCommand);
    ASSERT_TRUE(longParts);
    EXPECT_EQ(longParts->Language, language);
    EXPECT_EQ(longParts->Code, language);
    // Without a second space there is no language to cut off, and even a search through 32700
    // characters must end with no result.
    EXPECT_FALSE(orbinet::SplitEvalCommand(L"eval " + language));
}

}  // namespace
