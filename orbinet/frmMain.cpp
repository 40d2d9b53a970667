#include "frmMain.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "App.h"
#include "base/Gdi.h"
#include "base/Module.h"
#include "base/RedrawSuspended.h"
#include "base/SingleInstance.h"
#include "modListHScroll.h"
#include "modListView.h"
#include "modMessageBeep.h"
#include "modOleDrag.h"
#include "modWindow.h"

namespace orbinet {

namespace {
constexpr UINT_PTR kTimerReadVesp = 1;
constexpr int kIconId = 1;

// The value is shown as unsigned: 255 gives "FF" and -1 gives "FFFFFFFF", at most eight digits for
// a 32-bit long, which fits the buffer.
std::wstring Hex(long value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%lX", static_cast<unsigned long>(value));
    return text;
}

// A code of 0 gives a string holding one null character; ShowCurrent passes it on through c_str(),
// so the cell looks empty.
std::wstring Character(short code) { return std::wstring(1, static_cast<wchar_t>(static_cast<unsigned short>(code))); }

std::wstring ListBoxLine(HWND listBox, int index) {
    const LRESULT length = ::SendMessageW(listBox, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR) return {};
    // LB_GETTEXTLEN leaves out the terminating null, which LB_GETTEXT writes as well, hence the
    // extra place. The resize below cuts it off again.
    std::wstring line(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(listBox, LB_GETTEXT, index, reinterpret_cast<LPARAM>(line.data()));
    line.resize(got == LB_ERR ? 0 : static_cast<size_t>(got));
    return line;
}

std::wstring ListViewText(HWND listView, int item, int column) {
    // The list view tells no length: a buffer it fills to the last place may have cut the text.
    for (size_t size = 512;; size *= 2) {
        std::wstring text(size, L'\0');
        LVITEMW lv{};
        lv.iSubItem = column;
        lv.pszText = text.data();
        lv.cchTextMax = static_cast<int>(size);
        const auto length = static_cast<size_t>(
            ::SendMessageW(listView, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&lv)));
        // At size 512 a length of 510 is accepted, but 511 may be a cut text, so 1024 is tried
        // next. At 65536 the text is taken as it is, which ends the loop.
        if (length + 1 < size || size >= 65536) {
            text.resize(std::min(length, size - 1));
            return text;
        }
    }
}

// 8.25 points, as the forms give their fonts, in pixels at the design resolution.
constexpr int kFontDesignHeight = -11;
}  // namespace

std::vector<CurrentRow> CurrentRows(StatusComponent& status) {
    // A last value of true marks a row whose value ShowCurrent also keeps as the row's tooltip.
    return {
        {L"hWnd", L"hWnd", Hex(status.QuandHWND())},
        {L"Seq", L"Sequence #", std::to_wstring(status.SequenceNumber())},
        {L"Cmd", L"Command", Character(status.QuandCommand())},
        {L"CmdChar", L"Char", Character(status.QuandCommandChar())},
        {L"Screen", L"Screen", Character(status.QuandScreenStatus())},
        {L"Page", L"Page", Character(status.QuandPage())},
        {L"Stats", L"Stats screen", std::to_wstring(status.QuandStatsScreen())},
        {L"File", L"Filename", status.NewFilename(), true},
        {L"Other", L"Other file", status.OtherFilename(), true},
        {L"AssistCmd", L"Assist command", status.AssistCommand(), true},
    };
}

// Splits at each CR LF and puts indent tabs before every piece: "a\r\nb" with indent 1 gives "\ta"
// and "\tb". An empty text still gives one line, a trailing break gives a last line with only the
// tabs, and a negative indent counts as 0.
std::vector<std::wstring> LogLines(const std::wstring& text, int indent) {
    const std::wstring prefix(static_cast<size_t>(indent > 0 ? indent : 0), L'\t');
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(L"\r\n", start);
        lines.push_back(prefix + text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        // This may equal text.size() after a trailing break; find and substr both accept that
        // position.
        start = end + 2;
    }
    return lines;
}

frmMain::frmMain(bool endsProgram) : endsProgram_(endsProgram) {}

frmMain::~frmMain() {
    // The timer goes first so that no tick arrives during the teardown. Destroy is called here
    // rather than left to the base class because WM_DESTROY still needs this class's OnMessage and
    // its loop_.
    timer_.reset();
    Destroy();
}

void frmMain::Create() {
    // A shared icon belongs to the system: nothing to free.
    const auto icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconId),
                                                      IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // Sized from the client area the controls need: a fixed outer size loses the bottom of the status
    // frame to a caption and border taller than the design's.
    const UINT dpi = base::DpiFor(nullptr);
    RECT frame{0, 0, base::ScaleForDpi(kClientWidth, dpi), base::ScaleForDpi(kClientHeight, dpi)};
    base::AdjustWindowRectForDpi(frame, kStyle, false, 0, dpi);
    base::Window::Create(kMainWindowClass, kMainCaption, kStyle, 0, nullptr, icon, CW_USEDEFAULT, CW_USEDEFAULT,
                         frame.right - frame.left, frame.bottom - frame.top);
    CreateControls();
}

