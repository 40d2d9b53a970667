// The panes of the main window driven directly, each on a plain test window without the form:
// what each shows, what it changes and when it catches up with what the engine reported.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "base/Window.h"
#include "corvel/InformationPane.h"
#include "corvel/LogLines.h"
#include "corvel/LogPane.h"
#include "corvel/OutputPane.h"
#include "corvel/ScriptListPane.h"
#include "corvel/ScriptPages.h"
#include "corvel/StatusPane.h"
#include "tests/corvel/ControlText.h"
#include "tests/corvel/FakeEngine.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace corvel;
using testing_support::Narrow;
using ::testing::ElementsAre;
using ::testing::Pair;

using namespace corvel_tests;

// A plain top-level window to put one pane on.
class CorvelPaneTest : public ::testing::Test {
protected:
    // The common control classes have to be registered before a pane creates its list view or tab
    // control. The parent window comes next, since the tests hand its handle to the panes they
    // construct.
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        window_.Create(L"CorvelPaneTest", L"pane", WS_OVERLAPPEDWINDOW, 0, nullptr, nullptr, 0, 0, 600, 400);
        ::ShowWindow(window_.hwnd(), SW_SHOWNOACTIVATE);  // so that a pane's controls can be seen
    }
    HWND parent() const { return window_.hwnd(); }

    // As a base member this outlives the locals of a test and the members of a derived fixture, so
    // a pane is destroyed while its parent window object still exists.
    base::Owned<base::Window> window_;
};

// ---------------------------------------------------------------- log

TEST(CorvelLogBatch, SkipsWhatTheListWouldDropAtOnceAndMeasuresTheLongestOfTheRest) {
    // Skip counts the lines dropped from the front, and Longest is an index into the whole batch,
    // not a length: for lengths 3, 7, 2 the answer is 1, the position of the 7.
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
        // Builds a line of n characters, so the table can state lengths instead of texts.
        for (size_t n : c.lengths) lines.emplace_back(n, L'x');
        const TLogBatch batch = PlanLogBatch(lines);
        EXPECT_EQ(batch.Skip, c.skip);
        EXPECT_EQ(batch.Longest, c.longest);
    }
    // More lines than the list keeps: the first go before they are added, and a long one among them
    // is not what the scroll width is measured on.
    std::vector<std::wstring> many(static_cast<size_t>(kMaxLogLines) + 2, L"y");
    // With two lines too many, indexes 0 and 1 are skipped. The 80 characters at index 1 must
    // therefore lose to the three at index 5, and the result stays 5, counted from the start of
    // the batch rather than from the first line kept.
    many[1] = std::wstring(80, L'L');
    many[5] = L"yyy";
    const TLogBatch batch = PlanLogBatch(many);
    EXPECT_EQ(batch.Skip, 2u);
    EXPECT_EQ(batch.Longest, 5u);
}

// What waits is bounded as the list is: reports that never let the window catch up keep only the
// newest lines; a catch-up with a time limit appends some and leaves the rest waiting in order.
TEST_F(CorvelPaneTest, WaitingLinesAreBoundedAndCaughtUpInSlices) {
    TLogPane log(parent(), 1);
    const size_t most = static_cast<size_t>(kMaxLogLines);
    for (size_t i = 0; i < most + 100; ++i) log.Add(L"line " + std::to_wstring(i), 0);
    EXPECT_EQ(log.PendingLines(), most);
    EXPECT_TRUE(log.CatchUp(std::chrono::steady_clock::now())) << "a slice that is already over still appends a few";
    const auto first = ::SendMessageW(log.hwnd(), LB_GETCOUNT, 0, 0);
    EXPECT_GT(first, 0);
    EXPECT_LT(static_cast<size_t>(first), most);
    EXPECT_EQ(log.PendingLines(), most - static_cast<size_t>(first));
    EXPECT_FALSE(log.CatchUp());
    const auto lines = BoxLines(log.hwnd());
    ASSERT_EQ(lines.size(), most);
    EXPECT_EQ(lines.front(), L"line 100");
    EXPECT_EQ(lines.back(), L"line " + std::to_wstring(most + 99));
}

