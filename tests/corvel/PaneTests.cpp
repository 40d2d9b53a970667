// The panes of the main window driven directly, each on a plain test window without the form:
// what each shows, what it changes and when it catches up with what the engine reported.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Window.h"
#include "corvel/LogLines.h"
#include "corvel/LogPane.h"
#include "corvel/StatusPane.h"
#include "tests/corvel/FakeEngine.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace corvel;
using corvel_tests::TFakeEngine;
using ::testing::ElementsAre;
using ::testing::Pair;

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

std::wstring ItemText(HWND list, int item, int column = 0) {
    wchar_t text[1024] = L"";
    ListView_GetItemText(list, item, column, text, 1024);
    return text;
}

Rows GridRows(HWND list) {
    Rows rows;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) rows.emplace_back(ItemText(list, i, 0), ItemText(list, i, 1));
    return rows;
}

std::vector<std::wstring> BoxLines(HWND box) {
    std::vector<std::wstring> lines;
    const auto count = ::SendMessageW(box, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring line(static_cast<size_t>(::SendMessageW(box, LB_GETTEXTLEN, i, 0)), L'\0');
        ::SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(line);
    }
    return lines;
}

// A plain top-level window to put one pane on.
class CorvelPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        window_.Create(L"CorvelPaneTest", L"pane", WS_OVERLAPPEDWINDOW, 0, nullptr, nullptr, 0, 0, 600, 400);
    }
    HWND parent() const { return window_.hwnd(); }

    base::Owned<base::Window> window_;
};

// ---------------------------------------------------------------- log

TEST(CorvelLogBatch, SkipsWhatTheListWouldDropAtOnceAndMeasuresTheLongestOfTheRest) {
    const struct {
        std::vector<size_t> lengths;
        size_t skip, longest;
    } cases[] = {
        {{3}, 0, 0},
        {{3, 7, 2}, 0, 1},
        {{5, 5, 4}, 0, 0},  // the first of equals
        {{1, 2, 9}, 0, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> lines;
        for (size_t n : c.lengths) lines.emplace_back(n, L'x');
        const TLogBatch batch = PlanLogBatch(lines);
        EXPECT_EQ(batch.Skip, c.skip);
        EXPECT_EQ(batch.Longest, c.longest);
    }
    // More lines than the list keeps: the first go before they are added, and a long one among them
    // is not what the scroll width is measured on.
    std::vector<std::wstring> many(static_cast<size_t>(kMaxLogLines) + 2, L"y");
    many[1] = std::wstring(80, L'L');
    many[5] = L"yyy";
    const TLogBatch batch = PlanLogBatch(many);
    EXPECT_EQ(batch.Skip, 2u);
    EXPECT_EQ(batch.Longest, 5u);
}

TEST_F(CorvelPaneTest, LogLinesWaitForTheCatchUpThenComeIndentedWithTheLastSelected) {
    TLogPane log(parent(), 1);
    log.Add(L"Loading a.js...", 0);
    log.Add(L"OK\r\nsecond", 1);
    EXPECT_TRUE(log.Pending());
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCOUNT, 0, 0), 0) << "nothing drawn inside the tick";
    log.CatchUp();
    EXPECT_FALSE(log.Pending());
    EXPECT_THAT(BoxLines(log.hwnd()), ElementsAre(L"Loading a.js...", L"  OK", L"  second"));
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCURSEL, 0, 0), 2);

    // The scroll width follows the longest line, and only grows.
    log.Add(std::wstring(150, L'W'), 0);
    log.CatchUp();
    const auto wide = ::SendMessageW(log.hwnd(), LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GT(wide, 150 * 5);
    log.Add(L"short", 0);
    log.CatchUp();
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETHORIZONTALEXTENT, 0, 0), wide);
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCURSEL, 0, 0), 4);
    // A catch-up with nothing waiting changes nothing.
    ::SendMessageW(log.hwnd(), LB_SETCURSEL, 0, 0);
    log.CatchUp();
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCURSEL, 0, 0), 0);
}

// ---------------------------------------------------------------- status

