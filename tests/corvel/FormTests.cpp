// The main window's handlers driven directly: a real window under Wine with the engine replaced
// by a stand-in, observed through its controls.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/corvel/ControlText.h"
#include "tests/corvel/FakeEngine.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "base/Gdi.h"
#include "corvel/F_Main.h"
#include "corvel/Resource.h"

namespace {

using namespace testing_support;
using corvel::TfrmMain;
using corvel::TPage;
using corvel::TScriptInfo;
using ::testing::ElementsAre;
using ::testing::Pair;

using namespace corvel_tests;

TScriptInfo Script(std::wstring name, bool library) {
    TScriptInfo info;
    info.Name = std::move(name);
    info.FileName = L"C:\\scripts\\" + info.Name;
    info.Language = L"JScript";
    info.IsLibrary = library;
    info.Code = L"// " + info.Name + L"\nfunction f() {}\n";
    return info;
}

// Answers the next message box of this process with OK from another thread (the box is modal on
// the test's thread) and keeps its caption and text.
class TBoxAnswerer {
public:
    TBoxAnswerer()
        : thread_([this] {
              if (auto box = WaitForMessageBox(::GetCurrentProcessId())) {
                  caption_ = box->caption;
                  text_ = box->text;
                  AnswerMessageBox(box->window, IDOK);
                  answered_ = true;
              }
          }) {}
    ~TBoxAnswerer() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the thread; true when a box was seen and answered.
    bool Join() {
        thread_.join();
        return answered_;
    }
    const std::wstring& caption() const { return caption_; }
    const std::wstring& text() const { return text_; }

private:
    std::wstring caption_, text_;
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

class CorvelFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        TScriptInfo library = Script(L"a_lib.js", true);
        library.Procedures = {L"Twice", L"Tools.Join"};
        TScriptInfo keys = Script(L"b.js", false);
        keys.Commands = {L"hello", L"say it", L"q\"uote"};
        keys.HandlesEveryKey = true;
        keys.HasUpdate = true;
        keys.Output = L"first line\r\n";
        TScriptInfo plain = Script(L"c.vbs", false);
        plain.Language = L"VBScript";
        plain.Keys = {L"x", L"Alt-A"};
        onDisk_ = {library, keys, plain};
    }

    void Open(bool show = true) {
        TfrmMain::TOptions options;
        options.ProgramFolder = folder_.path().wstring();
        options.Show = show;
        options.EndsProgram = false;
        options.TrayRetryDelayMs = 1;
        options.Log = log_;
        options.OpenPath = [this](const std::wstring& path) { opened_.push_back(path); };
        options.EditPath = [this](const std::wstring& path) { edited_.push_back(path); };
        options.RunValueName = runValueName_;
        options.ProgramPath = (folder_.path() / L"Corvel.exe").wstring();
        options.CreateEngine = [this](const std::wstring& scriptsFolder) {
            auto engine = std::make_unique<TFakeEngine>(scriptsFolder);
            engine->OnDisk = onDisk_;
            engine->Status = status_;
            engine_ = engine.get();
            return engine;
        };
        form_ = std::make_unique<TfrmMain>(std::move(options));
    }