TEST_F(CorvelPaneTest, LogLinesWaitForTheCatchUpThenComeIndentedWithTheLastSelected) {
    TLogPane log(parent(), 1);
    // Add only queues a line. The list box stays empty until CatchUp, which moves what is waiting
    // into it and clears Pending.
    log.Add(L"Loading a.js...", 0);
    log.Add(L"OK\r\nsecond", 1);
    EXPECT_TRUE(log.Pending());
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCOUNT, 0, 0), 0) << "nothing drawn inside the tick";
    log.CatchUp();
    EXPECT_FALSE(log.Pending());
    // A text with a line break becomes several items, because a list box item is a single line.
    // The level given to Add indents each of them: level 1 puts two spaces before both "OK" and
    // "second".
    EXPECT_THAT(BoxLines(log.hwnd()), ElementsAre(L"Loading a.js...", L"  OK", L"  second"));
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCURSEL, 0, 0), 2);

    // The scroll width follows the longest line, and only grows.
    log.Add(std::wstring(150, L'W'), 0);
    log.CatchUp();
    const auto wide = ::SendMessageW(log.hwnd(), LB_GETHORIZONTALEXTENT, 0, 0);
    // Five pixels for each of the 150 characters is a deliberately loose lower bound, so the check
    // doesn't depend on the exact width of the font.
    EXPECT_GT(wide, 150 * 5);
    log.Add(L"short", 0);
    log.CatchUp();
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETHORIZONTALEXTENT, 0, 0), wide);
    // Three lines came first, the wide one took index 3 and "short" took index 4, so the selection
    // has followed the newest line.
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCURSEL, 0, 0), 4);
    // A catch-up with nothing waiting changes nothing.
    ::SendMessageW(log.hwnd(), LB_SETCURSEL, 0, 0);
    // The selection was just moved to the first line by hand. A catch-up that selected the last
    // line even with an empty queue would pull a reader away from the place they had chosen.
    log.CatchUp();
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETCURSEL, 0, 0), 0);

    log.SetDpi(192);
    // 192 DPI is twice the standard 96, so 26 pixels correspond to an item height of 13 at normal
    // scale.
    EXPECT_EQ(::SendMessageW(log.hwnd(), LB_GETITEMHEIGHT, 0, 0), 26);
}

// ---------------------------------------------------------------- status

TEST(CorvelStatusUpdate, SetsOnlyTheChangedValuesOfTheSameRowsElseRebuilds) {
    // The longest value here is the file name with 7 characters. The cases below measure against
    // that length to decide whether the value column needs a new width.
    const Rows shown{{L"hWnd", L"00AB"}, {L"Sequence #", L"7"}, {L"Filename", L"C:\\work"}};
    // The field listed is the number of items the list really holds, which can differ from the
    // rows last shown. The field changed holds row indexes, and fit is expected when the length of
    // the longest value changes: 7 to 9 when "\a" is appended, or 7 to 4 when the file name
    // shrinks to "C:" and "00AB" becomes the longest. Going from "7" to "8" changes a row but not
    // that length.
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
        // The arguments are the rows shown last, the item count of the list and the new rows. In
        // the last case old and new rows are equal, and the count of 0 against 3 alone forces the
        // rebuild.
        const TStatusUpdate update = PlanStatusUpdate(shown, c.listed, c.rows);
        EXPECT_EQ(update.Rebuild, c.rebuild) << c.name;
        EXPECT_EQ(update.Changed, c.changed) << c.name;
        EXPECT_EQ(update.FitValues, c.fit) << c.name;
    }
    // Nothing was shown and nothing is listed, so those two agree; it is the new rows that make
    // the rebuild necessary.
    EXPECT_TRUE(PlanStatusUpdate({}, 0, shown).Rebuild) << "the first status";
}