TEST(CorvelStatusUpdate, SetsOnlyTheChangedValuesOfTheSameRowsElseRebuilds) {
    const Rows shown{{L"hWnd", L"00AB"}, {L"Sequence #", L"7"}, {L"Filename", L"C:\\work"}};
    const struct {
        const char* name;
        Rows rows;
        size_t listed;
        bool rebuild;
        std::vector<size_t> changed;
        bool fit;
    } cases[] = {
        {"same", shown, 3, false, {}, false},
        {"one value", {{L"hWnd", L"00AB"}, {L"Sequence #", L"8"}, {L"Filename", L"C:\\work"}}, 3, false, {1}, false},
        {"longest grows", {{L"hWnd", L"00AB"}, {L"Sequence #", L"8"}, {L"Filename", L"C:\\work\\a"}}, 3, false, {1, 2}, true},
        {"longest shrinks", {{L"hWnd", L"00AB"}, {L"Sequence #", L"7"}, {L"Filename", L"C:"}}, 3, false, {2}, true},
        {"other rows", {{L"hWnd", L"00AB"}}, 3, true, {}, false},
        {"list emptied", shown, 0, true, {}, false},
    };
    for (const auto& c : cases) {
        const TStatusUpdate update = PlanStatusUpdate(shown, c.listed, c.rows);
        EXPECT_EQ(update.Rebuild, c.rebuild) << c.name;
        EXPECT_EQ(update.Changed, c.changed) << c.name;
        EXPECT_EQ(update.FitValues, c.fit) << c.name;
    }
    EXPECT_TRUE(PlanStatusUpdate({}, 0, shown).Rebuild) << "the first status";
}

TEST_F(CorvelPaneTest, StatusShowsTheReportedStatusAtTheCatchUpAndTurnsGreyWhilePaused) {
    TStatusPane status(parent(), 1);
    TFakeEngine engine(L"C:\\Scripts\\");
    engine.Status.QuandHWND = 0x1F;
    engine.Status.SequenceNumber = 3;
    engine.Status.QuandCommand = '@';
    engine.Status.NewFilename = L"C:\\work\\a.txt";
    status.Show(engine.ReadStatus());
    EXPECT_THAT(GridRows(status.hwnd()),
                ElementsAre(Pair(L"hWnd", L"001F"), Pair(L"Sequence #", L"3"), Pair(L"Command", L"@"),
                            Pair(L"Char", L""), Pair(L"Screen", L""), Pair(L"Page", L""), Pair(L"Stats screen", L""),
                            Pair(L"Filename", L"C:\\work\\a.txt"), Pair(L"Other File", L""),
                            Pair(L"Assist Cmd", L"")));

    engine.Status.SequenceNumber = 4;
    status.CatchUp(engine);
    EXPECT_EQ(ItemText(status.hwnd(), 1, 1), L"3") << "nothing reported";
    status.MarkDue();
    EXPECT_TRUE(status.Due());
    engine.Status.SequenceNumber = 5;
    engine.Status.NewFilename = L"C:\\work\\much longer name.txt";
    status.CatchUp(engine);
    EXPECT_FALSE(status.Due());
    EXPECT_EQ(ItemText(status.hwnd(), 1, 1), L"5") << "the status as of the catch-up";
    EXPECT_EQ(ItemText(status.hwnd(), 7, 1), L"C:\\work\\much longer name.txt");
    EXPECT_EQ(ListView_GetItemCount(status.hwnd()), 10);
    // A list emptied behind the pane's back is filled again, not patched.
    ListView_DeleteAllItems(status.hwnd());
    status.Show(engine.ReadStatus());
    EXPECT_EQ(ListView_GetItemCount(status.hwnd()), 10);

    status.SetPaused(true);
    EXPECT_EQ(ListView_GetBkColor(status.hwnd()), ::GetSysColor(COLOR_BTNFACE));
    status.SetPaused(false);
    EXPECT_EQ(ListView_GetBkColor(status.hwnd()), ::GetSysColor(COLOR_WINDOW));
}

}  // namespace