    int ItemNamed(const std::wstring& name) const {
        const auto texts = ItemTexts(form_->lsvScripts());
        const auto found = std::find(texts.begin(), texts.end(), name);
        return found == texts.end() ? -1 : static_cast<int>(found - texts.begin());
    }
    void Select(const std::wstring& name) {
        const int item = ItemNamed(name);
        ASSERT_GE(item, 0) << Narrow(name);
        ListView_SetItemState(form_->lsvScripts(), item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    bool Checked(const std::wstring& name) const {
        return ListView_GetCheckState(form_->lsvScripts(), ItemNamed(name)) != FALSE;
    }

    TempFolder folder_;
    base::ComInit com_{COINIT_APARTMENTTHREADED};
    std::vector<TScriptInfo> onDisk_;
    corvel::TStatusFields status_;
    TFakeEngine* engine_ = nullptr;
    std::shared_ptr<base::LogFile> log_ = std::make_shared<base::LogFile>((folder_.path() / L"Corvel.exe").wstring());
    std::vector<std::wstring> opened_;  // what the window asked the shell to open
    std::vector<std::wstring> edited_;  // what it asked the user's editor to open
    // A value of this test's own, beside those of the test cases that run at the same time.
    const std::wstring runValueName_ = L"CorvelFormTest" + std::to_wstring(::GetCurrentProcessId());
    std::unique_ptr<TfrmMain> form_;
};

TEST_F(CorvelFormTest, StartsActiveWithCaptionTopmostAndTheScriptsFolderBesideTheProgram) {
    Open();
    EXPECT_EQ(WindowText(form_->hwnd()), L"Script Host Yarv");
    EXPECT_EQ(ClassName(form_->hwnd()), L"TfrmMain");
    EXPECT_TRUE(::IsWindowVisible(form_->hwnd()));
    EXPECT_TRUE(::GetWindowLongW(form_->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(engine_->Active);
    EXPECT_EQ(engine_->ScriptsFolder(), (folder_.path() / L"Scripts").wstring() + L"\\");
    ASSERT_NE(form_->TrayIcon(), nullptr);
    EXPECT_TRUE(form_->TrayIcon()->Added());
    EXPECT_EQ(form_->TrayTip(), L"Script Host Yarv");
    EXPECT_EQ(ClassName(form_->lbxLog()), L"ListBox");

    form_->Execute(IDM_WINDOW_TOPMOST);
    EXPECT_FALSE(::GetWindowLongW(form_->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    form_->Execute(IDM_WINDOW_TOPMOST);
    EXPECT_TRUE(::GetWindowLongW(form_->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(CorvelFormTest, ScriptListGroupsLibrariesFirstAndLibrariesStayChecked) {
    onDisk_[2].Enabled = false;
    Open();
    HWND list = form_->lsvScripts();
    if (form_->GroupView()) {
        EXPECT_THAT(ItemTexts(list), ElementsAre(L"a_lib.js", L"b.js", L"c.vbs"));
    } else {
        // A header item per group stands in for the group view the platform refused.
        EXPECT_THAT(ItemTexts(list), ElementsAre(L"Library", L"a_lib.js", L"Scripts", L"b.js", L"c.vbs"));
        for (int header : {0, 2}) {
            EXPECT_EQ(form_->ScriptOfItem(header), nullptr);
            EXPECT_EQ(ListView_GetItemState(list, header, LVIS_STATEIMAGEMASK), 0u) << "no check box";
            ListView_SetCheckState(list, header, TRUE);
            ListView_SetItemState(list, header, LVIS_SELECTED, LVIS_SELECTED);
            EXPECT_EQ(ListView_GetItemState(list, header, LVIS_STATEIMAGEMASK | LVIS_SELECTED), 0u);
        }
    }
    EXPECT_EQ(form_->ScriptOfItem(ItemNamed(L"b.js")), engine_->Find(L"b.js"));
    // The shell's small icon of each name's type, one image per type.
    EXPECT_EQ(::ImageList_GetImageCount(ListView_GetImageList(list, LVSIL_SMALL)), 2);
    const auto image = [&](const wchar_t* name) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = ItemNamed(name);
        ListView_GetItem(list, &item);
        return item.iImage;
    };
    EXPECT_EQ(image(L"a_lib.js"), 0);
    EXPECT_EQ(image(L"b.js"), 0);
    EXPECT_EQ(image(L"c.vbs"), 1);
    EXPECT_TRUE(Checked(L"a_lib.js"));
    EXPECT_TRUE(Checked(L"b.js"));
    EXPECT_FALSE(Checked(L"c.vbs"));

    ListView_SetCheckState(list, ItemNamed(L"a_lib.js"), FALSE);
    EXPECT_TRUE(Checked(L"a_lib.js")) << "libraries cannot be switched off";
    EXPECT_TRUE(engine_->Find(L"a_lib.js")->Enabled);

    ListView_SetCheckState(list, ItemNamed(L"b.js"), FALSE);
    EXPECT_FALSE(engine_->Find(L"b.js")->Enabled) << "unchecking disables at once";
    engine_->Find(L"b.js")->Enabled = true;
    Select(L"b.js");
    EXPECT_FALSE(engine_->Find(L"b.js")->Enabled) << "selecting copies the check state";

    // Refresh reloads from disk: every flag is back to what the load gives.
    const int loads = engine_->Loads;
    form_->Execute(IDM_FILE_REFRESH);
    EXPECT_EQ(engine_->Loads, loads + 1);
    EXPECT_FALSE(Checked(L"c.vbs"));
    EXPECT_TRUE(Checked(L"b.js"));
}

TEST_F(CorvelFormTest, InformationGridShowsALibrarysFunctionsAndAScriptsOffers) {
    onDisk_.push_back(Script(L"empty_lib.js", true));
    std::rotate(onDisk_.begin(), onDisk_.end() - 1, onDisk_.end());  // libraries first
    Open();
    HWND grid = form_->vleInformation();
    EXPECT_THAT(GridRows(grid), ElementsAre(Pair(L"Name", L""), Pair(L"Language", L""), Pair(L" ", L""),
                                            Pair(L"Commands", L""), Pair(L"Keys", L""), Pair(L"Updates", L"")));
    Select(L"a_lib.js");
    EXPECT_THAT(GridRows(grid), ElementsAre(Pair(L"Name", L"a_lib.js"), Pair(L"Language", L"JScript"),
                                            Pair(L" ", L""), Pair(L"Functions", L"Twice"), Pair(L"", L"Tools.Join")));
    Select(L"b.js");
    EXPECT_THAT(GridRows(grid),
                ElementsAre(Pair(L"Name", L"b.js"), Pair(L"Language", L"JScript"), Pair(L" ", L""),
                            Pair(L"Commands", L"hello,\"say it\",\"q\"\"uote\""), Pair(L"Keys", L"(all)"),
                            Pair(L"Updates", L"Yes")));
    Select(L"c.vbs");
    EXPECT_THAT(GridRows(grid), ElementsAre(Pair(L"Name", L"c.vbs"), Pair(L"Language", L"VBScript"), Pair(L" ", L""),
                                            Pair(L"Commands", L"(none)"), Pair(L"Keys", L"x,Alt-A"),
                                            Pair(L"Updates", L"No")));
    Select(L"empty_lib.js");
    EXPECT_THAT(GridRows(grid), ElementsAre(Pair(L"Name", L"empty_lib.js"), Pair(L"Language", L"JScript"),
                                            Pair(L" ", L"")));
    EXPECT_EQ(WindowText(form_->mmoCode()), L"// empty_lib.js\r\nfunction f() {}\r\n");

    // No title row, yet the line between the columns can be dragged.
    const int edge = ListView_GetColumnWidth(grid, 0);
    ::SendMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edge, 5));
    ::SendMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(edge + 40, 5));
    ::SendMessageW(grid, WM_LBUTTONUP, 0, MAKELPARAM(edge + 40, 5));
    EXPECT_EQ(ListView_GetColumnWidth(grid, 0), edge + 40);
}

// Counts the column-width questions that reach the grid from outside its sizer.
LRESULT CALLBACK CountWidthQuestions(HWND grid, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR count) {
    if (message == LVM_GETCOLUMNWIDTH) ++*reinterpret_cast<int*>(count);
    return ::DefSubclassProc(grid, message, wParam, lParam);
}

TEST_F(CorvelFormTest, FillingTheInformationGridSendsTheGridNoQuestionsOfItsOwn) {
    Open();
    HWND grid = form_->vleInformation();
    int asked = 0;
    ASSERT_TRUE(::SetWindowSubclass(grid, &CountWidthQuestions, 1, reinterpret_cast<DWORD_PTR>(&asked)));
    Select(L"a_lib.js");
    Select(L"b.js");
    ::RemoveWindowSubclass(grid, &CountWidthQuestions, 1);
    // Each question came back through the sizer and made every row cost tens of milliseconds.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(GridRows(grid).size(), 6u);
}

TEST_F(CorvelFormTest, AReloadLeavesNoScriptSelectedAndTheGridWithTheRowsOfNone) {
    Open();
    HWND grid = form_->vleInformation();
    const auto none = GridRows(grid);
    const std::pair<const char*, std::function<void()>> reloads[] = {
        {"Refresh", [&] { form_->Execute(IDM_FILE_REFRESH); }},
        {"the Scripts folder changed", [&] { engine_->OnReload([&] { engine_->LoadAll(); }); }},
    };
    for (const auto& [what, reload] : reloads) {
        SCOPED_TRACE(what);
        Select(L"b.js");
        ASSERT_EQ(GridRows(grid)[0].second, L"b.js");
        reload();
        EXPECT_EQ(ListView_GetSelectedCount(form_->lsvScripts()), 0u);
        EXPECT_EQ(GridRows(grid), none) << "the rows of a script no longer selected";
    }
}

TEST_F(CorvelFormTest, OutputAndCodeTabsOnlyWhileAScriptIsSelectedAndOutputReloadsOnTabChange) {
    Open();
    EXPECT_THAT(form_->VisiblePages(), ElementsAre(TPage::Information));
    Select(L"b.js");
    EXPECT_THAT(form_->VisiblePages(), ElementsAre(TPage::Information, TPage::Output, TPage::Code));
    EXPECT_EQ(WindowText(form_->mmoConsole()), L"first line\r\n");

    engine_->Find(L"b.js")->Output += L"second line\r\n";
    EXPECT_EQ(WindowText(form_->mmoConsole()), L"first line\r\n") << "not updated live";
    form_->SelectPage(TPage::Output);
    EXPECT_TRUE(::IsWindowVisible(form_->mmoConsole()));
    EXPECT_EQ(WindowText(form_->mmoConsole()), L"first line\r\nsecond line\r\n");

    // Code is editable and nothing saves it.
    form_->SelectPage(TPage::Code);
    EXPECT_FALSE(::GetWindowLongW(form_->mmoCode(), GWL_STYLE) & ES_READONLY);
    ::SetWindowTextW(form_->mmoCode(), L"changed");
    EXPECT_EQ(engine_->Find(L"b.js")->Code, L"// b.js\nfunction f() {}\n");

    // Moving to another script keeps the open tab.
    Select(L"c.vbs");
    PumpFor(50ms);
    EXPECT_EQ(form_->ActivePage(), TPage::Code);

    ListView_SetItemState(form_->lsvScripts(), -1, 0, LVIS_SELECTED);
    EXPECT_TRUE(WaitUntil([&] { return form_->VisiblePages().size() == 1; }));
    EXPECT_EQ(form_->ActivePage(), TPage::Information);
    EXPECT_TRUE(::IsWindowVisible(form_->vleInformation()));
}

TEST_F(CorvelFormTest, LogLinesAreIndentedSplitSelectedAndWidenTheScrollExtentOnly) {
    Open();
    HWND box = form_->lbxLog();
    ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
    form_->VespLog(nullptr, L"one\r\ntwo\nthree", 3, 2);
    form_->CatchUp();
    EXPECT_THAT(BoxLines(box), ElementsAre(L"    one", L"    two", L"    three"));
    EXPECT_EQ(::SendMessageW(box, LB_GETCURSEL, 0, 0), 2);

    form_->VespLog(nullptr, std::wstring(200, L'W'), 3, 0);
    form_->CatchUp();
    const auto wide = ::SendMessageW(box, LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GT(wide, 200 * 5);
    form_->VespLog(nullptr, L"OK", 3, 1);
    form_->CatchUp();
    EXPECT_EQ(::SendMessageW(box, LB_GETHORIZONTALEXTENT, 0, 0), wide) << "the extent never shrinks";
    EXPECT_EQ(BoxLines(box).back(), L"  OK");
    EXPECT_EQ(::SendMessageW(box, LB_GETCURSEL, 0, 0), 4);
}

TEST_F(CorvelFormTest, LogKeepsAtMost65535LinesDroppingTheOldest) {
    Open();
    HWND box = form_->lbxLog();
    ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
    std::wstring text;
    for (int i = 0; i < 65536; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
    form_->VespLog(nullptr, text, 3, 0);
    form_->CatchUp();
    ASSERT_EQ(::SendMessageW(box, LB_GETCOUNT, 0, 0), 65535);
    EXPECT_EQ(BoxLines(box).front(), L"line 1");
    EXPECT_EQ(::SendMessageW(box, LB_GETCURSEL, 0, 0), 65534);
    // Across catch-ups too: the next line pushes out the oldest.
    form_->VespLog(nullptr, L"last", 3, 0);
    form_->CatchUp();
    ASSERT_EQ(::SendMessageW(box, LB_GETCOUNT, 0, 0), 65535);
    EXPECT_EQ(BoxLines(box).front(), L"line 2");
    EXPECT_EQ(BoxLines(box).back(), L"last");
}

// The engine reports inside its tick; the window appends after the tick returns to the message
// loop, all that the tick reported at once, and never loses a line or changes their order.
TEST_F(CorvelFormTest, LogLinesOfATickAppearTogetherAfterItInTheirOrder) {
    Open();
    HWND box = form_->lbxLog();
    form_->CatchUp();
    ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
    std::vector<std::wstring> expected;
    for (int tick = 0; tick < 3; ++tick) {
        for (int i = 0; i < 4; ++i) {
            const std::wstring text = L"tick " + std::to_wstring(tick) + L" line " + std::to_wstring(i);
            form_->VespLog(nullptr, text + L"\r\nmore", 3, i % 3);
            const std::wstring prefix(static_cast<size_t>(i % 3) * 2, L' ');
            expected.push_back(prefix + text);
            expected.push_back(prefix + L"more");
        }
        EXPECT_EQ(::SendMessageW(box, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(expected.size() - 8))
            << "nothing drawn inside the tick";
        EXPECT_TRUE(WaitUntil([&] { return BoxLines(box).size() == expected.size(); }));
    }
    EXPECT_EQ(BoxLines(box), expected);
    EXPECT_EQ(::SendMessageW(box, LB_GETCURSEL, 0, 0), static_cast<LRESULT>(expected.size() - 1));
}

// A fast phase: reports every few milliseconds. The window catches up only when they pause or the
// oldest has waited the longest lag, not once a tick, and has every line in order once they end.
TEST_F(CorvelFormTest, LogCatchesUpSeldomWhileReportsKeepComingAndCompletelyAfterwards) {
    Open();
    HWND box = form_->lbxLog();
    form_->CatchUp();
    ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
    using Clock = corvel::TCatchUpPacer::Clock;
    const auto phase = 3 * corvel::TCatchUpPacer::kMostLag;
    std::vector<std::wstring> expected;
    std::vector<Clock::time_point> reported;
    int catchUps = 0;
    LRESULT shown = 0;
    const auto began = Clock::now();
    while (Clock::now() - began < phase) {
        expected.push_back(L"line " + std::to_wstring(expected.size()));
        form_->VespLog(nullptr, expected.back(), 3, 0);
        reported.push_back(Clock::now());
        PumpFor(3ms);
        const LRESULT count = ::SendMessageW(box, LB_GETCOUNT, 0, 0);
        if (count != shown) ++catchUps;
        shown = count;
    }
    // What this loaded machine allowed: one catch-up per pause of the reports and per longest lag.
    int pauses = 0;
    for (size_t i = 1; i < reported.size(); ++i)
        if (reported[i] - reported[i - 1] >= corvel::TCatchUpPacer::kQuiet) ++pauses;
    const auto lags = static_cast<int>((reported.back() - began) / corvel::TCatchUpPacer::kMostLag);
    EXPECT_GE(catchUps, 1) << "the longest lag is kept while reports never pause";
    EXPECT_LE(catchUps, pauses + lags + 1) << expected.size() << " reports";
    EXPECT_TRUE(WaitUntil([&] { return BoxLines(box).size() == expected.size(); }));
    EXPECT_EQ(BoxLines(box), expected);
}

// Ticks that saturate the thread: a posted message always waits, so no timer message is ever
// made. The log still catches up while they last, the oldest line waiting about the longest lag,
// and has every line in order once they end.
TEST_F(CorvelFormTest, LogCatchesUpWhileTicksNeverLeaveTheQueueEmpty) {
    Open();
    HWND box = form_->lbxLog();
    form_->CatchUp();
    ::SendMessageW(box, LB_RESETCONTENT, 0, 0);
    using Clock = corvel::TCatchUpPacer::Clock;
    const auto lag = corvel::TCatchUpPacer::kMostLag;
    const HWND ticker = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ticker);
    constexpr UINT kTick = WM_APP + 7;
    std::vector<std::wstring> expected;
    std::vector<Clock::time_point> reported;
    size_t shownDuringTicks = 0, behind = 0;
    ASSERT_TRUE(::PostMessageW(ticker, kTick, 0, 0));
    const auto began = Clock::now();
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd != ticker || message.message != kTick) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            continue;
        }
        const auto now = Clock::now();
        const auto shown = static_cast<size_t>(::SendMessageW(box, LB_GETCOUNT, 0, 0));
        shownDuringTicks = shown;
        // Lines reported twice the longest lag ago are in the list by now.
        const auto old = std::lower_bound(reported.begin(), reported.end(), now - 2 * lag);
        behind = std::max(behind, static_cast<size_t>(old - reported.begin()) > shown
                                      ? static_cast<size_t>(old - reported.begin()) - shown : 0);
        if (now - began >= 4 * lag) break;
        ::PostMessageW(ticker, kTick, 0, 0);  // the next tick waits before this one reports
        expected.push_back(L"line " + std::to_wstring(expected.size()));
        form_->VespLog(nullptr, expected.back(), 3, 0);
        reported.push_back(Clock::now());
        while (Clock::now() - reported.back() < 2ms) {
            // the tick's own work
        }
    }
    ::DestroyWindow(ticker);
    EXPECT_GT(shownDuringTicks, 0u) << "nothing shown while the ticks lasted, of " << expected.size();
    EXPECT_EQ(behind, 0u) << "lines waited more than twice the longest lag";
    EXPECT_TRUE(WaitUntil([&] { return BoxLines(box).size() == expected.size(); }));
    EXPECT_EQ(BoxLines(box), expected);
}

TEST_F(CorvelFormTest, AnErrorOfAScriptSelectsItAndOtherLevelsDoNot) {
    Open();
    const auto* script = engine_->Find(L"c.vbs");
    form_->VespLog(script, L"progress", 3, 0);
    EXPECT_EQ(ListView_GetSelectedCount(form_->lsvScripts()), 0u);
    form_->VespLog(script, L"Compile error", 0, 0);
    EXPECT_EQ(ListView_GetNextItem(form_->lsvScripts(), -1, LVNI_SELECTED), ItemNamed(L"c.vbs"));
    EXPECT_EQ(GridRows(form_->vleInformation())[0].second, L"c.vbs");
}

TEST_F(CorvelFormTest, StatusListIsRebuiltOnlyOnTheSequenceNumberEvent) {
    status_.QuandHWND = 0xAB;
    status_.SequenceNumber = 7;
    status_.QuandCommand = 'Y';
    status_.QuandCommandChar = 't';
    status_.QuandScreenStatus = 'n';
    status_.QuandPage = 0;
    status_.QuandStatsScreen = 0;
    status_.NewFilename = L"C:\\work\\a.txt";
    status_.AssistCommand = L"s tag . 1";
    Open();
    EXPECT_THAT(GridRows(form_->lsvStatus()),
                ElementsAre(Pair(L"hWnd", L"00AB"), Pair(L"Sequence #", L"7"), Pair(L"Command", L"Y"),
                            Pair(L"Char", L"t"), Pair(L"Screen", L"n"), Pair(L"Page", L""), Pair(L"Stats screen", L""),
                            Pair(L"Filename", L"C:\\work\\a.txt"), Pair(L"Other File", L""),
                            Pair(L"Assist Cmd", L"s tag . 1")));
    engine_->Status.SequenceNumber = 8;
    engine_->OnPropertyChanged(L"Vesp.Other");
    engine_->OnPropertyChanged(L"vesp.sequencenumber");
    EXPECT_EQ(ItemText(form_->lsvStatus(), 1, 1), L"7");
    PumpFor(20ms);
    EXPECT_EQ(ItemText(form_->lsvStatus(), 1, 1), L"7");
    engine_->Status.AssistCommand = L"";
    engine_->OnPropertyChanged(L"Vesp.SequenceNumber");
    EXPECT_EQ(ItemText(form_->lsvStatus(), 1, 1), L"7") << "not inside the tick";
    engine_->Status.SequenceNumber = 9;
    engine_->OnPropertyChanged(L"Vesp.SequenceNumber");
    EXPECT_TRUE(WaitUntil([&] { return ItemText(form_->lsvStatus(), 1, 1) == L"9"; })) << "after it, the last status";
    EXPECT_THAT(GridRows(form_->lsvStatus()),
                ElementsAre(Pair(L"hWnd", L"00AB"), Pair(L"Sequence #", L"9"), Pair(L"Command", L"Y"),
                            Pair(L"Char", L"t"), Pair(L"Screen", L"n"), Pair(L"Page", L""), Pair(L"Stats screen", L""),
                            Pair(L"Filename", L"C:\\work\\a.txt"), Pair(L"Other File", L""),
                            Pair(L"Assist Cmd", L"")));
}

TEST_F(CorvelFormTest, PauseAndResumeChangeCaptionsImagesTipAndStatusColour) {
    Open();
    HWND status = form_->lsvStatus();
    EXPECT_EQ(form_->PauseResumeCaption(), L"&Pause");
    EXPECT_EQ(form_->PauseResumeHint(), L"Temporarily stop reading vesp.dat");
    EXPECT_EQ(ListView_GetBkColor(status), ::GetSysColor(COLOR_WINDOW));

    form_->Execute(IDM_PAUSERESUME);
    EXPECT_FALSE(engine_->Active);
    EXPECT_TRUE(form_->Paused());
    EXPECT_EQ(WindowText(form_->hwnd()), L"Script Host Yarv (paused)");
    EXPECT_EQ(form_->TrayTip(), L"Script Host Yarv (paused)");
    EXPECT_EQ(form_->PauseResumeCaption(), L"&Resume");
    EXPECT_EQ(form_->PauseResumeHint(), L"Resume");
    EXPECT_EQ(form_->PauseResumeImage(), corvel::image::kResume);
    EXPECT_EQ(ListView_GetBkColor(status), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(::SendMessageW(form_->tbrMain(), TB_ISBUTTONCHECKED, IDM_PAUSERESUME, 0));
    EXPECT_EQ(::GetMenuState(form_->pumTray(), IDM_PAUSERESUME, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));

    form_->Execute(IDM_PAUSERESUME);
    EXPECT_TRUE(engine_->Active);
    EXPECT_EQ(WindowText(form_->hwnd()), L"Script Host Yarv");
    EXPECT_EQ(form_->TrayTip(), L"Script Host Yarv");
    EXPECT_EQ(form_->PauseResumeCaption(), L"&Pause");
    EXPECT_EQ(form_->PauseResumeHint(), L"Pause");
    EXPECT_EQ(form_->PauseResumeImage(), corvel::image::kPause);
    EXPECT_EQ(ListView_GetBkColor(status), ::GetSysColor(COLOR_WINDOW));
    EXPECT_FALSE(::SendMessageW(form_->tbrMain(), TB_ISBUTTONCHECKED, IDM_PAUSERESUME, 0));
}

TEST_F(CorvelFormTest, HideShowTogglesTheWindowAndTheTrayMenuFollowsIt) {
    Open(false);
    EXPECT_FALSE(::IsWindowVisible(form_->hwnd()));
    EXPECT_TRUE(form_->TrayIcon()->Added());
    form_->pumTrayPopup();
    EXPECT_EQ(form_->HideShowCaption(), L"S&how");
    EXPECT_EQ(form_->HideShowImage(), corvel::image::kShow);
    EXPECT_EQ(static_cast<UINT>(::GetMenuDefaultItem(form_->pumTray(), FALSE, 0)), static_cast<UINT>(IDM_HIDESHOW));

    form_->TrayIconDblClick();
    EXPECT_TRUE(::IsWindowVisible(form_->hwnd()));
    form_->pumTrayPopup();
    EXPECT_EQ(form_->HideShowCaption(), L"&Hide");
    EXPECT_EQ(form_->HideShowImage(), corvel::image::kHide);

    ::ShowWindow(form_->hwnd(), SW_MINIMIZE);
    form_->actHideShowExecute();
    EXPECT_FALSE(::IsWindowVisible(form_->hwnd()));
    form_->actHideShowExecute();
    EXPECT_TRUE(::IsWindowVisible(form_->hwnd()));
    EXPECT_FALSE(::IsIconic(form_->hwnd())) << "shown restored";
}

TEST_F(CorvelFormTest, AddingFilesCopiesNewScriptsAndListsTheRest) {
    Open();
    const auto scripts = folder_.MakeFolder(L"Scripts");
    const auto outside = folder_.MakeFolder(L"elsewhere");
    WriteFileBytes(outside / L"new.js", "// new\n");
    WriteFileBytes(outside / L"taken.js", "// outside\n");
    WriteFileBytes(scripts / L"taken.js", "// inside\n");
    WriteFileBytes(outside / L"notes.txt", "no language\n");
    WriteFileBytes(scripts / L"here.js", "// already there\n");
    const std::vector<std::wstring> files{(outside / L"new.js").wstring(), (outside / L"taken.js").wstring(),
                                          (outside / L"notes.txt").wstring(), (scripts / L"here.js").wstring()};
    TBoxAnswerer answer;
    form_->actFileOpenAccept(files);
    ASSERT_TRUE(answer.Join());
    EXPECT_EQ(answer.caption(), L"Open script(s)");
    EXPECT_EQ(answer.text(), L"1 files added.\r\n\r\nCould not load the following files:\r\n- " + files[1] + L" (" +
                                 base::SystemMessage(ERROR_FILE_EXISTS) + L")\r\n- " + files[2] +
                                 L"\r\n\r\nUnable to determine the script language.");
    EXPECT_EQ(ReadFileBytes(scripts / L"new.js"), "// new\n");
    EXPECT_EQ(ReadFileBytes(scripts / L"taken.js"), "// inside\n") << "never copied over an existing file";

    TBoxAnswerer second;
    form_->actFileOpenAccept({(scripts / L"HERE.JS").wstring()});
    ASSERT_TRUE(second.Join());
    EXPECT_EQ(second.text(), L"0 files added.");
}

TEST_F(CorvelFormTest, TheDialogStaysOpenWhenNoChosenFileIsAScript) {
    Open();
    EXPECT_TRUE(form_->actFileOpenOpenDialogCanClose(form_->hwnd(), {L"C:\\a.txt", L"C:\\b.js"}));
    EXPECT_TRUE(MessageBoxesOf(::GetCurrentProcessId()).empty());
    TBoxAnswerer answer;
    EXPECT_FALSE(form_->actFileOpenOpenDialogCanClose(form_->hwnd(), {L"C:\\a.txt", L"C:\\b.ini"}));
    ASSERT_TRUE(answer.Join());
    EXPECT_EQ(answer.text(), L"No script files have been selected.");
    EXPECT_EQ(answer.caption(), L"Error") << "the system's default caption";
}

TEST_F(CorvelFormTest, AnEngineThatCannotBeCreatedLeavesNoWindowAndNoIcon) {
    TfrmMain::TOptions options;
    options.ProgramFolder = folder_.path().wstring();
    options.EndsProgram = false;
    options.CreateEngine = [](const std::wstring&) -> std::unique_ptr<corvel::TEngineLink> {
        throw base::WinError(static_cast<DWORD>(REGDB_E_CLASSNOTREG), L"CoCreateInstance", L"Class not registered");
    };
    EXPECT_THROW(TfrmMain form(std::move(options)), base::WinError);
    EXPECT_TRUE(WindowsOfProcess(::GetCurrentProcessId(), corvel::kMainFormClass).empty());
}

TEST_F(CorvelFormTest, AnIconRefusedElevenTimesEndsTheStartBeforeTheEngine) {
    int adds = 0;
    bool engineMade = false;
    TfrmMain::TOptions options;
    options.ProgramFolder = folder_.path().wstring();
    options.EndsProgram = false;
    options.TrayRetryDelayMs = 1;
    options.TrayShell = [&](DWORD message, NOTIFYICONDATAW&) -> BOOL {
        if (message == NIM_ADD) ++adds;
        ::SetLastError(ERROR_TIMEOUT);
        return FALSE;
    };
    options.CreateEngine = [&](const std::wstring& folder) -> std::unique_ptr<corvel::TEngineLink> {
        engineMade = true;
        return std::make_unique<TFakeEngine>(folder);
    };
    EXPECT_THROW(TfrmMain form(std::move(options)), base::WinError);
    EXPECT_EQ(adds, 11);
    EXPECT_FALSE(engineMade);
    EXPECT_TRUE(WindowsOfProcess(::GetCurrentProcessId(), corvel::kMainFormClass).empty());
}

// The file dialog as a user works it: a file name typed, OK pressed; found from another thread
// because the dialog is modal on the test's.
TEST_F(CorvelFormTest, TheOpenDialogKeepsAskingUntilAScriptIsChosenThenAddsIt) {
    Open();
    const auto outside = folder_.MakeFolder(L"elsewhere");
    WriteFileBytes(outside / L"notes.txt", "no language\n");
    WriteFileBytes(outside / L"new.js", "// new\n");
    std::wstring warning, summary;
    std::atomic<bool> done{false}, returned{false};
    std::thread user([&] {
        const DWORD pid = ::GetCurrentProcessId();
        const auto dialogOpen = [&]() -> HWND {
            for (const auto& box : MessageBoxesOf(pid))
                if (::GetDlgItem(box.window, 1148) || ::GetDlgItem(box.window, 1152)) return box.window;
            return nullptr;
        };
        const auto choose = [&](HWND dialog, const std::wstring& file) {
            HWND name = ::GetDlgItem(dialog, 1148) ? ::GetDlgItem(dialog, 1148) : ::GetDlgItem(dialog, 1152);
            ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
        };
        // A box other than the dialog: its text (the dialog has no static text of id 0xFFFF).
        const auto answerBox = [&](std::wstring& text) {
            WaitUntil([&] {
                for (const auto& box : MessageBoxesOf(pid))
                    if (!::GetDlgItem(box.window, 1148) && !::GetDlgItem(box.window, 1152) && !box.text.empty()) {
                        text = box.text;
                        AnswerMessageBox(box.window, IDOK);
                        return true;
                    }
                return false;
            });
        };
        HWND dialog = nullptr;
        if (WaitUntil([&] { return (dialog = dialogOpen()) != nullptr; })) {
            choose(dialog, (outside / L"notes.txt").wstring());
            answerBox(warning);
            if (WaitUntil([&] { return dialogOpen() == dialog; })) {
                choose(dialog, (outside / L"new.js").wstring());
                answerBox(summary);
                done = true;
            }
        }
        // Whatever went wrong, the test's thread must get out of the modal loops.
        WaitUntil([&] {
            for (const auto& box : MessageBoxesOf(pid)) ::PostMessageW(box.window, WM_CLOSE, 0, 0);
            return returned.load();
        });
    });
    form_->Execute(IDM_FILE_OPEN);
    returned = true;
    user.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(warning, L"No script files have been selected.");
    EXPECT_EQ(summary, L"1 files added.");
    EXPECT_EQ(ReadFileBytes(folder_ / L"Scripts" / L"new.js"), "// new\n");
}

TEST_F(CorvelFormTest, ShortcutsRunTheirActionsAndEditActionsWorkOnTheText) {
    Open();
    MSG f5{form_->lsvScripts(), WM_KEYDOWN, VK_F5, 1};
    const int loads = engine_->Loads;
    EXPECT_TRUE(form_->PreTranslate(f5));
    EXPECT_EQ(engine_->Loads, loads + 1) << "F5 reloads";

    Select(L"b.js");
    HWND code = form_->mmoCode();
    form_->EditCommand(IDM_EDIT_SELECTALL, code);
    DWORD start = 1, end = 0;
    ::SendMessageW(code, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(::GetWindowTextLengthW(code)));
    form_->EditCommand(IDM_EDIT_DELETE, code);
    EXPECT_EQ(WindowText(code), L"");
    form_->EditCommand(IDM_EDIT_UNDO, code);
    EXPECT_EQ(WindowText(code), L"// b.js\r\nfunction f() {}\r\n");
    // Not a text control: nothing happens to it.
    form_->EditCommand(IDM_EDIT_DELETE, form_->lsvScripts());
    EXPECT_EQ(ListView_GetItemCount(form_->lsvScripts()), 5 - (form_->GroupView() ? 2 : 0));
}

TEST_F(CorvelFormTest, SplittersResizeThePanesWhileDraggedAndKeepTheMinimum) {
    Open();
    std::vector<HWND> bars;
    for (HWND child = ::GetWindow(form_->hwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == L"TSplitter") bars.push_back(child);
    ASSERT_EQ(bars.size(), 3u);
    const auto width = [](HWND w) {
        RECT r{};
        ::GetWindowRect(w, &r);
        return static_cast<int>(r.right - r.left);
    };
    // The first bar lies between the script list and the pages: dragging it moves the line at once.
    HWND bar = bars[0];
    const int before = width(form_->lsvScripts());
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2 + 40, 10));
    EXPECT_EQ(width(form_->lsvScripts()), before + 40) << "resized while dragging";
    // The bar has moved with the line: the same screen point is now 40 pixels further left in it.
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-2000), 10));
    const int dpi = static_cast<int>(base::DpiFor(form_->hwnd()));
    EXPECT_EQ(width(form_->lsvScripts()), ::MulDiv(50, dpi, 96)) << "no pane below the minimum";
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(2, 10));
    ::SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(100, 10));
    EXPECT_EQ(width(form_->lsvScripts()), ::MulDiv(50, dpi, 96)) << "the drag ended with the button";
}