TEST_F(CorvelPaneTest, StatusShowsTheReportedStatusAtTheCatchUpAndTurnsGreyWhilePaused) {
    TStatusPane status(parent(), 1);
    TFakeEngine engine(L"C:\\Scripts\\");
    // The handle is shown as hexadecimal padded to four digits, so 0x1F reads "001F".
    engine.Status.QuandHWND = 0x1F;
    engine.Status.SequenceNumber = 3;
    engine.Status.QuandCommand = '@';
    engine.Status.NewFilename = L"C:\\work\\a.txt";
    status.Show(engine.ReadStatus());
    // Fields without a value keep their row with an empty text. The rows thus stay the same from
    // one status to the next, and later updates can address them by index.
    EXPECT_THAT(GridRows(status.hwnd()),
                ElementsAre(Pair(L"hWnd", L"001F"), Pair(L"Sequence #", L"3"), Pair(L"Command", L"@"),
                            Pair(L"Char", L""), Pair(L"Screen", L""), Pair(L"Page", L""), Pair(L"Stats screen", L""),
                            Pair(L"Filename", L"C:\\work\\a.txt"), Pair(L"Other File", L""),
                            Pair(L"Assist Cmd", L"")));

    engine.Status.SequenceNumber = 4;
    // The engine already holds 4, but without MarkDue the catch-up leaves the list alone, so row 1
    // still reads 3.
    status.CatchUp(engine);
    EXPECT_EQ(ItemText(status.hwnd(), 1, 1), L"3") << "nothing reported";
    status.MarkDue();
    EXPECT_TRUE(status.Due());
    // Changed after MarkDue on purpose: the mark carries no data, and the status is read during
    // CatchUp. The list must therefore go straight to 5.
    engine.Status.SequenceNumber = 5;
    engine.Status.NewFilename = L"C:\\work\\much longer name.txt";
    status.CatchUp(engine);
    EXPECT_FALSE(status.Due());
    EXPECT_EQ(ItemText(status.hwnd(), 1, 1), L"5") << "the status as of the catch-up";
    EXPECT_EQ(ItemText(status.hwnd(), 7, 1), L"C:\\work\\much longer name.txt");
    EXPECT_EQ(ListView_GetItemCount(status.hwnd()), 10);
    // A list emptied behind the pane's back is filled again, not patched.
    ListView_DeleteAllItems(status.hwnd());
    // The status is the same as the one shown last, so a comparison of values alone would find
    // nothing to do and leave the list empty. The item count is what reveals that it has to be
    // filled again.
    status.Show(engine.ReadStatus());
    EXPECT_EQ(ListView_GetItemCount(status.hwnd()), 10);

    status.SetPaused(true);
    EXPECT_EQ(ListView_GetBkColor(status.hwnd()), ::GetSysColor(COLOR_BTNFACE));
    status.SetPaused(false);
    EXPECT_EQ(ListView_GetBkColor(status.hwnd()), ::GetSysColor(COLOR_WINDOW));
}

// ---------------------------------------------------------------- script list

TScriptInfo Script(std::wstring name, bool library, bool enabled = true) {
    // The remaining fields keep their defaults; a test that needs a language, procedures or
    // commands sets them on the result.
    TScriptInfo info;
    info.Name = std::move(name);
    info.IsLibrary = library;
    info.Enabled = enabled;
    return info;
}