void frmMain::CreateControls() {
    dpi_ = base::DpiFor(hwnd());
    const UINT dpi = dpi_;
    MakeFonts(dpi);
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    CreateControl(L"BUTTON", L"&Pause", kChild | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, {8, 8, 169, 33}, kIdPause);
    const HWND scripts = CreateControl(L"LISTBOX", L"", kChild | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                       {8, 48, 169, 199}, kIdScripts, WS_EX_CLIENTEDGE);
    const HWND tabs = CreateControl(WC_TABCONTROLW, L"", kChild | WS_TABSTOP | WS_CLIPSIBLINGS, {184, 8, 529, 25}, kIdTabs);
    const wchar_t* tabNames[] = {L"Console", L"Code"};
    for (int i = 0; i < 2; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(tabNames[i]);
        ::SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    const HWND console = CreateControl(L"EDIT", L"",
                                       kChild | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | WS_DISABLED | ES_MULTILINE |
                                           ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                                       {184, 32, 529, 217}, kIdConsole, WS_EX_CLIENTEDGE);
    ::SendMessageW(console, WM_SETFONT, reinterpret_cast<WPARAM>(consoleFont_.get()), FALSE);
    // Appends are held to the control's limit (30,000 characters by default), a whole text set is not.
    ::SendMessageW(console, EM_SETLIMITTEXT, 0, 0);
    CreateControl(L"BUTTON", L"Status", kChild | BS_GROUPBOX, {8, 256, 705, 209}, kIdStatusFrame);
    // The frame's children are placed relative to the frame but belong to the window, which hears their events.
    const HWND current = CreateControl(WC_LISTVIEWW, L"",
                                       kChild | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                           LVS_NOSORTHEADER,
                                       {8 + 8, 256 + 16, 353, 185}, kIdCurrent, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(current, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    const wchar_t* headings[] = {L"Field", L"Value"};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(headings[i]);
        column.cx = base::ScaleForDpi(i == 0 ? 100 : 240, dpi);
        column.iSubItem = i;
        ::SendMessageW(current, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    const HWND log = CreateControl(L"LISTBOX", L"",
                                   kChild | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                       LBS_USETABSTOPS,
                                   {8 + 368, 256 + 16, 329, 173}, kIdLog, WS_EX_CLIENTEDGE);
    ::SetWindowSubclass(scripts, &frmMain::ControlProc, kIdScripts, reinterpret_cast<DWORD_PTR>(this));
    ::SetWindowSubclass(log, &frmMain::ControlProc, kIdLog, reinterpret_cast<DWORD_PTR>(this));
}

void frmMain::MakeFonts(UINT dpi) {
    font_ = base::CreateFontForDpi(L"Microsoft Sans Serif", kFontDesignHeight, dpi);
    consoleFont_ = base::CreateFontForDpi(L"Courier New", kFontDesignHeight, dpi);
    SetFont(static_cast<HFONT>(font_.get()));
}

void frmMain::DpiChanged(WPARAM wParam, LPARAM lParam) {
    const UINT dpi = base::ApplyDpiChange(hwnd(), wParam, lParam);
    // The old fonts stay alive until every control has its new one.
    const base::UniqueGdi oldFont = std::move(font_), oldConsoleFont = std::move(consoleFont_);
    MakeFonts(dpi);
    layout().Apply(dpi, font());
    ::SendMessageW(Control(kIdConsole), WM_SETFONT, reinterpret_cast<WPARAM>(consoleFont_.get()), TRUE);
    // The columns keep the widths the user gave them, at the new scale.
    const HWND current = Control(kIdCurrent);
    for (int column = 0; column < 2; ++column)
        ListView_SetColumnWidth(current, column, ::MulDiv(ListView_GetColumnWidth(current, column),
                                                          static_cast<int>(dpi), static_cast<int>(dpi_)));
    dpi_ = dpi;
    // The lines' widths in the new font.
    const HWND log = Control(kIdLog);
    logWidths_.clear();
    const LRESULT count = ::SendMessageW(log, LB_GETCOUNT, 0, 0);
    std::wstring line;
    for (LRESULT index = 0; index < count; ++index) {
        line.resize(static_cast<size_t>(std::max<LRESULT>(::SendMessageW(log, LB_GETTEXTLEN, index, 0), 0)) + 1);
        const LRESULT length = ::SendMessageW(log, LB_GETTEXT, index, reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
        logWidths_.push_back(LineWidth(log, line));
    }
    SetHorizontalExtent(log, logWidths_.empty() ? 0 : *std::max_element(logWidths_.begin(), logWidths_.end()));
}

void frmMain::Start(StatusLoop::ComponentFactory createComponent, std::wstring programFolder) {
    const std::wstring program = base::ModulePath();
    const size_t slash = program.rfind(L'\\');
    // A folder that was passed in wins over the program's own. For "C:\tools\orb.exe" and no
    // folder given, folder is "C:\tools", fileName "orb.exe" and object "orb".
    const std::wstring folder = !programFolder.empty()       ? programFolder
                                : slash == std::wstring::npos ? std::wstring()
                                                              : program.substr(0, slash);
    const std::wstring fileName = slash == std::wstring::npos ? program : program.substr(slash + 1);
    std::wstring object = fileName;
    if (const size_t dot = object.rfind(L'.'); dot != std::wstring::npos) object.resize(dot);
    // Beside the settings and scripts the loop reads: the program's folder, or the one a test gave.
    logFile_.emplace(folder + (folder.empty() || folder.back() == L'\\' ? L"" : L"\\") + fileName);
    // Made after the log file, so that lines logged while the loop starts are written there too.
    loop_ = std::make_unique<StatusLoop>(*this, std::move(createComponent), folder, object);
    // The guard's lines go to the log file alone and not to the list box.
    loop_->OnGuardLog = [this](const std::wstring& line) { if (logFile_) logFile_->Write(line); };
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    loop_->Start();
    SetTickPeriod(kTickPeriod);
    // Armed after loop_->Start(), so the ticks this timer brings meet a loop that has been
    // started.
    EnableTick(true);
}

// ---------------------------------------------------------------- display operations

void frmMain::AddLog(const std::wstring& text, int indent) {
    const HWND log = Control(kIdLog);
    // One repaint for the whole change: the list box otherwise redraws on every message below.
    const base::RedrawSuspended suspended(log);
    LRESULT last = LB_ERR;
    for (const std::wstring& line : LogLines(text, indent)) {
        if (logFile_) logFile_->Write(line);
        last = ::SendMessageW(log, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        // A failed add returns a negative value and gets no width, which keeps logWidths_ at one
        // entry per line in the list box.
        if (last >= 0) logWidths_.push_back(LineWidth(log, line));
    }
    // The widths of the lines are kept rather than measured again on every line: the font never changes,
    // and with a full log measuring 1024 lines per added line would slow every tick that logs.
    SetHorizontalExtent(log, logWidths_.empty() ? 0 : *std::max_element(logWidths_.begin(), logWidths_.end()));
    // Selecting the newest line also scrolls it into view.
    if (last != LB_ERR) ::SendMessageW(log, LB_SETCURSEL, static_cast<WPARAM>(last), 0);
    while (static_cast<size_t>(::SendMessageW(log, LB_GETCOUNT, 0, 0)) > kMaxLogLines) {
        ::SendMessageW(log, LB_DELETESTRING, 0, 0);
        if (!logWidths_.empty()) logWidths_.pop_front();
    }
}

void frmMain::ShowCurrent(orbinet::StatusComponent& status) {
    const HWND current = Control(kIdCurrent);
    // The values are read before the list is cleared, so an exception from the status component
    // leaves the old rows in place. The vector must also outlive the messages below, which point
    // into its strings.
    const std::vector<CurrentRow> rows = CurrentRows(status);
    const base::RedrawSuspended suspended(current);
    ListView_DeleteAllItems(current);
    tooltips_.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(rows[i].Caption.c_str());
        item.lParam = static_cast<LPARAM>(i);
        const int index = static_cast<int>(::SendMessageW(current, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMW value{};
        value.iSubItem = 1;
        // The value is a subitem, and its text can be set only once the row exists; index is where
        // the list view put that row.
        value.pszText = const_cast<wchar_t*>(rows[i].Value.c_str());
        ::SendMessageW(current, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&value));
        // Rows without a tooltip add an empty string, so that a row number can be used directly as
        // an index in RowTooltip.
        tooltips_.push_back(rows[i].Tooltip ? rows[i].Value : std::wstring());
    }
    AutoSizeColumns(current);
}

void frmMain::ShowScriptError(const ScriptErrorInfo& error) {
    BeepWarning();
    AddLog(L"Error on line " + std::to_wstring(error.Line) + L", column " + std::to_wstring(error.Column) + L":" +
               error.Source + L": " + error.Description,
           1);
    // At most kErrorTextShown characters of the failing text are logged, so that a long script
    // line does not fill the log.
    if (!error.Text.empty()) AddLog(L"(\"" + error.Text.substr(0, kErrorTextShown) + L"\")", 2);
}

// Unlike a script error, a failed call also brings the window back: it is restored if minimized
// and activated before the error is logged.
void frmMain::ShowCallError(const CallFailure& error) {
    ::ShowWindow(hwnd(), SW_RESTORE);
    ::ShowWindow(hwnd(), SW_SHOW);
    ActivateWindowByCaption(kMainCaption);
    BeepError();
    AddLog(L"Error " + std::to_wstring(error.Number) + L" from " + error.Source + L": " + error.Description, 0);
}

void frmMain::ClearScriptList() { ::SendMessageW(Control(kIdScripts), LB_RESETCONTENT, 0, 0); }

void frmMain::AddScriptEntry(const std::wstring& caption, int index) {
    const HWND scripts = Control(kIdScripts);
    const LRESULT entry = ::SendMessageW(scripts, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    // The script's index is kept with the entry, so SelectedScript does not depend on the entry's
    // position in the list box. A failed add is negative and gets no index.
    if (entry >= 0) ::SendMessageW(scripts, LB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(index));
}

void frmMain::SetConsoleText(const std::wstring& text) { ApplyConsole(console_.ShowText(text)); }

void frmMain::ShowOutput(const clsScript& script) { ApplyConsole(console_.ShowOutput(script.OutputStamp(), script.Output())); }

void frmMain::ApplyConsole(const ConsoleChange& change) {
    if (change.None()) return;
    const HWND console = Control(kIdConsole);
    const auto select = [console](size_t from, size_t to) {
        ::SendMessageW(console, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
    };
    if (change.Replace) {
        ::SetWindowTextW(console, change.Text.c_str());
    } else {
        const size_t end = static_cast<size_t>(::GetWindowTextLengthW(console));
        select(end, end);
        ::SendMessageW(console, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(change.Text.c_str()));
        if (change.CutFront) {
            select(0, change.CutFront);
            ::SendMessageW(console, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        }
    }
    // Output is read from its newest line, as a console is; a script's code from its first.
    if (change.ShowsOutput) {
        const size_t end = static_cast<size_t>(::GetWindowTextLengthW(console));
        select(end, end);
        ::SendMessageW(console, EM_SCROLLCARET, 0, 0);
    }
}

void frmMain::DisableConsole() {
    // The flag is set before the repaint because WM_CTLCOLORSTATIC picks the background colour
    // from it.
    consoleEnabled_ = false;
    ::EnableWindow(Control(kIdConsole), FALSE);
    ::InvalidateRect(Control(kIdConsole), nullptr, TRUE);
}

void frmMain::EnableConsole() {
    consoleEnabled_ = true;
    ::EnableWindow(Control(kIdConsole), TRUE);
    ::InvalidateRect(Control(kIdConsole), nullptr, TRUE);
}

void frmMain::EnablePause(bool enabled) { ::EnableWindow(Control(kIdPause), enabled ? TRUE : FALSE); }

void frmMain::SetPauseCaption(const std::wstring& caption) { ::SetWindowTextW(Control(kIdPause), caption.c_str()); }

bool frmMain::ConsoleTabSelected() { return ::SendMessageW(Control(kIdTabs), TCM_GETCURSEL, 0, 0) == 0; }

void frmMain::KeepOnTop() { orbinet::KeepOnTop(hwnd()); }

void frmMain::EnableTick(bool enabled) {
    tickEnabled_ = enabled;
    // The old timer is ended even when ticks stay on, so enabling again starts a full new period.
    timer_.reset();
    if (enabled) {
        const UINT_PTR id = ::SetTimer(hwnd(), kTimerReadVesp, tickPeriod_, nullptr);
        if (!id) base::ThrowLastError(L"SetTimer");
        timer_ = base::UniqueTimer(hwnd(), id);
    }
}

void frmMain::SetTickPeriod(UINT milliseconds) {
    // Re-arming with the same period would push every tick of a run of assist commands a period later.
    if (milliseconds == tickPeriod_ && tickEnabled_) return;
    // While ticks are off only the period is stored, and the next EnableTick(true) uses it.
    tickPeriod_ = milliseconds;
    if (tickEnabled_) EnableTick(true);
}

std::wstring frmMain::LogText() const {
    const HWND log = Control(kIdLog);
    const int count = static_cast<int>(::SendMessageW(log, LB_GETCOUNT, 0, 0));
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        // The break goes between lines, so the text does not end with one and an empty log gives
        // an empty string.
        if (i) text += L"\r\n";
        text += ListBoxLine(log, i);
    }
    return text;
}

std::wstring frmMain::CurrentText() const {
    const HWND current = Control(kIdCurrent);
    const int count = ListView_GetItemCount(current);
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        if (i) text += L"\r\n";
        // One row becomes its caption, a tab and its value, which pastes as two columns into a
        // spreadsheet.
        text += ListViewText(current, i, 0) + L"\t" + ListViewText(current, i, 1);
    }
    return text;
}

std::wstring frmMain::RowTooltip(int row) const {
    // A row of -1 or one past the end gives an empty string, which OnNotify treats as no tooltip.
    return row >= 0 && static_cast<size_t>(row) < tooltips_.size() ? tooltips_[row] : std::wstring();
}

// ---------------------------------------------------------------- events

clsScript* frmMain::SelectedScript() const noexcept {
    const HWND scripts = Control(kIdScripts);
    const LRESULT selected = ::SendMessageW(scripts, LB_GETCURSEL, 0, 0);
    // With no selection, or before Start has made the loop, there is no script; the callers take
    // null as nothing selected.
    if (selected == LB_ERR || !loop_) return nullptr;
    return loop_->Script(static_cast<int>(::SendMessageW(scripts, LB_GETITEMDATA, selected, 0)));
}

void frmMain::ShowSelectedScript() {
    clsScript* script = SelectedScript();
    if (!script) return;
    if (ConsoleTabSelected())
        ShowOutput(*script);
    else
        SetConsoleText(script->Code());
}

void frmMain::lstScripts_Click() {
    if (SelectedScript()) {
        ShowSelectedScript();
        EnableConsole();
    } else {
        DisableConsole();
    }
}

void frmMain::lstScripts_KeyUp(WPARAM key) {
    if (key == VK_F5 && loop_) loop_->LoadScripts();
}

void frmMain::tsScript_Click() {
    if (SelectedScript())
        ShowSelectedScript();
    else
        SetConsoleText(L"");
}

void frmMain::ShowFromSecondStart() {
    if (::IsIconic(hwnd())) ::ShowWindow(hwnd(), SW_RESTORE);
    ::SetForegroundWindow(hwnd());
}

void frmMain::PauseFromSecondStart(bool pause) {
    if (loop_ && tickEnabled_ == pause) loop_->PauseResume();
}

void frmMain::cmdPause_Click() {
    if (loop_) loop_->PauseResume();
}

void frmMain::lstLog_OLEStartDrag() { DragText(LogText()); }

void frmMain::lvwCurrent_OLEStartDrag() { DragText(CurrentText()); }

void frmMain::tmrReadVesp_Timer() {
    if (loop_) loop_->Tick();
}

LRESULT frmMain::OnNotify(const NMHDR& header) {
    if (header.idFrom == kIdTabs && header.code == TCN_SELCHANGE) {
        tsScript_Click();
    } else if (header.idFrom == kIdCurrent && header.code == LVN_BEGINDRAG) {
        lvwCurrent_OLEStartDrag();
    } else if (header.idFrom == kIdCurrent && header.code == LVN_GETINFOTIPW) {
        // NMHDR is the first member of NMLVGETINFOTIPW, so the header's address is also the
        // structure's. The const is cast away because the answer is written into the buffer that
        // the structure points to.
        auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(const_cast<NMHDR&>(header));
        const std::wstring text = RowTooltip(tip.iItem);
        if (!text.empty() && tip.pszText && tip.cchTextMax > 0) {
            // One place is kept for the null: a cchTextMax of 80 leaves room for 79 characters.
            // wstring::copy does not add the null, so it is written afterwards.
            const size_t room = static_cast<size_t>(tip.cchTextMax) - 1;
            const size_t n = text.size() < room ? text.size() : room;
            text.copy(tip.pszText, n);
            tip.pszText[n] = L'\0';
        }
    }
    return 0;
}

LRESULT frmMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A script's box may be open inside a tick or a load; the window goes once that is over.
    if (const auto answer = base::AnswerEndMessage(message, wParam, lParam, end_)) return *answer;
    if (const auto command = base::HandedCommand(message, wParam)) {
        commands_.Request(*command);
        return 0;
    }
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kIdPause && HIWORD(wParam) == BN_CLICKED) cmdPause_Click();
        if (LOWORD(wParam) == kIdScripts && HIWORD(wParam) == LBN_SELCHANGE) lstScripts_Click();
        return 0;
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == Control(kIdConsole)) {
            const int colour = consoleEnabled_ ? COLOR_WINDOW : COLOR_BTNFACE;
            ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(colour));
            ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(colour));
        }
        break;
    case WM_DPICHANGED:
        DpiChanged(wParam, lParam);
        return 0;
    case WM_TIMER:
        if (wParam == kTimerReadVesp) tmrReadVesp_Timer();
        return 0;
    case WM_DESTROY:
        timer_.reset();
        if (loop_) loop_->End();
        if (endsProgram_) ::PostQuitMessage(0);
        return 0;
    }
    return Default(message, wParam, lParam);
}

LRESULT CALLBACK frmMain::ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR data) noexcept {
    auto* self = reinterpret_cast<frmMain*>(data);
    // F5 loads the scripts from here, and their global code may open a box.
    const base::HandlerScope handler;
    // The procedure is noexcept and called by Windows, so an exception that got out would end the
    // program; it is logged through OnError instead.
    try {
        if (id == kIdScripts && message == WM_KEYUP) {
            // The list box finishes with the key first, because F5 then loads the scripts again
            // and can change the list's contents.
            const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
            self->lstScripts_KeyUp(wParam);
            return result;
        }
        if (id == kIdLog) {
            switch (message) {
            case WM_LBUTTONDOWN:
                self->logButtonDown_ = true;
                self->logDragStart_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                break;
            case WM_LBUTTONUP:
            case WM_CAPTURECHANGED:
                // Without the button or the capture a later move must not start a drag, so both
                // messages clear the flag.
                self->logButtonDown_ = false;
                break;
            case WM_MOUSEMOVE:
                // The drag starts by itself once the mouse leaves the system's drag rectangle.
                if (self->logButtonDown_ && (wParam & MK_LBUTTON) &&
                    (std::abs(GET_X_LPARAM(lParam) - self->logDragStart_.x) > ::GetSystemMetrics(SM_CXDRAG) ||
                     std::abs(GET_Y_LPARAM(lParam) - self->logDragStart_.y) > ::GetSystemMetrics(SM_CYDRAG))) {
                    // Cleared before the drag so that further moves cannot start a second one.
                    // With SM_CXDRAG at 4, a press at x = 100 starts the drag at 105 but not at
                    // 104.
                    self->logButtonDown_ = false;
                    ::ReleaseCapture();
                    self->lstLog_OLEStartDrag();
                    // The move is not passed on, so the list box does not act on it after the
                    // drag.
                    return 0;
                }
                break;
            }
        }
    } catch (const std::exception& e) {
        self->OnError(e);
        return 0;
    } catch (...) {
        self->OnError(std::runtime_error("Unexpected error"));
        return 0;
    }
    // WM_NCDESTROY is the last message a window gets, so the subclass is taken off here, before
    // self can go away; DefSubclassProc still passes the message on.
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, &frmMain::ControlProc, id);
    return ::DefSubclassProc(window, message, wParam, lParam);
}

void frmMain::OnError(const std::exception& error) noexcept {
    // Errors of the window's own events are logged like the loop's.
    try {
        BeepError();
        AddLog(ErrorLogLine(error), 0);
    } catch (...) {
    }
}

// Windows removes a window's timers along with the window, so the handle is only let go here and
// not killed.
void frmMain::OnDestroyed() noexcept { timer_.release(); }

}  // namespace orbinet