TEST_F(CorvelFormTest, TabFollowsTheLayoutWithTheTabControlAfterTheScriptList) {
    Open();
    form_->CatchUp();
    ::SetFocus(form_->lsvScripts());
    const auto press = [&](bool shift) {
        BYTE keys[256]{};
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        MSG tab{::GetFocus(), WM_KEYDOWN, VK_TAB, 1};
        EXPECT_TRUE(form_->PreTranslate(tab));
        keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
        return ::GetFocus();
    };
    EXPECT_EQ(press(false), form_->pgcScript());
    EXPECT_EQ(press(false), form_->vleInformation());
    EXPECT_EQ(press(false), form_->lsvStatus());
    EXPECT_EQ(press(false), form_->lbxLog());
    EXPECT_EQ(press(false), form_->lsvScripts()) << "round again";
    EXPECT_EQ(press(true), form_->lbxLog());
    // With a script selected and its code open, the open page takes the place of the grid.
    Select(L"b.js");
    form_->SelectPage(TPage::Code);
    EXPECT_THAT(form_->TabOrder(), ElementsAre(form_->lsvScripts(), form_->pgcScript(), form_->mmoCode(),
                                               form_->lsvStatus(), form_->lbxLog()));
}

// Exit stays the last item of the File menu and of the tray menu; the items added go before it.
TEST_F(CorvelFormTest, FileMenuOpensTheLogFileAndTheScriptsFolderBeforeExit) {
    Open();
    HMENU file = ::GetSubMenu(form_->mnuMain(), 0);
    const auto ids = [](HMENU menu) {
        std::vector<UINT> list;
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) list.push_back(::GetMenuItemID(menu, i));
        return list;
    };
    const UINT separator = 0;
    EXPECT_THAT(ids(file), ElementsAre(IDM_FILE_OPEN, IDM_FILE_EDIT, separator, IDM_FILE_REFRESH, separator,
                                       IDM_FILE_OPENLOG, IDM_FILE_OPENSCRIPTS, separator, IDM_AUTOSTART, separator,
                                       IDM_FILE_EXIT));
    EXPECT_THAT(ids(form_->pumTray()),
                ElementsAre(IDM_HIDESHOW, IDM_PAUSERESUME, separator, IDM_AUTOSTART, separator, IDM_FILE_EXIT));
    const auto caption = [file](UINT id) {
        wchar_t text[64] = {};
        ::GetMenuStringW(file, id, text, 64, MF_BYCOMMAND);
        return std::wstring(text);
    };
    EXPECT_EQ(caption(IDM_FILE_OPENLOG), L"Open log");
    EXPECT_EQ(caption(IDM_FILE_OPENSCRIPTS), L"Open Scripts folder");
    EXPECT_EQ(caption(IDM_AUTOSTART), L"Start with Windows");
    EXPECT_EQ(caption(IDM_FILE_EDIT), L"&Edit\tCtrl+E");

    // Chosen from the menu: the log opens also before its first line, so the file is there for the editor.
    ::SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(IDM_FILE_OPENLOG, 0), 0);
    const std::wstring log = (folder_.path() / L"Corvel.log").wstring();
    EXPECT_THAT(opened_, ElementsAre(log));
    EXPECT_TRUE(std::filesystem::exists(log));
    ::SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(IDM_FILE_OPENSCRIPTS, 0), 0);
    EXPECT_THAT(opened_, ElementsAre(log, engine_->ScriptsFolder()));
}