TEST(CorvelScriptListRows, AHeaderBeforeEachGroupOnlyWhereTheListHasNoGroups) {
    // The addresses of three ints serve as distinct, non-null script references. There is no
    // script behind them, so the function under test may pass them on but must not read through
    // them.
    int a = 0, b = 0, c = 0;
    const std::vector<std::pair<ScriptRef, TScriptInfo>> scripts{
        {&a, Script(L"a_lib.js", true)}, {&b, Script(L"b.js", false)}, {&c, Script(L"c.vbs", false, false)}};
    // Flattens the rows into tuples, which compare with == and let ElementsAre check the order and
    // every listed field at once.
    const auto shown = [](const std::vector<TScriptListRow>& rows) {
        std::vector<std::tuple<ScriptRef, std::wstring, int, bool>> out;
        for (const auto& r : rows) out.emplace_back(r.Script, r.Caption, r.Group, r.Checked);
        return out;
    };
    using Row = std::tuple<ScriptRef, std::wstring, int, bool>;
    // Without header rows the group number still tells the two kinds apart: 0 for libraries, 1 for
    // scripts. The disabled c.vbs comes out unchecked.
    EXPECT_THAT(shown(ScriptListRows(scripts, false)),
                ElementsAre(Row{&a, L"a_lib.js", 0, true}, Row{&b, L"b.js", 1, true}, Row{&c, L"c.vbs", 1, false}));
    // A header row has no script and no check, but carries the number of the group it introduces.
    EXPECT_THAT(shown(ScriptListRows(scripts, true)),
                ElementsAre(Row{nullptr, L"Library", 0, false}, Row{&a, L"a_lib.js", 0, true},
                            Row{nullptr, L"Scripts", 1, false}, Row{&b, L"b.js", 1, true},
                            Row{&c, L"c.vbs", 1, false}));
    // A group without scripts gets no header.
    EXPECT_THAT(shown(ScriptListRows({scripts[1]}, true)),
                ElementsAre(Row{nullptr, L"Scripts", 1, false}, Row{&b, L"b.js", 1, true}));
    EXPECT_TRUE(ScriptListRows({}, true).empty());
}

// Puts a script list on the test window beside a fake engine that has loaded a library, an enabled
// script and a disabled one. The list itself starts empty, so a test calls Fill first and then
// compares items with what the engine says; after a reload it has to fill the list again. Items
// are looked up by script name, because their indexes depend on whether the list view supports
// groups.
class CorvelScriptListPaneTest : public CorvelPaneTest {
protected:
    void SetUp() override {
        // Has to run first, because the pane below needs the parent window that it creates.
        CorvelPaneTest::SetUp();
        list_ = std::make_unique<TScriptListPane>(parent(), 1);
        // Set before LoadAll, which takes the scripts from here.
        engine_.OnDisk = {Script(L"a_lib.js", true), Script(L"b.js", false), Script(L"c.vbs", false, false)};
        engine_.LoadAll();
    }
    // Looks the script up anew on each call, since a reload or a refill can change both the
    // reference and the index. The result is -1 while the list doesn't hold the script.
    int ItemOf(const wchar_t* name) const { return list_->ItemOfScript(engine_.Find(name)); }
    // What the list view reports for a change of an item's state.
    static NMLISTVIEW Change(int item, UINT oldState, UINT newState) {
        // Starts zeroed, so the notification describes nothing but the state change filled in
        // below.
        NMLISTVIEW change{};
        change.iItem = item;
        change.uChanged = LVIF_STATE;
        change.uOldState = oldState;
        change.uNewState = newState;
        return change;
    }

    TFakeEngine engine_{L"C:\\Scripts\\"};
    // Held by pointer because the pane can't be built together with the fixture: its parent window
    // exists only once SetUp has run.
    std::unique_ptr<TScriptListPane> list_;
};

