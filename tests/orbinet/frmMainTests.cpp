// The main window in-process, without its loop: the log list, the status list, script errors and the text
// dragged out of both lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <optional>
#include <thread>

#include "tests/orbinet/Fakes.h"
#include "base/Gdi.h"
#include "base/MessageLoop.h"
#include "base/Ole.h"
#include "tests/support/TestSupport.h"
#include "orbinet/frmMain.h"
#include "orbinet/modOleDrag.h"

using namespace testing_support;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

namespace {

// LB_GETTEXT takes no buffer size, so the line must fit in 2048 characters with its terminator.
// For an index out of range nothing is copied and the result is empty.
std::wstring ListBoxText(HWND listBox, int i) {
    wchar_t text[2048] = L"";
    ::SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    return text;
}

// Creates a real form for every test and reads its controls with SendMessage, which calls the
// window procedure directly, so most tests need no message loop.
class OrbinetWindow : public ::testing::Test {
protected:
    // Declared before the form so that OLE outlives it when the members are destroyed in reverse
    // order.
    base::OleInit ole;
    orbinet::frmMain form{false};  // in-process: its end must not end the test's loop

    void SetUp() override { orbinet_test::CreateForm(form); }
    HWND Log() const { return form.Control(orbinet::kIdLog); }
    int LogCount() const { return static_cast<int>(::SendMessageW(Log(), LB_GETCOUNT, 0, 0)); }
    std::wstring LogLine(int i) const { return ListBoxText(Log(), i); }
};

TEST_F(OrbinetWindow, AddLogSplitsLinesAndIndentsWithTabs) {
    // The level applies to every line of the text, not just the first: level 2 puts two tabs
    // before each of the three.
    form.AddLog(L"one\r\ntwo\r\nthree", 2);
    form.AddLog(L"top", 0);
    ASSERT_EQ(LogCount(), 4);
    EXPECT_EQ(LogLine(0), L"\t\tone");
    EXPECT_EQ(LogLine(2), L"\t\tthree");
    EXPECT_EQ(LogLine(3), L"top");
    // The newest line is kept selected, which also scrolls it into view.
    EXPECT_EQ(::SendMessageW(Log(), LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(form.LogText(), L"\t\tone\r\n\t\ttwo\r\n\t\tthree\r\ntop");
}

// The status frame and the lists in it reach 8 pixels above the bottom of the design: all of them fit
// inside the client area, whatever the caption and border take at this resolution.
TEST_F(OrbinetWindow, TheClientAreaHoldsEveryControl) {
    RECT client{};
    ASSERT_TRUE(::GetClientRect(form.hwnd(), &client));
    for (int id : {orbinet::kIdPause, orbinet::kIdScripts, orbinet::kIdTabs, orbinet::kIdConsole,
                   orbinet::kIdStatusFrame, orbinet::kIdCurrent, orbinet::kIdLog}) {
        // GetWindowRect gives screen coordinates. Both corners are mapped to the client area
        // before they are compared with its size.
        RECT place{};
        ASSERT_TRUE(::GetWindowRect(form.Control(static_cast<orbinet::ControlId>(id)), &place)) << id;
        ::MapWindowPoints(nullptr, form.hwnd(), reinterpret_cast<POINT*>(&place), 2);
        EXPECT_LE(place.right, client.right) << id;
        EXPECT_LE(place.bottom, client.bottom) << id;
    }
    EXPECT_EQ(client.bottom, base::ScaleForDpi(orbinet::kClientHeight, base::DpiFor(form.hwnd())));
}

TEST_F(OrbinetWindow, HorizontalExtentFollowsTheWidestLine) {
    form.AddLog(L"short", 0);
    const LRESULT narrow = ::SendMessageW(Log(), LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GT(narrow, 4);
    form.AddLog(std::wstring(200, L'W'), 1);
    const LRESULT wide = ::SendMessageW(Log(), LB_GETHORIZONTALEXTENT, 0, 0);
    // The added line has 200 letters, so growth of more than 200 pixels asks for little over a
    // pixel per letter and holds for any usual font.
    EXPECT_GT(wide, narrow + 200);
}

TEST_F(OrbinetWindow, TheLogKeeps1024Lines) {
    // The first line is the widest: once it goes, the extent follows the widest line left.
    form.AddLog(L"line 1" + std::wstring(300, L'W'), 0);
    // Together with the first line this fills the list exactly to its limit, so nothing has been
    // dropped yet.
    for (int i = 2; i <= 1024; ++i) form.AddLog(L"line " + std::to_wstring(i), 0);
    EXPECT_EQ(LogCount(), 1024);
    const LRESULT wide = ::SendMessageW(Log(), LB_GETHORIZONTALEXTENT, 0, 0);
    form.AddLog(L"line 1025", 0);
    EXPECT_EQ(LogCount(), 1024);
    EXPECT_EQ(LogLine(0), L"line 2");
    EXPECT_EQ(LogLine(1023), L"line 1025");
    EXPECT_EQ(::SendMessageW(Log(), LB_GETCURSEL, 0, 0), 1023);
    form.AddLog(L"line 1026", 0);  // the extent is measured before the oldest line goes
    EXPECT_LT(::SendMessageW(Log(), LB_GETHORIZONTALEXTENT, 0, 0), wide / 2);
}

TEST_F(OrbinetWindow, ShowCurrentListsTheStatusWithTooltips) {
    // Fields not set below keep the fake's own values, which is where the screen, page and file
    // name in the expected text come from.
    orbinet_test::FakeStatus status;
    status.window = 0xAB12;
    status.sequence = 42;
    status.command = 0;  // shows as an empty-looking character
    status.commandChar = 't';
    status.stats = 3;
    status.other = L"D:\\other";
    status.assist = L"eval JScript 1";
    form.ShowCurrent(status);
    // The window handle is shown in hexadecimal and the sequence number in decimal. The NUL is
    // appended as a character, since a string literal would be cut off at it.
    const std::wstring expected = std::wstring(L"hWnd\tAB12\r\nSequence #\t42\r\nCommand\t") + L'\0' +
                                  L"\r\nChar\tt\r\nScreen\tn\r\nPage\tp\r\nStats screen\t3\r\n"
                                  L"Filename\tC:\\work\\a.txt\r\nOther file\tD:\\other\r\nAssist command\teval JScript 1";
    // The list view keeps texts up to their first NUL: the command row reads empty there.
    std::wstring shown = expected;
    shown.erase(shown.find(L'\0'), 1);
    EXPECT_EQ(form.CurrentText(), shown);
    // Rows count from 0, so Filename is row 7 and Assist command row 9. The handle in row 0 has no
    // tooltip.
    EXPECT_EQ(form.RowTooltip(7), L"C:\\work\\a.txt");
    EXPECT_EQ(form.RowTooltip(9), L"eval JScript 1");
    EXPECT_EQ(form.RowTooltip(0), L"");
    // The list view asks the window for a row's tooltip.
    wchar_t tip[64] = L"";
    // Filled in as the list view would do it, with the form expected to copy the text into the
    // caller's buffer of 64 characters.
    NMLVGETINFOTIPW ask{};
    ask.hdr.hwndFrom = form.Control(orbinet::kIdCurrent);
    ask.hdr.idFrom = orbinet::kIdCurrent;
    ask.hdr.code = LVN_GETINFOTIPW;
    ask.pszText = tip;
    ask.cchTextMax = 64;
    ask.iItem = 9;
    ::SendMessageW(form.hwnd(), WM_NOTIFY, orbinet::kIdCurrent, reinterpret_cast<LPARAM>(&ask));
    EXPECT_STREQ(tip, L"eval JScript 1");
    const HWND current = form.Control(orbinet::kIdCurrent);
    for (int column = 0; column < 2; ++column) {
        // The width chosen by the form is read before the column is autosized. If it is at least
        // the autosized width, no text in the column is cut off.
        const int width = ListView_GetColumnWidth(current, column);
        ListView_SetColumnWidth(current, column, LVSCW_AUTOSIZE);
        EXPECT_GE(width, ListView_GetColumnWidth(current, column));
    }
    status.file = L"C:\\" + std::wstring(700, L'x');  // longer than a first read of the row takes
    form.ShowCurrent(status);  // refilled, not appended
    // Ten rows again, not twenty: the second call replaces the rows of the first.
    EXPECT_EQ(ListView_GetItemCount(current), 10);
    EXPECT_NE(form.CurrentText().find(L"Filename\t" + status.file + L"\r\n"), std::wstring::npos);
}

TEST_F(OrbinetWindow, ScriptErrorsShowTheFirst100CharactersOfTheText) {
    orbinet::ScriptErrorInfo error;
    error.Line = 3;
    error.Column = 7;
    error.Source = L"Microsoft JScript compilation error";
    error.Description = L"Syntax error";
    // 104 characters, so the cut after 100 removes exactly "REST".
    error.Text = std::wstring(100, L'a') + L"REST";
    form.ShowScriptError(error);
    // Without a text the quoted second line is left out entirely, so the second error adds one
    // line to the log, not two.
    error.Text.clear();
    form.ShowScriptError(error);
    EXPECT_THAT(form.LogText(),
                ::testing::StrEq(L"\tError on line 3, column 7:Microsoft JScript compilation error: Syntax error\r\n"
                                 L"\t\t(\"" + std::wstring(100, L'a') + L"\")\r\n"
                                 L"\tError on line 3, column 7:Microsoft JScript compilation error: Syntax error"));
}

TEST_F(OrbinetWindow, DraggedDataIsPlainTextForCopyingOnly) {
    const std::wstring text = L"a\tb\r\nc";
    const auto data = orbinet::CreateTextDataObject(text);
    FORMATETC unicode{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // GetData hands the memory over to the caller, who must release the medium before using it for
    // the next format.
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&unicode, &medium), S_OK);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(::GlobalLock(medium.hGlobal))), text);
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    FORMATETC ansi{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // The same text is offered in the ANSI format for targets that do not ask for Unicode.
    ASSERT_EQ(data->GetData(&ansi, &medium), S_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(::GlobalLock(medium.hGlobal))), "a\tb\r\nc");
    ::GlobalUnlock(medium.hGlobal);
    ::ReleaseStgMedium(&medium);
    FORMATETC bitmap{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    EXPECT_NE(data->QueryGetData(&bitmap), S_OK);

    const auto source = orbinet::CreateDropSource(MK_LBUTTON);
    // The drag lasts while the button that started it is held, and releasing it drops. Escape
    // cancels even with the button still down.
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
}

// The window with its loop over a recorded status and a scripts folder of the test.
class OrbinetWindowWithScripts : public OrbinetWindow {
protected:
    TempFolder program{false};
    HWND Console() const { return form.Control(orbinet::kIdConsole); }
    std::wstring ConsoleText() const { return WindowText(Console()); }
    // The status the loop reads, once started.
    orbinet_test::FakeStatus* status = nullptr;
    void StartWith(std::initializer_list<std::pair<std::wstring, std::string>> scripts) {
        for (const auto& [name, text] : scripts) {
            std::filesystem::create_directories(program / L"Scripts");
            WriteFileBytes(program / L"Scripts" / name, text);
        }
        form.Start(
            [this] {
                auto made = std::make_unique<orbinet_test::FakeStatus>();
                status = made.get();
                return made;
            },
            program.path().wstring());
    }
    void Select(int entry) {
        ::SendMessageW(form.Control(orbinet::kIdScripts), LB_SETCURSEL, entry, 0);
        form.lstScripts_Click();
    }
    void Tab(int tab) {
        ::SendMessageW(form.Control(orbinet::kIdTabs), TCM_SETCURSEL, tab, 0);
        form.tsScript_Click();
    }
};

TEST_F(OrbinetWindowWithScripts, TheLogFileIsWrittenInTheFolderTheLoopWasGiven) {
    // Named after the program (the test exe here), beside the scripts and settings it was given.
    const std::filesystem::path besideTests = base::ProgramSibling(base::ModulePath(), L".log");
    const std::filesystem::path given = program / besideTests.filename();
    std::error_code ignored;
    std::filesystem::remove(besideTests, ignored);  // an older build's
    StartWith({});
    ASSERT_TRUE(std::filesystem::exists(given));
    EXPECT_NE(ReadFileBytes(given).find("Initializing VespCOM...\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(besideTests));
}

TEST_F(OrbinetWindowWithScripts, ConsoleAndCodeTabsShowTheSelectedScript) {
    // The statement stands outside any function and runs while the script loads, so its output
    // exists before the script is selected.
    const std::string code = "WriteLine('hello');";
    StartWith({{L"a.js", code}});
    EXPECT_FALSE(form.ConsoleEnabled());  // after loading, until a script is selected
    Select(0);
    EXPECT_TRUE(form.ConsoleEnabled());
    EXPECT_EQ(ConsoleText(), L"hello\r\n");
    Tab(1);
    EXPECT_EQ(ConsoleText(), Widen(code));
    Tab(0);
    EXPECT_EQ(ConsoleText(), L"hello\r\n");
    Select(-1);
    EXPECT_FALSE(form.ConsoleEnabled());
    EXPECT_EQ(ConsoleText(), L"hello\r\n");  // the text stays
    // Clearing the selection only disables the console. The old text goes once a tab change fills
    // it again with no script selected.
    Tab(1);
    EXPECT_EQ(ConsoleText(), L"");
}

// A script that writes at every status: the console adds what is new to what it shows, keeps the newest lines
// within its bound, and starts again when the script replaces its Output.
TEST_F(OrbinetWindowWithScripts, TheConsoleAddsNewOutputAndKeepsItsNewestLines) {
    StartWith({{L"w.js", "var n = 0;\n"
                         "function onUpdate(v) {\n"
                         "  n++;\n"
                         "  if (n == 400) Output = 'replaced\\r\\n'; else WriteLine('line ' + n + ' ' + new Array(400).join('x'));\n"
                         "}\n"}});
    ASSERT_NE(status, nullptr);
    Select(0);
    const orbinet::clsScript& script = *form.Loop()->Script(0);
    for (int n = 1; n < 400; ++n) {
        status->Publish('@');
        form.Loop()->Tick();
        if (n == 5) {
            EXPECT_EQ(ConsoleText(), script.Output());
            EXPECT_TRUE(ConsoleText().ends_with(L"line 5 " + std::wstring(399, L'x') + L"\r\n"));
        }
    }
    const std::wstring shown = ConsoleText();
    ASSERT_GT(script.Output().size(), orbinet::kConsoleMaxChars);
    EXPECT_LE(shown.size(), orbinet::kConsoleMaxChars);
    EXPECT_GE(shown.size(), orbinet::kConsoleKeptChars - 420);
    EXPECT_TRUE(script.Output().ends_with(shown));
    EXPECT_TRUE(shown.starts_with(L"line "));
    EXPECT_TRUE(shown.ends_with(L"line 399 " + std::wstring(399, L'x') + L"\r\n"));

    status->Publish('@');
    form.Loop()->Tick();
    EXPECT_EQ(ConsoleText(), L"replaced\r\n");
    Tab(1);
    EXPECT_EQ(ConsoleText().substr(0, 10), L"var n = 0;");
    Tab(0);
    EXPECT_EQ(ConsoleText(), L"replaced\r\n");
}

TEST_F(OrbinetWindowWithScripts, ThePlaceholderCarriesNoScript) {
    StartWith({});
    // The placeholder can be selected like any entry but leads to no script, so the console
    // behaves as if nothing were selected.
    Select(0);
    EXPECT_FALSE(form.ConsoleEnabled());
    Tab(1);
    EXPECT_EQ(ConsoleText(), L"");
    EXPECT_TRUE(::GetWindowLongW(form.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // F5 in the script list loads the scripts again.
    std::filesystem::create_directories(program / L"Scripts");
    // Written after the start, so the list still shows the placeholder until F5 reads the folder
    // again.
    WriteFileBytes(program / L"Scripts" / L"new.js", "");
    ::SendMessageW(form.Control(orbinet::kIdScripts), WM_KEYUP, VK_F5, 0);
    EXPECT_EQ(ListBoxText(form.Control(orbinet::kIdScripts), 0), L"new.js");
}

// The keys of the program's loop: Tab moves to the next control, Alt+P presses "&Pause".
TEST_F(OrbinetWindowWithScripts, TabMovesBetweenControlsAndAltPPressesPause) {
    StartWith({});
    const HWND pause = form.Control(orbinet::kIdPause);
    // The button is disabled until a good status has been read, and a disabled button would not
    // react to its key.
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(pause) != FALSE; }));
    ::SetFocus(form.Control(orbinet::kIdScripts));
    // The message is built by hand and passed straight to the key handling; a true result means it
    // was consumed and must not be dispatched as well.
    MSG tab{::GetFocus(), WM_KEYDOWN, VK_TAB, 0};
    EXPECT_TRUE(base::DialogKeysFor(form.hwnd(), tab));
    EXPECT_EQ(::GetFocus(), form.Control(orbinet::kIdTabs));
    MSG altP{::GetFocus(), WM_SYSCHAR, L'p', 1 << 29};  // bit 29: Alt held
    EXPECT_TRUE(base::DialogKeysFor(form.hwnd(), altP));
    // Gives messages queued by the key press time to be handled before the caption is read.
    PumpFor(50ms);
    EXPECT_EQ(WindowText(pause), L"&Resume");
}

TEST(OrbinetLogLines, Split) {
    EXPECT_THAT(orbinet::LogLines(L"a\r\nb", 1), ElementsAre(L"\ta", L"\tb"));
    // An empty text gives one empty line, not none, so logging it still adds a row.
    EXPECT_THAT(orbinet::LogLines(L"", 0), ElementsAre(L""));
    // Only the pair of carriage return and line feed separates lines; a lone line feed stays in
    // the text.
    EXPECT_THAT(orbinet::LogLines(L"a\nb", 0), ElementsAre(L"a\nb"));
}

}  // namespace