TEST_F(CorvelFormTest, EveryMenuItemIsDrawnAlikeAlsoThoseWithoutAPicture) {
    Open();
    HMENU menu = form_->mnuMain();
    for (int top = 0; top < ::GetMenuItemCount(menu); ++top) {
        HMENU sub = ::GetSubMenu(menu, top);
        for (int i = 0; i < ::GetMenuItemCount(sub); ++i) {
            MENUITEMINFOW info{sizeof(info)};
            info.fMask = MIIM_BITMAP | MIIM_FTYPE | MIIM_ID;
            ASSERT_TRUE(::GetMenuItemInfoW(sub, static_cast<UINT>(i), TRUE, &info));
            if (info.fType & MFT_SEPARATOR) continue;
            EXPECT_EQ(info.hbmpItem, HBMMENU_CALLBACK) << "menu " << top << " item " << info.wID;
        }
    }
}

// Both checks show what the registry holds when a menu opens, and each item turns that over.
TEST_F(CorvelFormTest, StartWithWindowsChecksFollowTheRegistry) {
    Open();
    const std::wstring command = L"\"" + (folder_.path() / L"Corvel.exe").wstring() + L"\"";
    const RunValueCleaner cleaner(runValueName_, command);
    HMENU file = ::GetSubMenu(form_->mnuMain(), 0);
    const auto checks = [&] {
        ::SendMessageW(form_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
        form_->pumTrayPopup();
        const bool inFile = ::GetMenuState(file, IDM_AUTOSTART, MF_BYCOMMAND) & MF_CHECKED;
        const bool inTray = ::GetMenuState(form_->pumTray(), IDM_AUTOSTART, MF_BYCOMMAND) & MF_CHECKED;
        EXPECT_EQ(inFile, inTray);
        return inFile;
    };
    EXPECT_FALSE(checks());
    ::SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(IDM_AUTOSTART, 0), 0);
    EXPECT_EQ(RunValue(runValueName_), command);
    EXPECT_TRUE(checks());
    cleaner.Clean();  // changed from outside while the window runs
    EXPECT_FALSE(checks());
    ::SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(IDM_AUTOSTART, 0), 0);
    EXPECT_TRUE(checks());
    ::SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(IDM_AUTOSTART, 0), 0);
    EXPECT_EQ(RunValue(runValueName_), std::nullopt);
}