TEST_F(CorvelScriptListPaneTest, ListsTheScriptsCheckedWhileEnabledAndHeadersCarryNoScript) {
    list_->Fill(engine_);
    // Without groups the two captions take up items of their own: 0 is "Library", 1 a_lib.js, 2
    // "Scripts", 3 b.js and 4 c.vbs, five in total.
    const int headers = list_->GroupView() ? 0 : 2;
    ASSERT_EQ(ListView_GetItemCount(list_->hwnd()), 3 + headers);
    for (const wchar_t* name : {L"a_lib.js", L"b.js", L"c.vbs"}) {
        const int item = ItemOf(name);
        ASSERT_GE(item, 0);
        EXPECT_EQ(ItemText(list_->hwnd(), item), name);
        EXPECT_EQ(list_->ScriptOfItem(item), engine_.Find(name));
        EXPECT_EQ(list_->Checked(item), engine_.Find(name)->Enabled) << Narrow(name);
    }
    if (!list_->GroupView()) {
        EXPECT_EQ(ItemText(list_->hwnd(), 0), L"Library");
        EXPECT_EQ(list_->ScriptOfItem(0), nullptr);
        EXPECT_EQ(ItemText(list_->hwnd(), 2), L"Scripts");
        EXPECT_EQ(list_->ScriptOfItem(2), nullptr);
    }
    // The list view reports -1 when no item is selected, so an index outside the list has to give
    // a null reference rather than fail.
    EXPECT_EQ(list_->ScriptOfItem(-1), nullptr);
    EXPECT_EQ(list_->ScriptOfItem(99), nullptr);
    // Before a reload frees them, the list lets go of every script.
    list_->Clear();
    EXPECT_EQ(ListView_GetItemCount(list_->hwnd()), 0);
    EXPECT_EQ(list_->ItemOfScript(engine_.Find(L"b.js")), -1);
}

// The pane frees the icons of the list: the list view must not free them as well (twice freed, or
// gone while the pane still adds to them).
TEST_F(CorvelScriptListPaneTest, TheIconsOutliveTheListViewThePaneOwnsThem) {
    list_->Fill(engine_);
    // The handle is taken while the list view still exists, since the window can't be asked for it
    // afterwards.
    HIMAGELIST icons = ListView_GetImageList(list_->hwnd(), LVSIL_SMALL);
    ASSERT_NE(icons, nullptr);
    const int count = ::ImageList_GetImageCount(icons);
    // At least one icon is required so that the comparison after the window is gone means
    // something: a count of 0 from a dead handle can't pass for the old one.
    ASSERT_GE(count, 1);
    ::DestroyWindow(list_->hwnd());
    // A list view destroys its image lists along with itself unless it has the LVS_SHAREIMAGELISTS
    // style. An unchanged count shows that the handle outlived the window.
    EXPECT_EQ(::ImageList_GetImageCount(icons), count);
}

TEST_F(CorvelScriptListPaneTest, AFailedScriptIsSelectedAtOnceOrOnceItIsListed) {
    list_->Fill(engine_);
    // The script is already listed, so it is selected immediately and nothing is left over for a
    // later fill.
    list_->SelectFailed(engine_.Find(L"c.vbs"));
    EXPECT_EQ(list_->SelectedItem(), ItemOf(L"c.vbs"));

    // Failed during a reload, before the list had it: selected when it is filled again.
    list_->Clear();
    engine_.LoadAll();
    // The list is empty at this point, so the pane can only remember the script. The selection
    // stays at -1 until Fill gives the script an item.
    list_->SelectFailed(engine_.Find(L"b.js"));
    EXPECT_EQ(list_->SelectedItem(), -1);
    list_->Fill(engine_);
    EXPECT_EQ(list_->SelectedItem(), ItemOf(L"b.js"));
    // ... once: the next fill selects nothing.
    engine_.LoadAll();
    list_->Fill(engine_);
    EXPECT_EQ(list_->SelectedItem(), -1);
}