// Edit (menu, toolbar, Ctrl+E) hands the selected script's file to the editor; with none selected it
// is greyed and does nothing.
TEST_F(CorvelFormTest, EditOpensTheSelectedScriptInTheEditor) {
    Open();
    const auto enabled = [&] {
        ::SendMessageW(form_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(::GetSubMenu(form_->mnuMain(), 0)), 0);
        const bool menu = !(::GetMenuState(form_->mnuMain(), IDM_FILE_EDIT, MF_BYCOMMAND) & MF_GRAYED);
        const bool button = ::SendMessageW(form_->tbrMain(), TB_ISBUTTONENABLED, IDM_FILE_EDIT, 0) != 0;
        EXPECT_EQ(menu, button);
        return menu;
    };
    EXPECT_FALSE(enabled());
    form_->Execute(IDM_FILE_EDIT);
    EXPECT_TRUE(edited_.empty());
    Select(L"c.vbs");
    EXPECT_TRUE(enabled());
    form_->Execute(IDM_FILE_EDIT);
    EXPECT_THAT(edited_, ElementsAre(L"C:\\scripts\\c.vbs"));
    ::SetFocus(form_->lsvScripts());
    MSG key{form_->lsvScripts(), WM_KEYDOWN, 'E', 1};
    BYTE keys[256]{};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    const bool handled = form_->PreTranslate(key);
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    EXPECT_TRUE(handled);
    EXPECT_THAT(edited_, ElementsAre(L"C:\\scripts\\c.vbs", L"C:\\scripts\\c.vbs"));
}

// A double click on a line of a script's error takes the user to the place: the script selected, its
// code shown, the caret at the start of the line named. Other lines leave everything as it was.
TEST_F(CorvelFormTest, DoubleClickOnAnErrorLineShowsThePlaceInTheCode) {
    onDisk_[2].Code = L"Dim a\r\nDim b\r\nDim c\r\n";
    Open();
    form_->VespLog(engine_->Find(L"c.vbs"), L"Microsoft VBScript compilation error 1025 on line 2, col 4:\r\n\"Expected end\"", 0, 0);
    form_->VespLog(engine_->Find(L"b.js"), L"(3,1) Object expected - Microsoft JScript runtime error", 3, 0);
    form_->VespLog(nullptr, L"eval . (2,1) >>> [Integer] 2", 3, 0);
    form_->VespLog(engine_->Find(L"b.js"), L"Loading b.js...", 3, 0);
    form_->CatchUp();
    const auto lines = BoxLines(form_->lbxLog());
    ASSERT_EQ(lines.size(), 5u);
    const struct {
        int line;                // of the log list
        const wchar_t* script;   // selected after the double click; null: the selection as it was
        int codeLine;
    } cases[] = {
        {3, nullptr, 0}, {4, nullptr, 0},  // a line of the host's, one of a script's without a place
        {1, L"c.vbs", 2},  // the second line of the message still leads to its place
        {0, L"c.vbs", 2},
        {2, L"b.js", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int before = ListView_GetNextItem(form_->lsvScripts(), -1, LVNI_SELECTED);
        form_->lbxLogDblClick(c.line);
        const int selected = ListView_GetNextItem(form_->lsvScripts(), -1, LVNI_SELECTED);
        if (!c.script) {
            EXPECT_EQ(selected, before);
            continue;
        }
        EXPECT_EQ(selected, ItemNamed(c.script));
        EXPECT_EQ(form_->ActivePage(), TPage::Code);
        DWORD start = 0, end = 0;
        ::SendMessageW(form_->mmoCode(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(static_cast<LRESULT>(start), ::SendMessageW(form_->mmoCode(), EM_LINEINDEX, c.codeLine - 1, 0));
        EXPECT_EQ(start, end);
    }
}

// A broken save selects the script that failed while the reload lists the scripts again: its
// information is shown as for a click on it.
TEST_F(CorvelFormTest, AScriptSelectedAfterAFailedReloadShowsItsInformation) {
    Open();
    engine_->AfterLoad = [this] {
        engine_->OnLog(engine_->Find(L"c.vbs"), L"Microsoft VBScript compilation error 1002 on line 1, col 1:", 0, 0);
    };
    form_->Execute(IDM_FILE_REFRESH);
    EXPECT_EQ(ListView_GetNextItem(form_->lsvScripts(), -1, LVNI_SELECTED), ItemNamed(L"c.vbs"));
    const auto rows = GridRows(form_->vleInformation());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(std::wstring(L"Name"), std::wstring(L"c.vbs")));
    EXPECT_EQ(rows[1], std::make_pair(std::wstring(L"Language"), std::wstring(L"VBScript")));
    EXPECT_THAT(form_->VisiblePages(), ElementsAre(TPage::Information, TPage::Output, TPage::Code));
}

}  // namespace