TEST_F(CorvelScriptListPaneTest, ALibraryIsCheckedAgainAndAScriptsFlagFollowsItsBox) {
    list_->Fill(engine_);
    const int library = ItemOf(L"a_lib.js"), script = ItemOf(L"b.js");
    // There is no form here to pass on the list view's notification, so the test changes the box
    // and then calls ItemChecked itself.
    ListView_SetCheckState(list_->hwnd(), library, FALSE);
    list_->ItemChecked(library, engine_);
    // A library can't be switched off: its box is set back and the engine's flag stays true. For
    // an ordinary script, below, the box decides and the flag follows it in both directions.
    EXPECT_TRUE(list_->Checked(library));
    EXPECT_TRUE(engine_.Find(L"a_lib.js")->Enabled);
    ListView_SetCheckState(list_->hwnd(), script, FALSE);
    list_->ItemChecked(script, engine_);
    EXPECT_FALSE(engine_.Find(L"b.js")->Enabled);
    ListView_SetCheckState(list_->hwnd(), script, TRUE);
    list_->ItemChecked(script, engine_);
    EXPECT_TRUE(engine_.Find(L"b.js")->Enabled);
    list_->ItemChecked(-1, engine_);  // no item: nothing
}

TEST_F(CorvelScriptListPaneTest, WhatAChangeOfAnItemMeansAndWhatIsRefused) {
    list_->Fill(engine_);
    const int script = ItemOf(L"b.js");
    // The check box is stored in the item state as a state image index: 1 is the empty box, 2 the
    // checked one, and 0 means the item has no box yet.
    const UINT checked = INDEXTOSTATEIMAGEMASK(2), unchecked = INDEXTOSTATEIMAGEMASK(1);
    // A check counts when one box replaces another; going from no box to a box is the list view
    // setting up the item. A selection counts when LVIS_SELECTED differs between the old and the
    // new state, and Selected then gives the new state. For example, checked to checked plus
    // LVIS_SELECTED is a selection but not a check.
    const struct {
        const char* name;
        UINT oldState, newState;
        bool check, selection, selected;
    } cases[] = {
        {"unchecked by the user", checked, unchecked, true, false, false},
        {"its first box, from the list", 0, checked, false, false, false},
        {"selected", checked, checked | LVIS_SELECTED, false, true, true},
        {"deselected", checked | LVIS_SELECTED, checked, false, true, false},
        {"focus only", checked, checked | LVIS_FOCUSED, false, false, false},
    };
    for (const auto& c : cases) {
        const auto what = list_->Changed(Change(script, c.oldState, c.newState));
        EXPECT_EQ(what.Checked, c.check) << c.name;
        EXPECT_EQ(what.Selection, c.selection) << c.name;
        EXPECT_EQ(what.Selected, c.selected) << c.name;
        // An item that stands for a script may change in all of these ways; refusals concern
        // headers.
        EXPECT_FALSE(list_->RefusesChange(Change(script, c.oldState, c.newState))) << c.name;
    }
    // The list view uses item -1 for a change applied to all items at once. That names no single
    // script, so it must not count as a selection.
    EXPECT_FALSE(list_->Changed(Change(-1, 0, LVIS_SELECTED)).Selection);
    // With groups there are no header items and item 0 is a script, so the refusals below would
    // not apply.
    if (list_->GroupView()) return;
    // A header item is neither selected nor given a box; it may lose what it never should have had.
    EXPECT_TRUE(list_->RefusesChange(Change(0, 0, LVIS_SELECTED)));
    EXPECT_TRUE(list_->RefusesChange(Change(0, 0, checked)));
    EXPECT_FALSE(list_->RefusesChange(Change(0, LVIS_SELECTED, 0)));
    EXPECT_FALSE(list_->RefusesChange(Change(0, 0, LVIS_FOCUSED)));
}

// ---------------------------------------------------------------- information

TEST_F(CorvelPaneTest, InformationKeepsItsFirstThreeRowsAndRebuildsTheRestPerScript) {
    TInformationPane grid(parent(), 1);
    // Before a script is shown the grid already has the layout of an ordinary script, with empty
    // values.
    EXPECT_THAT(GridRows(grid.hwnd()), ElementsAre(Pair(L"Name", L""), Pair(L"Language", L""), Pair(L" ", L""),
                                                   Pair(L"Commands", L""), Pair(L"Keys", L""), Pair(L"Updates", L"")));
    TScriptInfo library = Script(L"lib.js", true);
    library.Language = L"JScript";
    library.Procedures = {L"One", L"Two", L"Tools.Three"};
    grid.ShowScript(library);
    // A library gets one row per procedure in place of the commands, keys and updates. The caption
    // stands on the first of them and is blank on the rest.
    EXPECT_THAT(GridRows(grid.hwnd()),
                ElementsAre(Pair(L"Name", L"lib.js"), Pair(L"Language", L"JScript"), Pair(L" ", L""),
                            Pair(L"Functions", L"One"), Pair(L"", L"Two"), Pair(L"", L"Tools.Three")));
    TScriptInfo script = Script(L"s.vbs", false);
    script.Language = L"VBScript";
    script.Commands = {L"go"};
    grid.ShowScript(script);
    // None of the library's function rows may remain. An empty key list is spelled out as
    // "(none)", while a missing update handler reads "No".
    EXPECT_THAT(GridRows(grid.hwnd()),
                ElementsAre(Pair(L"Name", L"s.vbs"), Pair(L"Language", L"VBScript"), Pair(L" ", L""),
                            Pair(L"Commands", L"go"), Pair(L"Keys", L"(none)"), Pair(L"Updates", L"No")));
    // Unlike the keys of a script, an empty function list gets no row of its own, which leaves the
    // three fixed ones.
    grid.ShowScript(Script(L"empty.js", true));
    EXPECT_EQ(ListView_GetItemCount(grid.hwnd()), 3) << "a library without functions";

    grid.SetDpi(192);
    // At twice the standard 96 DPI, these widths correspond to 77 and 272 pixels at normal scale.
    EXPECT_EQ(ListView_GetColumnWidth(grid.hwnd(), 0), 154);
    EXPECT_EQ(ListView_GetColumnWidth(grid.hwnd(), 1), 544);
    // No title row, yet the line between the columns can be dragged.
    const int edge = ListView_GetColumnWidth(grid.hwnd(), 0);
    ::SendMessageW(grid.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge, 5));
    ::SendMessageW(grid.hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge - 30, 5));
    ::SendMessageW(grid.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(edge - 30, 5));
    // The button went down on the line at 154 and the mouse moved 30 pixels to the left, so the
    // column is now 124 wide.
    EXPECT_EQ(ListView_GetColumnWidth(grid.hwnd(), 0), edge - 30);
    ::SendMessageW(grid.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(edge + 50, 5));
    // Had the drag survived the button's release, this move would have widened the column to 204.
    EXPECT_EQ(ListView_GetColumnWidth(grid.hwnd(), 0), edge - 30) << "the drag ended with the button";
}

// ---------------------------------------------------------------- pages, output and code

TEST_F(CorvelPaneTest, OutputAndCodeShowTheScriptWithLineBreaksForTheEditControls) {
    TOutputPane output(parent(), 1, 2);
    // Both edit controls start hidden although their parent is visible; showing the right one is
    // left to the pages.
    EXPECT_FALSE(::IsWindowVisible(output.mmoConsole()));
    EXPECT_FALSE(::IsWindowVisible(output.mmoCode()));
    EXPECT_TRUE(::GetWindowLongW(output.mmoConsole(), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(::GetWindowLongW(output.mmoCode(), GWL_STYLE) & ES_READONLY);
    TScriptInfo script = Script(L"s.js", false);
    // Mixes a lone line feed, a lone carriage return and a full pair. An edit control breaks lines
    // at the pair, so the first two are converted, and the pair must not be doubled.
    script.Output = L"one\ntwo\rthree\r\n";
    script.Code = L"var a;\nvar b;";
    output.ShowScript(script);
    EXPECT_EQ(testing_support::WindowText(output.mmoConsole()), L"one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(testing_support::WindowText(output.mmoCode()), L"var a;\r\nvar b;");
    // Replaces the whole console text instead of appending to it, and leaves the code control
    // untouched.
    output.ShowOutput(L"later");
    EXPECT_EQ(testing_support::WindowText(output.mmoConsole()), L"later");
    EXPECT_EQ(testing_support::WindowText(output.mmoCode()), L"var a;\r\nvar b;");
    // No 32K cap: a long output arrives whole.
    const std::wstring big(100000, L'x');
    output.ShowOutput(big);
    // The text contains no line breaks, so the conversion adds nothing and the length must match
    // exactly.
    EXPECT_EQ(::GetWindowTextLengthW(output.mmoConsole()), 100000);
}

TEST_F(CorvelPaneTest, OutputAndCodeTabsComeAndGoAndOnlyTheOpenPagesControlShows) {
    // The three numbers are the image indexes of the tabs, in the order information, output, code.
    TScriptPages pages(parent(), 1, {13, 14, 15});
    HWND controls[3];
    // Created visible on a visible parent, so a control found hidden later was hidden by the
    // pages.
    for (int i = 0; i < 3; ++i)
        controls[i] = ::CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent(), nullptr,
                                        nullptr, nullptr);
    pages.SetPageControls(controls[0], controls[1], controls[2]);
    // IsWindowVisible also looks at the parent windows, so this would report false throughout if
    // the test window had not been shown.
    const auto shown = [&] {
        std::vector<bool> visible;
        for (HWND c : controls) visible.push_back(::IsWindowVisible(c) != FALSE);
        return visible;
    };
    EXPECT_THAT(pages.VisiblePages(), ElementsAre(TPage::Information));
    // Selecting a page without a tab returns false and leaves the open page as it was.
    EXPECT_FALSE(pages.Select(TPage::Output)) << "no such tab yet";
    EXPECT_EQ(pages.ActivePage(), TPage::Information);

    pages.ShowScriptTabs(true);
    // Repeated on purpose: asking for tabs that are already there must not add them twice.
    pages.ShowScriptTabs(true);
    EXPECT_THAT(pages.VisiblePages(), ElementsAre(TPage::Information, TPage::Output, TPage::Code));
    // New tabs don't change which page is open.
    EXPECT_THAT(shown(), ElementsAre(true, false, false));
    EXPECT_TRUE(pages.Select(TPage::Code));
    EXPECT_EQ(pages.ActivePage(), TPage::Code);
    EXPECT_THAT(shown(), ElementsAre(false, false, true));
    TCITEMW tab{};
    tab.mask = TCIF_IMAGE;
    // Tab 2 is the code page, so it must carry the third image index given to the constructor.
    TabCtrl_GetItem(pages.hwnd(), 2, &tab);
    EXPECT_EQ(tab.iImage, 15);

    // The user clicks the Output tab: the control follows once told.
    TabCtrl_SetCurSel(pages.hwnd(), 1);
    // TabCtrl_SetCurSel sends no TCN_SELCHANGE, so the pages don't learn of the new tab by
    // themselves and have to be told to swap the controls.
    pages.ShowActiveControl();
    EXPECT_THAT(shown(), ElementsAre(false, true, false));

    // The output page is open while its tab is removed. The pages must fall back to the
    // information page and show its control, or a control without a tab would stay on screen.
    pages.ShowScriptTabs(false);
    EXPECT_THAT(pages.VisiblePages(), ElementsAre(TPage::Information));
    EXPECT_EQ(pages.ActivePage(), TPage::Information);
    EXPECT_THAT(shown(), ElementsAre(true, false, false));

    // The pages' controls go inside the tab control, below its tabs.
    const RECT place{10, 20, 310, 220};
    const RECT page = pages.PageRect(place);
    EXPECT_GE(page.left, place.left);
    // The top edge has to be strictly lower because the tabs take up height there; on the other
    // sides the page may reach the edge of the given rectangle.
    EXPECT_GT(page.top, place.top);
    EXPECT_LE(page.right, place.right);
    EXPECT_LE(page.bottom, place.bottom);
}

}  // namespace
