#include "corvel/F_Main.h"

#include <windowsx.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "base/Gdi.h"
#include "base/MessageLoop.h"
#include "base/Module.h"
#include "base/SingleInstance.h"
#include "base/StartAgain.h"
#include "base/WinError.h"
#include "corvel/AddScriptFiles.h"
#include "corvel/InformationRows.h"
#include "corvel/LogLines.h"
#include "corvel/Resource.h"
#include "corvel/StatusRows.h"

namespace corvel {
namespace {

// Posted when the script list lost its selection: the tabs are hidden unless another item is
// selected by then, so that moving from one script to the next keeps the open tab.
constexpr UINT kUpdateTabsMessage = WM_APP + 1;
// Checks, while reports wait, whether the window is to catch up (see TCatchUpPacer). A timer's
// message comes only when no other waits, so the check never goes before a tick or input.
constexpr UINT_PTR kCatchUpTimer = 1;
constexpr COLORREF kMaskColour = RGB(255, 0, 255);
constexpr int kTrayTries = 11;
constexpr int kOpenBufferChars = 64 * 1024;

int Scale(int designPixels, UINT dpi) { return base::ScaleForDpi(designPixels, dpi); }

// A file name's extension in upper case, what the shell tells file types by ("" for none).
std::wstring FileType(const std::wstring& name) {
    const size_t dot = name.find_last_of(L".\\/");
    std::wstring type = dot == std::wstring::npos || name[dot] != L'.' ? std::wstring() : name.substr(dot);
    if (!type.empty()) ::CharUpperBuffW(type.data(), static_cast<DWORD>(type.size()));
    return type;
}

// Drawing of one control suspended while it is rebuilt or appended to. The whole desktop's
// LockWindowUpdate would also freeze other programs' windows; WM_SETREDRAW stops only this one.
class TRedrawSuspended {
public:
    explicit TRedrawSuspended(HWND control) : control_(control) { ::SendMessageW(control_, WM_SETREDRAW, FALSE, 0); }
    TRedrawSuspended(const TRedrawSuspended&) = delete;
    TRedrawSuspended& operator=(const TRedrawSuspended&) = delete;
    ~TRedrawSuspended() {
        ::SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(control_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }

private:
    HWND control_;
};

class TFlag {
public:
    explicit TFlag(bool& flag) : flag_(flag) { flag_ = true; }
    TFlag(const TFlag&) = delete;
    TFlag& operator=(const TFlag&) = delete;
    ~TFlag() { flag_ = false; }

private:
    bool& flag_;
};

bool IsEdit(HWND window) { return window && _wcsicmp(base::ClassName(window).c_str(), L"Edit") == 0; }

HWND CreateChild(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    // Placed by Relayout; the fonts come with ApplyDpi.
    return base::CreateControl(parent, nullptr, className, text, WS_VISIBLE | WS_CLIPSIBLINGS | style, {},
                               static_cast<UINT>(id), exStyle);
}

void AddColumn(HWND list, int index, const wchar_t* caption, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(caption);
    column.cx = width;
    column.iSubItem = index;
    ListView_InsertColumn(list, index, &column);
}

int AddRow(HWND list, const std::wstring& key, const std::wstring& value) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = const_cast<wchar_t*>(key.c_str());
    const int index = ListView_InsertItem(list, &item);
    ListView_SetItemText(list, index, 1, const_cast<wchar_t*>(value.c_str()));
    return index;
}

void MoveTo(HWND window, const RECT& r) {
    if (window) ::MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

std::wstring WithoutFirstAmpersand(std::wstring caption) {
    const size_t amp = caption.find(L'&');
    if (amp != std::wstring::npos) caption.erase(amp, 1);
    return caption;
}

void SetMenuText(HMENU menu, UINT id, const std::wstring& text) {
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    ::SetMenuItemInfoW(menu, id, FALSE, &info);
}

void SetMenuImageCallback(HMENU menu, UINT id) {
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = HBMMENU_CALLBACK;
    ::SetMenuItemInfoW(menu, id, FALSE, &info);
}

// The files of a multiple-selection buffer: one full path, or the folder followed by names.
std::vector<std::wstring> SelectedFiles(const wchar_t* buffer) {
    std::vector<std::wstring> files;
    if (!buffer || !*buffer) return files;
    const std::wstring first = buffer;
    const wchar_t* next = buffer + first.size() + 1;
    if (!*next) return {first};
    std::wstring folder = first;
    if (folder.back() != L'\\') folder += L'\\';
    for (; *next; next += wcslen(next) + 1) files.push_back(folder + next);
    return files;
}

// The information grid has no header to drag: the line between its columns is dragged instead.
// Only the mouse messages ask for the column's edge, and they ask the list past this procedure: a
// width asked of the grid itself on every message came back through here for each, and made each
// row added to the grid cost tens of milliseconds under Wine.
LRESULT CALLBACK GridColumnSizer(HWND grid, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const auto nearEdge = [grid](int x) {
        const int edge = static_cast<int>(::DefSubclassProc(grid, LVM_GETCOLUMNWIDTH, 0, 0));
        return std::abs(x - edge) <= ::GetSystemMetrics(SM_CXDRAG) + 1;
    };
    const int x = GET_X_LPARAM(lParam);
    switch (message) {
    case WM_SETCURSOR: {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(grid, &p);
        if (::GetCapture() == grid || nearEdge(p.x)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        if (nearEdge(x)) {
            ::SetCapture(grid);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (::GetCapture() == grid) {
            ListView_SetColumnWidth(grid, 0, std::max(x, ::GetSystemMetrics(SM_CXDRAG) + 1));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (::GetCapture() == grid) {
            ::ReleaseCapture();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(grid, &GridColumnSizer, 0);
        break;
    }
    return ::DefSubclassProc(grid, message, wParam, lParam);
}

UINT_PTR CALLBACK OpenDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notify->hdr.code != CDN_FILEOK) return 0;
    auto* form = reinterpret_cast<TfrmMain*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
    try {
        if (form && !form->actFileOpenOpenDialogCanClose(::GetParent(dialog), SelectedFiles(notify->lpOFN->lpstrFile))) {
            ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
            return 1;
        }
    } catch (const std::exception& e) {
        base::ShowErrorBox(::GetParent(dialog), kApplicationTitle, e);
    }
    return 0;
}

}  // namespace

std::wstring ScriptsFolderOf(const std::wstring& programFolder) {
    std::wstring folder = programFolder;
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';
    return folder + L"Scripts\\";
}

bool StartsHidden(const std::vector<std::wstring>& arguments) {
    return !arguments.empty() && arguments.front() == L"/hide";
}

// ---------------------------------------------------------------- creation

TfrmMain::TfrmMain(TOptions options) : options_(std::move(options)) {
    if (options_.ProgramFolder.empty()) {
        const std::wstring path = base::ModulePath();
        options_.ProgramFolder = path.substr(0, path.find_last_of(L"\\/") + 1);
    }
    scriptsFolder_ = ScriptsFolderOf(options_.ProgramFolder);
    if (!options_.OpenPath) options_.OpenPath = base::ShellOpen;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    icon_.reset(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)));
    smallIcon_.reset(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_MAINICON), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0)));
    if (!icon_) icon_.reset(::LoadIconW(nullptr, IDI_APPLICATION));
    if (!smallIcon_) smallIcon_.reset(::LoadIconW(nullptr, IDI_APPLICATION));

    // Not WS_CLIPCHILDREN: a group box leaves its inside to the parent's background.
    Create(kMainFormClass, kApplicationTitle, WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, nullptr,
           icon_.get());
    try {
        ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
        dpi_ = base::DpiFor(hwnd());
        panes_ = {Scale(design::kScriptsWidth, dpi_), Scale(design::kStatusHeight, dpi_),
                  Scale(design::kStatusListWidth, dpi_)};
        CreateMenus();
        CreateControls();
        ApplyDpi(dpi_);
        // The design's client size, centred on the screen.
        RECT frame{0, 0, Scale(design::kClientWidth, dpi_), Scale(design::kClientHeight, dpi_)};
        ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_TOPMOST);
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        ::SetWindowPos(hwnd(), HWND_TOPMOST, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                       (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOACTIVATE);
        FormCreate();
        if (options_.Show) {
            ::ShowWindow(hwnd(), SW_SHOW);
            ::UpdateWindow(hwnd());
        }
    } catch (...) {
        // A WM_QUIT now would close the box that reports the failure before anyone reads it.
        options_.EndsProgram = false;
        trayIcon_.reset();
        Destroy();
        throw;
    }
}

TfrmMain::~TfrmMain() {
    // The engine goes first, while the window it reports to still exists, and reports nothing more.
    if (engine_) {
        engine_->OnLog = nullptr;
        engine_->OnPropertyChanged = nullptr;
        engine_->OnReload = nullptr;
        engine_.reset();
    }
    trayIcon_.reset();
    Destroy();
}

void TfrmMain::CreateMenus() {
    mnuMain_ = base::CheckNotNull(::CreateMenu(), L"CreateMenu");
    ::SetMenu(hwnd(), mnuMain_);  // destroyed with the window from here on
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuW(mnuMain_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    ::AppendMenuW(file, MF_STRING, IDM_FILE_OPEN, L"&Open...\tCtrl+O");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_FILE_REFRESH, L"&Refresh\tF5");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_FILE_EXIT, L"E&xit");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_FILE_OPENLOG, L"Open log");
    ::AppendMenuW(file, MF_STRING, IDM_FILE_OPENSCRIPTS, L"Open Scripts folder");
    HMENU edit = ::CreatePopupMenu();
    ::AppendMenuW(mnuMain_, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    ::AppendMenuW(edit, MF_STRING, IDM_EDIT_UNDO, L"&Undo\tCtrl+Z");
    ::AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(edit, MF_STRING, IDM_EDIT_CUT, L"Cu&t\tCtrl+X");
    ::AppendMenuW(edit, MF_STRING, IDM_EDIT_COPY, L"&Copy\tCtrl+C");
    ::AppendMenuW(edit, MF_STRING, IDM_EDIT_PASTE, L"&Paste\tCtrl+V");
    ::AppendMenuW(edit, MF_STRING, IDM_EDIT_DELETE, L"&Delete\tDel");
    ::AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(edit, MF_STRING, IDM_EDIT_SELECTALL, L"Select &All\tCtrl+A");
    HMENU help = ::CreatePopupMenu();
    ::AppendMenuW(mnuMain_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), L"&Help");
    ::AppendMenuW(help, MF_STRING, IDM_HELP_ABOUT, L"&About...");
    // Every item, also Select All without a picture: an item without the callback is laid out
    // apart from the others, and Wine then draws its text over its shortcut.
    for (UINT id : {IDM_FILE_OPEN, IDM_FILE_REFRESH, IDM_FILE_EXIT, IDM_FILE_OPENLOG, IDM_FILE_OPENSCRIPTS, IDM_EDIT_UNDO,
                    IDM_EDIT_CUT, IDM_EDIT_COPY, IDM_EDIT_PASTE, IDM_EDIT_DELETE, IDM_EDIT_SELECTALL})
        SetMenuImageCallback(mnuMain_, id);

    // The pictures come from imlMain, drawn on WM_DRAWITEM.
    pumTray_.Add(IDM_HIDESHOW, hideShowCaption_, base::kMenuDefault, HBMMENU_CALLBACK)
        .Add(IDM_PAUSERESUME, pauseCaption_, base::kMenuPlain, HBMMENU_CALLBACK)
        .Add(IDM_FILE_EXIT, L"E&xit", base::kMenuPlain, HBMMENU_CALLBACK);

    // Edit keys go to the focused text control only; elsewhere they keep their usual meaning.
    ACCEL general[] = {
        {FVIRTKEY, VK_F5, IDM_FILE_REFRESH},
        {FVIRTKEY | FCONTROL, 'O', IDM_FILE_OPEN},
        {FVIRTKEY | FALT, VK_F4, IDM_FILE_EXIT},
    };
    ACCEL all[] = {
        general[0], general[1], general[2],
        {FVIRTKEY | FCONTROL, 'Z', IDM_EDIT_UNDO},
        {FVIRTKEY | FCONTROL, 'X', IDM_EDIT_CUT},
        {FVIRTKEY | FCONTROL, 'C', IDM_EDIT_COPY},
        {FVIRTKEY | FCONTROL, 'V', IDM_EDIT_PASTE},
        {FVIRTKEY, VK_DELETE, IDM_EDIT_DELETE},
        {FVIRTKEY | FCONTROL, 'A', IDM_EDIT_SELECTALL},
    };
    generalAccelerators_ = base::CreateAccelerators(general);
    accelerators_ = base::CreateAccelerators(all);
}

void TfrmMain::CreateToolbar() {
    tbrMain_ = CreateChild(hwnd(), 0, TOOLBARCLASSNAMEW, L"",
                           TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | TBSTYLE_TRANSPARENT | CCS_TOP | CCS_NODIVIDER, IDC_TOOLBAR);
    ::SendMessageW(tbrMain_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
}

void TfrmMain::CreateControls() {
    CreateToolbar();

    lsvScripts_ = CreateChild(hwnd(), WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
                              IDC_SCRIPTS);
    ListView_SetExtendedListViewStyle(lsvScripts_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    AddColumn(lsvScripts_, 0, L"Script", 100);
    const int smallIcon = ::GetSystemMetrics(SM_CXSMICON);
    imlScriptIcons_ = std::make_unique<base::ImageList>(smallIcon, smallIcon, ILC_COLOR32 | ILC_MASK, 8, 8);
    ListView_SetImageList(lsvScripts_, imlScriptIcons_->get(), LVSIL_SMALL);
    // Wine refuses group view: both calls answer 0 and draw no headers. There the list shows
    // the same grouping with a header item per group (InsertHeaderItem).
    if (ListView_EnableGroupView(lsvScripts_, TRUE) == 1 && ListView_IsGroupViewEnabled(lsvScripts_)) {
        groupView_ = true;
        for (int group = 0; group < 2; ++group) {
            LVGROUP g{};
            g.cbSize = sizeof(g);
            g.mask = LVGF_HEADER | LVGF_GROUPID;
            g.pszHeader = const_cast<wchar_t*>(group == 0 ? L"Library" : L"Scripts");
            g.iGroupId = group;
            if (ListView_InsertGroup(lsvScripts_, -1, &g) < 0) groupView_ = false;
        }
        if (!groupView_) ListView_EnableGroupView(lsvScripts_, FALSE);
    }

    pgcScript_ = CreateChild(hwnd(), 0, WC_TABCONTROLW, L"", WS_TABSTOP, IDC_PAGES);
    TCITEMW tab{};
    tab.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    tab.pszText = const_cast<wchar_t*>(L"Information");
    tab.iImage = image::kInformation;
    tab.lParam = static_cast<LPARAM>(TPage::Information);
    TabCtrl_InsertItem(pgcScript_, 0, &tab);

    vleInformation_ = CreateChild(hwnd(), WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                  WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                  IDC_INFORMATION);
    ListView_SetExtendedListViewStyle(vleInformation_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    ::SetWindowSubclass(vleInformation_, &GridColumnSizer, 0, 0);
    AddColumn(vleInformation_, 0, L"Key", design::kKeyColumn);
    AddColumn(vleInformation_, 1, L"Value", design::kValueColumn);
    SetInformationRows(InitialInformationRows());

    mmoConsole_ = CreateChild(hwnd(), WS_EX_CLIENTEDGE, L"Edit", L"",
                              WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, IDC_CONSOLE);
    mmoCode_ = CreateChild(hwnd(), WS_EX_CLIENTEDGE, L"Edit", L"",
                           WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                               ES_AUTOHSCROLL,
                           IDC_CODE);
    for (HWND memo : {mmoConsole_, mmoCode_}) {
        ::SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);  // no 32K cap on scripts and their output
        ::ShowWindow(memo, SW_HIDE);
    }

    splScriptContent_ = std::make_unique<TSplitter>(hwnd(), true, [this] { BeginSplit(0); },
                                                    [this](int delta) { DragSplit(0, delta); });
    splScriptStatus_ = std::make_unique<TSplitter>(hwnd(), false, [this] { BeginSplit(1); },
                                                   [this](int delta) { DragSplit(1, delta); });

    grbStatus_ = CreateChild(hwnd(), 0, L"Button", L"Status", BS_GROUPBOX, IDC_STATUS_GROUP);
    lsvStatus_ = CreateChild(hwnd(), WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_TABSTOP | LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL, IDC_STATUS);
    ListView_SetExtendedListViewStyle(lsvStatus_, LVS_EX_FULLROWSELECT);
    AddColumn(lsvStatus_, 0, L"Field", 80);
    AddColumn(lsvStatus_, 1, L"Value", design::kStatusValueColumn);
    splStatusLog_ = std::make_unique<TSplitter>(hwnd(), true, [this] { BeginSplit(2); },
                                                [this](int delta) { DragSplit(2, delta); });
    lbxLog_ = CreateChild(hwnd(), WS_EX_CLIENTEDGE, L"ListBox", L"",
                          WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, IDC_LOG);
    // A later child lies below the earlier ones: the frames go under what they frame.
    for (HWND frame : {pgcScript_, grbStatus_})
        ::SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TfrmMain::LoadImages() {
    const int size = Scale(design::kImageSize, dpi_);
    const bool large = size >= 24;
    const int source = large ? 32 : 16;
    base::UniqueGdi strip(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(large ? IDB_IMLMAIN32 : IDB_IMLMAIN16),
                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    base::CheckNotNull(strip.get(), L"LoadImageW");
    BITMAP info{};
    ::GetObjectW(strip.get(), sizeof(info), &info);
    const int count = info.bmWidth / source;
    if (size != source) {
        // Whole pixels only, so that the mask colour stays exact.
        base::WindowDc screen(nullptr);
        base::UniqueDc from(::CreateCompatibleDC(screen.get())), to(::CreateCompatibleDC(screen.get()));
        base::UniqueGdi scaled(::CreateCompatibleBitmap(screen.get(), count * size, size));
        {
            base::SelectedObject fromStrip(from.get(), strip.get()), toScaled(to.get(), scaled.get());
            ::SetStretchBltMode(to.get(), COLORONCOLOR);
            ::StretchBlt(to.get(), 0, 0, count * size, size, from.get(), 0, 0, count * source, source, SRCCOPY);
        }
        strip = std::move(scaled);
    }
    auto list = std::make_unique<base::ImageList>(size, size, ILC_COLOR24 | ILC_MASK, count + 1, 2);
    ::ImageList_AddMasked(list->get(), static_cast<HBITMAP>(strip.get()), kMaskColour);
    if (aboutImage_ != image::kNone) aboutImage_ = list->AddIcon(smallIcon_.get());
    ::SendMessageW(tbrMain_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list->get()));
    TabCtrl_SetImageList(pgcScript_, list->get());
    imlMain_ = std::move(list);
}

void TfrmMain::ApplyDpi(UINT dpi) {
    if (dpi != dpi_) {
        const auto rescale = [&](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(dpi_)); };
        panes_ = {rescale(panes_.Scripts), rescale(panes_.Status), rescale(panes_.StatusList)};
        dpi_ = dpi;
    }
    font_ = base::CreateFontForDpi(L"Tahoma", design::kFontHeight, dpi_);
    boldFont_ = base::CreateFontForDpi(L"Tahoma", design::kFontHeight, dpi_, FW_BOLD);
    codeFont_ = base::CreateFontForDpi(L"Courier New", design::kCodeFontHeight, dpi_);
    for (HWND control : {tbrMain_, lsvScripts_, pgcScript_, vleInformation_, mmoConsole_, grbStatus_, lsvStatus_, lbxLog_})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    ::SendMessageW(mmoCode_, WM_SETFONT, reinterpret_cast<WPARAM>(codeFont_.get()), TRUE);

    LoadImages();
    if (::SendMessageW(tbrMain_, TB_BUTTONCOUNT, 0, 0) == 0) {
        const BYTE check = BTNS_CHECK, plain = BTNS_BUTTON, sep = BTNS_SEP;
        TBBUTTON buttons[] = {
            {image::kPause, IDM_PAUSERESUME, TBSTATE_ENABLED, check, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kRefresh, IDM_FILE_REFRESH, TBSTATE_ENABLED, plain, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kOpen, IDM_FILE_OPEN, TBSTATE_ENABLED, plain, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kCut, IDM_EDIT_CUT, 0, plain, {}, 0, 0},
            {image::kCopy, IDM_EDIT_COPY, 0, plain, {}, 0, 0},
            {image::kPaste, IDM_EDIT_PASTE, 0, plain, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kUndo, IDM_EDIT_UNDO, 0, plain, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kTopmost, IDM_WINDOW_TOPMOST, TBSTATE_ENABLED | TBSTATE_CHECKED, check, {}, 0, 0},
        };
        ::SendMessageW(tbrMain_, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
    }
    const int button = Scale(design::kButtonSize, dpi_);
    ::SendMessageW(tbrMain_, TB_SETBUTTONSIZE, 0, MAKELPARAM(button, button));
    ::SendMessageW(tbrMain_, TB_AUTOSIZE, 0, 0);

    ListView_SetColumnWidth(vleInformation_, 0, Scale(design::kKeyColumn, dpi_));
    ListView_SetColumnWidth(vleInformation_, 1, Scale(design::kValueColumn, dpi_));
    ::SendMessageW(lbxLog_, LB_SETITEMHEIGHT, 0, Scale(design::kLogItemHeight, dpi_));
    Relayout();
}

void TfrmMain::Relayout() {
    if (!lbxLog_) return;  // still creating the controls
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    ::SendMessageW(tbrMain_, TB_AUTOSIZE, 0, 0);
    RECT bar{};
    ::GetWindowRect(tbrMain_, &bar);
    TEXTMETRICW metrics{};
    {
        base::WindowDc dc(hwnd());
        base::SelectedObject font(dc.get(), font_.get());
        ::GetTextMetricsW(dc.get(), &metrics);
    }
    const TMainLayout l = LayoutMain(client.right, client.bottom, bar.bottom - bar.top, panes_,
                                     Scale(design::kSplitter, dpi_), metrics.tmHeight, Scale(2, dpi_));
    MoveTo(lsvScripts_, l.Scripts);
    MoveTo(splScriptContent_->hwnd(), l.SplScriptContent);
    MoveTo(pgcScript_, l.Pages);
    MoveTo(splScriptStatus_->hwnd(), l.SplScriptStatus);
    MoveTo(grbStatus_, l.StatusGroup);
    MoveTo(lsvStatus_, l.StatusList);
    MoveTo(splStatusLog_->hwnd(), l.SplStatusLog);
    MoveTo(lbxLog_, l.Log);
    RECT page{0, 0, l.Pages.right - l.Pages.left, l.Pages.bottom - l.Pages.top};
    TabCtrl_AdjustRect(pgcScript_, FALSE, &page);
    ::OffsetRect(&page, l.Pages.left, l.Pages.top);
    for (HWND control : {vleInformation_, mmoConsole_, mmoCode_}) MoveTo(control, page);
    RECT list{};
    ::GetClientRect(lsvScripts_, &list);
    ListView_SetColumnWidth(lsvScripts_, 0, std::max<LONG>(list.right, 1));
}

void TfrmMain::BeginSplit(int) { dragStart_ = panes_; }

void TfrmMain::DragSplit(int which, int delta) {
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    RECT bar{};
    ::GetWindowRect(tbrMain_, &bar);
    const int splitter = Scale(design::kSplitter, dpi_), minPane = Scale(design::kMinPane, dpi_);
    switch (which) {
    case 0:
        panes_.Scripts = ClampPane(dragStart_.Scripts + delta, client.right, splitter, minPane);
        break;
    case 1:
        panes_.Status = ClampPane(dragStart_.Status - delta, client.bottom - (bar.bottom - bar.top), splitter, minPane);
        break;
    default:
        panes_.StatusList = ClampPane(dragStart_.StatusList + delta, client.right - 2 * Scale(2, dpi_), splitter, minPane);
        break;
    }
    Relayout();
    ::UpdateWindow(hwnd());
}

// ---------------------------------------------------------------- FormCreate and the lists

void TfrmMain::ShowTrayIcon() {
    base::TrayIconOptions tray;
    tray.callbackMessage = kTrayMessage;
    tray.version = 0;  // the mouse messages themselves: double click and right button up
    tray.addAttempts = kTrayTries;
    tray.retryDelayMs = options_.TrayRetryDelayMs;
    trayIcon_ = std::make_unique<base::TrayIcon>(hwnd(), tray, options_.TrayShell);
    trayIcon_->SetIcon(smallIcon_.get());
    trayIcon_->SetTip(trayTip_);
    trayIcon_->Add();  // raises once the notification area refused every try
}

void TfrmMain::FormCreate() {
    SetMenuText(mnuMain_, IDM_FILE_EXIT, L"E&xit\tAlt+F4");
    aboutImage_ = imlMain_->AddIcon(smallIcon_.get());
    SetMenuImageCallback(mnuMain_, IDM_HELP_ABOUT);
    ShowTrayIcon();
    engine_ = options_.CreateEngine(scriptsFolder_);
    engine_->OnLog = [this](ScriptRef script, const std::wstring& text, unsigned char level, int indent) {
        VespLog(script, text, level, indent);
    };
    engine_->OnPropertyChanged = [this](const std::wstring& name) { ScriptHostPropertyChanged(name); };
    engine_->OnReload = [this](const std::function<void()>& reload) { ReloadScriptList(reload); };
    engine_->SetActive(true);
    FillStatusList();
    FillScriptList();
    // The guard switched a script off and started this copy: the user hears of it once.
    if (const std::optional<std::wstring> notice = base::TakeRestartNotice()) {
        VespLog(nullptr, *notice, 1, 0);
        try {
            trayIcon_->ShowBalloon(kApplicationTitle, *notice, NIIF_WARNING);
        } catch (const std::exception&) {
            // The log has it.
        }
    }
}

void TfrmMain::InsertHeaderItem(int group) {
    const wchar_t* caption = group == 0 ? L"Library" : L"Scripts";
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = ListView_GetItemCount(lsvScripts_);
    item.pszText = const_cast<wchar_t*>(caption);
    item.iImage = I_IMAGENONE;
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(0);  // no check box
    const int index = ListView_InsertItem(lsvScripts_, &item);
    ListView_SetItemState(lsvScripts_, index, INDEXTOSTATEIMAGEMASK(0), LVIS_STATEIMAGEMASK);
    entries_.push_back({nullptr, group == 0});
}

void TfrmMain::FillScriptList() {
    TFlag filling(filling_);
    ListView_DeleteAllItems(lsvScripts_);
    entries_.clear();
    ::ImageList_RemoveAll(imlScriptIcons_->get());
    int lastGroup = -1;
    std::map<std::wstring, int> typeImages;
    for (ScriptRef script : engine_->Items()) {
        const TScriptInfo info = engine_->Describe(script);
        const int group = info.IsLibrary ? 0 : 1;
        if (!groupView_ && group != lastGroup) InsertHeaderItem(group);
        lastGroup = group;

        // The shell's icon depends on the type alone: one lookup and one image per extension.
        const std::wstring type = FileType(info.Name);
        auto known = typeImages.find(type);
        if (known == typeImages.end()) {
            SHFILEINFOW shell{};
            int image = I_IMAGENONE;
            if (::SHGetFileInfoW(info.Name.c_str(), FILE_ATTRIBUTE_NORMAL, &shell, sizeof(shell),
                                 SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON) &&
                shell.hIcon) {
                const base::UniqueHicon icon(shell.hIcon);
                image = imlScriptIcons_->AddIcon(icon.get());
            }
            known = typeImages.emplace(type, image).first;
        }
        const int imageIndex = known->second;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | (groupView_ ? LVIF_GROUPID : 0);
        item.iItem = ListView_GetItemCount(lsvScripts_);
        item.pszText = const_cast<wchar_t*>(info.Name.c_str());
        item.lParam = reinterpret_cast<LPARAM>(script);
        item.iImage = imageIndex;
        item.iGroupId = group;
        const int index = ListView_InsertItem(lsvScripts_, &item);
        entries_.push_back({script, info.IsLibrary});
        ListView_SetCheckState(lsvScripts_, index, info.Enabled);
    }
    RECT list{};
    ::GetClientRect(lsvScripts_, &list);
    ListView_SetColumnWidth(lsvScripts_, 0, std::max<LONG>(list.right, 1));
    // A script that failed while loading, before it was listed, is selected now that it is.
    const int failed = ItemOfScript(failedScript_);
    failedScript_ = nullptr;
    if (failed >= 0) {
        ListView_SetItemState(lsvScripts_, failed, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(lsvScripts_, failed, FALSE);
    }
    ShowScriptTabs(SelectedItem() >= 0);
}

void TfrmMain::FillStatusList() {
    auto rows = StatusRows(engine_->ReadStatus());
    if (rows.size() == shownStatus_.size() && ListView_GetItemCount(lsvStatus_) == static_cast<int>(rows.size())) {
        // Each list view call costs a good deal under Wine: only the values that changed are set.
        size_t longestBefore = 0, longest = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            longestBefore = std::max(longestBefore, shownStatus_[i].second.size());
            longest = std::max(longest, rows[i].second.size());
            if (rows[i].second != shownStatus_[i].second)
                ListView_SetItemText(lsvStatus_, static_cast<int>(i), 1, const_cast<wchar_t*>(rows[i].second.c_str()));
        }
        if (longest != longestBefore) ListView_SetColumnWidth(lsvStatus_, 1, LVSCW_AUTOSIZE_USEHEADER);
        shownStatus_ = std::move(rows);
        return;
    }
    TRedrawSuspended suspended(lsvStatus_);
    ListView_DeleteAllItems(lsvStatus_);
    shownStatus_.clear();
    for (const auto& [field, value] : rows) AddRow(lsvStatus_, field, value);
    shownStatus_ = std::move(rows);
    // The header's own width counts too: Wine's LVSCW_AUTOSIZE_USEHEADER cuts it on a column
    // that is not the last.
    ListView_SetColumnWidth(lsvStatus_, 0, LVSCW_AUTOSIZE);
    const int header = ListView_GetStringWidth(lsvStatus_, L"Field") + Scale(14, dpi_);
    ListView_SetColumnWidth(lsvStatus_, 0, std::max(ListView_GetColumnWidth(lsvStatus_, 0), header));
    ListView_SetColumnWidth(lsvStatus_, 1, LVSCW_AUTOSIZE_USEHEADER);
}

void TfrmMain::SetInformationRows(const std::vector<std::pair<std::wstring, std::wstring>>& rows) {
    // "Name", "Language" and the separator row stay; the rest is rebuilt.
    while (ListView_GetItemCount(vleInformation_) > 3) ListView_DeleteItem(vleInformation_, 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<int>(i) < ListView_GetItemCount(vleInformation_)) {
            ListView_SetItemText(vleInformation_, static_cast<int>(i), 0, const_cast<wchar_t*>(rows[i].first.c_str()));
            ListView_SetItemText(vleInformation_, static_cast<int>(i), 1, const_cast<wchar_t*>(rows[i].second.c_str()));
        } else {
            AddRow(vleInformation_, rows[i].first, rows[i].second);
        }
    }
}

ScriptRef TfrmMain::ScriptOfItem(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return nullptr;
    return entries_[static_cast<size_t>(item)].Script;
}

int TfrmMain::SelectedItem() const { return ListView_GetNextItem(lsvScripts_, -1, LVNI_SELECTED); }

int TfrmMain::ItemOfScript(ScriptRef script) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (script && entries_[i].Script == script) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- script list, grid and tabs

void TfrmMain::lsvScriptsSelectItem(int item, bool) {
    const bool anySelected = SelectedItem() >= 0;
    const ScriptRef script = ScriptOfItem(item);
    if (anySelected && script) {
        engine_->SetEnabled(script, ListView_GetCheckState(lsvScripts_, item) != FALSE);
        const TScriptInfo info = engine_->Describe(script);
        SetInformationRows(InformationRows(info));
        ::SetWindowTextW(mmoConsole_, WithCrLf(info.Output).c_str());
        ::SetWindowTextW(mmoCode_, WithCrLf(info.Code).c_str());
    }
    if (anySelected)
        ShowScriptTabs(true);
    else
        ::PostMessageW(hwnd(), kUpdateTabsMessage, 0, 0);
}

void TfrmMain::lsvScriptsItemChecked(int item) {
    if (item < 0 || static_cast<size_t>(item) >= entries_.size()) return;
    const TListEntry& entry = entries_[static_cast<size_t>(item)];
    if (!entry.Script) return;
    if (entry.Library) {
        if (!ListView_GetCheckState(lsvScripts_, item)) ListView_SetCheckState(lsvScripts_, item, TRUE);
        return;
    }
    engine_->SetEnabled(entry.Script, ListView_GetCheckState(lsvScripts_, item) != FALSE);
}

std::vector<TPage> TfrmMain::VisiblePages() const {
    std::vector<TPage> pages;
    const int count = TabCtrl_GetItemCount(pgcScript_);
    for (int i = 0; i < count; ++i) {
        TCITEMW tab{};
        tab.mask = TCIF_PARAM;
        TabCtrl_GetItem(pgcScript_, i, &tab);
        pages.push_back(static_cast<TPage>(tab.lParam));
    }
    return pages;
}

TPage TfrmMain::ActivePage() const {
    const auto pages = VisiblePages();
    const int current = TabCtrl_GetCurSel(pgcScript_);
    return current >= 0 && static_cast<size_t>(current) < pages.size() ? pages[static_cast<size_t>(current)]
                                                                        : TPage::Information;
}

void TfrmMain::SelectPage(TPage page) {
    const auto pages = VisiblePages();
    const auto found = std::find(pages.begin(), pages.end(), page);
    if (found == pages.end()) return;
    TabCtrl_SetCurSel(pgcScript_, static_cast<int>(found - pages.begin()));
    ShowPageControl();
    pgcScriptChange();
}

void TfrmMain::ShowScriptTabs(bool show) {
    if (show == scriptTabsShown_) return;
    scriptTabsShown_ = show;
    if (show) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
        tab.pszText = const_cast<wchar_t*>(L"Output");
        tab.iImage = image::kOutput;
        tab.lParam = static_cast<LPARAM>(TPage::Output);
        TabCtrl_InsertItem(pgcScript_, 1, &tab);
        tab.pszText = const_cast<wchar_t*>(L"Code");
        tab.iImage = image::kCode;
        tab.lParam = static_cast<LPARAM>(TPage::Code);
        TabCtrl_InsertItem(pgcScript_, 2, &tab);
    } else {
        if (ActivePage() != TPage::Information) TabCtrl_SetCurSel(pgcScript_, 0);
        while (TabCtrl_GetItemCount(pgcScript_) > 1) TabCtrl_DeleteItem(pgcScript_, 1);
        TabCtrl_SetCurSel(pgcScript_, 0);
    }
    ShowPageControl();
}

void TfrmMain::ShowPageControl() {
    const TPage page = ActivePage();
    ::ShowWindow(vleInformation_, page == TPage::Information ? SW_SHOW : SW_HIDE);
    ::ShowWindow(mmoConsole_, page == TPage::Output ? SW_SHOW : SW_HIDE);
    ::ShowWindow(mmoCode_, page == TPage::Code ? SW_SHOW : SW_HIDE);
}

void TfrmMain::pgcScriptChange() {
    const ScriptRef script = ScriptOfItem(SelectedItem());
    if (script && ActivePage() == TPage::Output)
        ::SetWindowTextW(mmoConsole_, WithCrLf(engine_->Describe(script).Output).c_str());
}

// ---------------------------------------------------------------- engine listeners

void TfrmMain::VespLog(ScriptRef script, const std::wstring& text, unsigned char level, int indent) {
    if (level == 0) ::MessageBeep(MB_ICONWARNING);
    for (std::wstring& line : LogLines(text, indent)) pendingLog_.push_back(std::move(line));
    ScheduleCatchUp();
    if (level == 0 && script) {
        const int item = ItemOfScript(script);
        if (item < 0) failedScript_ = script;  // still loading: selected once listed
        if (item >= 0) {
            ListView_SetItemState(lsvScripts_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(lsvScripts_, item, FALSE);
        }
    }
}

void TfrmMain::ScriptHostPropertyChanged(const std::wstring& name) {
    if (name != L"Vesp.SequenceNumber") return;
    statusDue_ = true;
    ScheduleCatchUp();
}

void TfrmMain::ScheduleCatchUp() {
    if (!pacer_.Reported(TCatchUpPacer::Clock::now())) return;
    const auto period = static_cast<UINT>(TCatchUpPacer::kQuiet.count());
    if (::SetTimer(hwnd(), kCatchUpTimer, period, nullptr)) catchUpTimer_ = base::UniqueTimer(hwnd(), kCatchUpTimer);
    else CatchUp();  // no timer to be had: late replies rather than a log that never catches up
}

void TfrmMain::CatchUpIfDue() {
    if (pacer_.Due(TCatchUpPacer::Clock::now())) CatchUp();
}

void TfrmMain::CatchUp() {
    pacer_.CaughtUp();
    catchUpTimer_.reset();
    AppendLog();
    if (statusDue_) {
        statusDue_ = false;
        FillStatusList();
    }
}

void TfrmMain::AppendLog() {
    if (pendingLog_.empty()) return;
    std::vector<std::wstring> lines = std::move(pendingLog_);
    pendingLog_.clear();
    // Lines that would go at once are not added at all.
    const size_t skip = lines.size() > static_cast<size_t>(kMaxLogLines) ? lines.size() - kMaxLogLines : 0;
    TRedrawSuspended suspended(lbxLog_);
    // The scroll width from the batch's longest line alone: one measurement, not one a line.
    const std::wstring* longest = &lines[skip];
    for (size_t i = skip; i < lines.size(); ++i) {
        ::SendMessageW(lbxLog_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].c_str()));
        if (lines[i].size() > longest->size()) longest = &lines[i];
    }
    auto count = ::SendMessageW(lbxLog_, LB_GETCOUNT, 0, 0);
    while (count > kMaxLogLines) count = ::SendMessageW(lbxLog_, LB_DELETESTRING, 0, 0);
    ::SendMessageW(lbxLog_, LB_SETCURSEL, count - 1, 0);
    SIZE size{};
    {
        base::WindowDc dc(lbxLog_);
        base::SelectedObject font(dc.get(), font_.get());
        ::GetTextExtentPoint32W(dc.get(), longest->c_str(), static_cast<int>(longest->size()), &size);
    }
    const int wanted = static_cast<int>(size.cx * 1.1);
    if (wanted > static_cast<int>(::SendMessageW(lbxLog_, LB_GETHORIZONTALEXTENT, 0, 0)))
        ::SendMessageW(lbxLog_, LB_SETHORIZONTALEXTENT, wanted, 0);
}

// ---------------------------------------------------------------- actions

void TfrmMain::Execute(UINT command) {
    switch (command) {
    case IDM_PAUSERESUME:
        paused_ = !paused_;
        actPauseResumeExecute();
        break;
    case IDM_FILE_REFRESH:
        actFileRefreshExecute();
        break;
    case IDM_FILE_OPEN:
        ShowOpenDialog();
        break;
    case IDM_FILE_EXIT:
        ::SendMessageW(hwnd(), WM_CLOSE, 0, 0);
        break;
    case IDM_EDIT_UNDO:
    case IDM_EDIT_CUT:
    case IDM_EDIT_COPY:
    case IDM_EDIT_PASTE:
    case IDM_EDIT_DELETE:
    case IDM_EDIT_SELECTALL:
        EditCommand(command, ::GetFocus());
        break;
    case IDM_HIDESHOW:
        actHideShowExecute();
        break;
    case IDM_WINDOW_TOPMOST:
        topmost_ = !topmost_;
        actWindowTopmostExecute();
        break;
    case IDM_HELP_ABOUT:
        mnuHelpAboutClick();
        break;
    case IDM_FILE_OPENLOG:
        mnuFileOpenLogClick();
        break;
    case IDM_FILE_OPENSCRIPTS:
        mnuFileOpenScriptsClick();
        break;
    }
}

void TfrmMain::mnuFileOpenLogClick() {
    if (options_.Log) options_.OpenPath(options_.Log->FilePath());
}

void TfrmMain::mnuFileOpenScriptsClick() {
    options_.OpenPath(scriptsFolder_);
}

void TfrmMain::actPauseResumeExecute() {
    if (paused_) {
        engine_->SetActive(false);
        pauseCaption_ = L"&Resume";
        ::SetWindowTextW(hwnd(), (std::wstring(kApplicationTitle) + L" (paused)").c_str());
        ListView_SetBkColor(lsvStatus_, ::GetSysColor(COLOR_BTNFACE));
        ListView_SetTextBkColor(lsvStatus_, ::GetSysColor(COLOR_BTNFACE));
    } else {
        pauseCaption_ = L"&Pause";
        ::SetWindowTextW(hwnd(), kApplicationTitle);
        engine_->SetActive(true);
        ListView_SetBkColor(lsvStatus_, ::GetSysColor(COLOR_WINDOW));
        ListView_SetTextBkColor(lsvStatus_, ::GetSysColor(COLOR_WINDOW));
    }
    ::InvalidateRect(lsvStatus_, nullptr, TRUE);
    trayTip_ = base::WindowText(hwnd());
    if (trayIcon_) trayIcon_->SetTip(trayTip_);
    pauseHint_ = WithoutFirstAmpersand(pauseCaption_);
    UpdatePauseResumeControls();
}

void TfrmMain::UpdatePauseResumeControls() {
    ::SendMessageW(tbrMain_, TB_CHECKBUTTON, IDM_PAUSERESUME, MAKELPARAM(paused_ ? TRUE : FALSE, 0));
    ::SendMessageW(tbrMain_, TB_CHANGEBITMAP, IDM_PAUSERESUME, MAKELPARAM(PauseResumeImage(), 0));
    pumTray_.SetText(IDM_PAUSERESUME, pauseCaption_);
    pumTray_.SetChecked(IDM_PAUSERESUME, paused_);
}

void TfrmMain::actFileRefreshExecute() {
    ReloadScriptList([this] { engine_->LoadAll(); });
}

void TfrmMain::ReloadScriptList(const std::function<void()>& load) {
    TRedrawSuspended suspended(lsvScripts_);
    {
        // The old items carry scripts the load frees: emptied first.
        TFlag filling(filling_);
        ListView_DeleteAllItems(lsvScripts_);
        entries_.clear();
    }
    load();
    FillScriptList();
}

bool TfrmMain::actFileOpenOpenDialogCanClose(HWND dialog, const std::vector<std::wstring>& files) {
    if (AnyScriptFile(files, [this](const std::wstring& f) { return engine_->GetScriptLanguage(f); })) return true;
    ::MessageBoxW(dialog, kNoScriptFilesSelected, nullptr, MB_OK | MB_ICONWARNING);
    return false;
}

void TfrmMain::actFileOpenAccept(const std::vector<std::wstring>& files) {
    std::wstring folder = engine_->ScriptsFolder();
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const TAddFilesResult result =
        AddScriptFiles(files, folder, [this](const std::wstring& f) { return engine_->GetScriptLanguage(f); });
    const TAddFilesSummary summary = AddFilesSummary(result);
    ::MessageBoxW(hwnd(), summary.Text.c_str(), kAddFilesCaption,
                  MB_OK | (summary.Warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

void TfrmMain::ShowOpenDialog() {
    std::vector<wchar_t> buffer(kOpenBufferChars, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hwnd();
    ofn.lpstrFilter = L"All files (*.*)\0*.*\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_ENABLESIZING | OFN_ENABLEHOOK;
    ofn.lpfnHook = &OpenDialogHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
    if (!::GetOpenFileNameW(&ofn)) {
        if (const DWORD error = ::CommDlgExtendedError())
            throw base::WinError(error, L"GetOpenFileNameW", L"The file dialog failed (" + std::to_wstring(error) + L").");
        return;
    }
    actFileOpenAccept(SelectedFiles(buffer.data()));
}

void TfrmMain::actHideShowExecute() {
    if (::IsWindowVisible(hwnd())) {
        ::ShowWindow(hwnd(), SW_HIDE);
        return;
    }
    ::ShowWindow(hwnd(), ::IsIconic(hwnd()) ? SW_RESTORE : SW_SHOW);
    ::SetFocus(hwnd());
    ::SetForegroundWindow(hwnd());
}

void TfrmMain::ShowFromSecondInstance() {
    if (!::IsWindowVisible(hwnd())) return actHideShowExecute();
    if (::IsIconic(hwnd())) ::ShowWindow(hwnd(), SW_RESTORE);
    ::SetForegroundWindow(hwnd());
}

void TfrmMain::actWindowTopmostExecute() {
    ::SendMessageW(tbrMain_, TB_CHECKBUTTON, IDM_WINDOW_TOPMOST, MAKELPARAM(topmost_ ? TRUE : FALSE, 0));
    ::SetWindowPos(hwnd(), topmost_ ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TfrmMain::TrayIconDblClick() { actHideShowExecute(); }

void TfrmMain::pumTrayPopup() {
    if (::IsWindowVisible(hwnd())) {
        hideShowCaption_ = L"&Hide";
        hideShowImage_ = image::kHide;
        if (!::IsChild(hwnd(), ::GetFocus())) ::SetFocus(hwnd());
    } else {
        hideShowCaption_ = L"S&how";
        hideShowImage_ = image::kShow;
    }
    pumTray_.SetText(IDM_HIDESHOW, hideShowCaption_);
    UpdatePauseResumeControls();
}

void TfrmMain::PopupTrayMenu() {
    pumTrayPopup();
    base::TrackAtCursor(hwnd(), pumTray_.get());
}

void TfrmMain::mnuHelpAboutClick() {
    ::MessageBoxW(hwnd(),
                  L"Script Host Yarv\r\n\r\nWritten by the Quand assistants team.\r\n"
                  L"Runs your JScript and VBScript files for Quandrel.",
                  kApplicationTitle, MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- edit commands

void TfrmMain::EditCommand(UINT id, HWND focus) {
    if (!IsEdit(focus)) return;
    switch (id) {
    case IDM_EDIT_UNDO: ::SendMessageW(focus, WM_UNDO, 0, 0); break;
    case IDM_EDIT_CUT: ::SendMessageW(focus, WM_CUT, 0, 0); break;
    case IDM_EDIT_COPY: ::SendMessageW(focus, WM_COPY, 0, 0); break;
    case IDM_EDIT_PASTE: ::SendMessageW(focus, WM_PASTE, 0, 0); break;
    case IDM_EDIT_DELETE: ::SendMessageW(focus, WM_CLEAR, 0, 0); break;
    case IDM_EDIT_SELECTALL: ::SendMessageW(focus, EM_SETSEL, 0, -1); break;
    }
    UpdateEditCommands();
}

void TfrmMain::UpdateEditCommands() {
    HWND focus = ::GetFocus();
    const bool edit = IsEdit(focus);
    const bool writable = edit && !(::GetWindowLongW(focus, GWL_STYLE) & ES_READONLY);
    DWORD start = 0, end = 0;
    if (edit) ::SendMessageW(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool selection = edit && end > start;
    const UINT ids[] = {IDM_EDIT_UNDO, IDM_EDIT_CUT, IDM_EDIT_COPY, IDM_EDIT_PASTE, IDM_EDIT_DELETE, IDM_EDIT_SELECTALL};
    const bool states[] = {
        writable && ::SendMessageW(focus, EM_CANUNDO, 0, 0) != 0,
        writable && selection,
        selection,
        writable && ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE,
        writable && selection,
        edit && ::GetWindowTextLengthW(focus) > 0,
    };
    for (size_t i = 0; i < std::size(ids); ++i) {
        const bool enabled = states[i];
        ::EnableMenuItem(mnuMain_, ids[i], MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        ::SendMessageW(tbrMain_, TB_ENABLEBUTTON, ids[i], MAKELPARAM(enabled ? TRUE : FALSE, 0));
    }
}

std::vector<HWND> TfrmMain::TabOrder() const {
    std::vector<HWND> order;
    for (HWND control : {lsvScripts_, pgcScript_, vleInformation_, mmoConsole_, mmoCode_, lsvStatus_, lbxLog_})
        if (::IsWindowVisible(control) && ::IsWindowEnabled(control)) order.push_back(control);
    return order;
}

bool TfrmMain::PreTranslate(MSG& message) {
    // The frames lie beneath what they frame, so the window order that dialog keys follow puts the
    // tab control last: Tab follows the layout instead.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !(::GetKeyState(VK_CONTROL) & 0x8000) &&
        (message.hwnd == hwnd() || ::IsChild(hwnd(), message.hwnd))) {
        const std::vector<HWND> order = TabOrder();
        if (!order.empty()) {
            HWND focus = ::GetFocus();
            const auto at = std::find_if(order.begin(), order.end(),
                                         [&](HWND control) { return control == focus || ::IsChild(control, focus); });
            const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
            const size_t n = order.size();
            size_t next = back ? n - 1 : 0;
            if (at != order.end()) {
                const size_t i = static_cast<size_t>(at - order.begin());
                next = back ? (i + n - 1) % n : (i + 1) % n;
            }
            ::SetFocus(order[next]);
            if (IsEdit(order[next])) ::SendMessageW(order[next], EM_SETSEL, 0, -1);
            return true;
        }
    }
    HACCEL table = IsEdit(::GetFocus()) ? accelerators_.get() : generalAccelerators_.get();
    return base::TranslateAcceleratorFor(hwnd(), table, message) || base::DialogKeysFor(hwnd(), message);
}

// ---------------------------------------------------------------- menu images

int TfrmMain::ImageOfCommand(UINT id) const {
    switch (id) {
    case IDM_PAUSERESUME: return PauseResumeImage();
    case IDM_HIDESHOW: return hideShowImage_;
    case IDM_FILE_OPEN: return image::kOpen;
    case IDM_FILE_REFRESH: return image::kRefresh;
    case IDM_FILE_EXIT: return image::kExit;
    case IDM_EDIT_UNDO: return image::kUndo;
    case IDM_EDIT_CUT: return image::kCut;
    case IDM_EDIT_COPY: return image::kCopy;
    case IDM_EDIT_PASTE: return image::kPaste;
    case IDM_EDIT_DELETE: return image::kDelete;
    case IDM_WINDOW_TOPMOST: return image::kTopmost;
    case IDM_HELP_ABOUT: return aboutImage_;
    }
    return image::kNone;
}

void TfrmMain::MeasureMenuItem(MEASUREITEMSTRUCT* item) {
    const int size = Scale(design::kImageSize, dpi_);
    item->itemWidth = static_cast<UINT>(size);
    item->itemHeight = static_cast<UINT>(size);
}

void TfrmMain::DrawMenuItem(const DRAWITEMSTRUCT* item) {
    const int index = ImageOfCommand(item->itemID);
    if (index == image::kNone) return;
    const int size = Scale(design::kImageSize, dpi_);
    const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - size) / 2;
    ::ImageList_Draw(imlMain_->get(), index, item->hDC, item->rcItem.left, top,
                     ILD_TRANSPARENT | ((item->itemState & ODS_GRAYED) ? ILD_BLEND50 : 0));
}

// ---------------------------------------------------------------- messages

LRESULT TfrmMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == base::ShowInstanceMessage()) {
        ShowFromSecondInstance();
        return 0;
    }
    switch (message) {
    case WM_SIZE:
        Relayout();
        return 0;
    case WM_DPICHANGED: {
        ApplyDpi(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        if (!control || control == tbrMain_) {
            if (id != IDOK && id != IDCANCEL) Execute(id);
        } else if (IsEdit(control) && (code == EN_SETFOCUS || code == EN_KILLFOCUS || code == EN_CHANGE)) {
            UpdateEditCommands();
        }
        return 0;
    }
    case WM_INITMENUPOPUP:
        UpdateEditCommands();
        return 0;
    case WM_ACTIVATE:
        // Like a dialog: the control that had the focus gets it back when the window returns.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = ::GetFocus(); focus && ::IsChild(hwnd(), focus)) lastFocus_ = focus;
            return 0;
        }
        [[fallthrough]];
    case WM_SETFOCUS:
        ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) && ::IsWindowVisible(lastFocus_) ? lastFocus_ : lsvScripts_);
        return 0;
    case WM_MEASUREITEM:
        if (wParam == 0) {
            MeasureMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (wParam == 0) {
            DrawMenuItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case kTrayMessage:
        switch (base::TrayIcon::Event(lParam)) {
        case WM_LBUTTONDBLCLK: TrayIconDblClick(); break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU: PopupTrayMenu(); break;
        }
        return 0;
    case kUpdateTabsMessage:
        ShowScriptTabs(SelectedItem() >= 0);
        return 0;
    case WM_TIMER:
        if (wParam != kCatchUpTimer) break;
        CatchUpIfDue();
        return 0;
    case WM_CLOSE:
        end_.Request();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // Logging off, or an installer closing the program to replace it.
        if (wParam) end_.Request();
        return 0;
    case WM_DESTROY:
        try {
            if (trayIcon_) trayIcon_->Delete();
        } catch (const std::exception&) {
            // The shell forgets the icons of ended programs anyway.
        }
        if (options_.EndsProgram) ::PostQuitMessage(0);
        return 0;
    default:
        if (trayIcon_ && trayIcon_->HandleTaskbarCreated(message)) return 0;
    }
    return Default(message, wParam, lParam);
}

LRESULT TfrmMain::OnNotify(NMHDR* header) {
    if (header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        static const std::wstring refresh = L"Reload the scripts", open = L"Open", cut = L"Cut", copy = L"Copy",
                                  paste = L"Paste", undo = L"Undo", topmost = L"Keep window topmost";
        const std::wstring* hint = nullptr;
        switch (header->idFrom) {
        case IDM_PAUSERESUME: hint = &pauseHint_; break;
        case IDM_FILE_REFRESH: hint = &refresh; break;
        case IDM_FILE_OPEN: hint = &open; break;
        case IDM_EDIT_CUT: hint = &cut; break;
        case IDM_EDIT_COPY: hint = &copy; break;
        case IDM_EDIT_PASTE: hint = &paste; break;
        case IDM_EDIT_UNDO: hint = &undo; break;
        case IDM_WINDOW_TOPMOST: hint = &topmost; break;
        }
        if (hint) info->lpszText = const_cast<wchar_t*>(hint->c_str());
        return 0;
    }
    if (header->hwndFrom == lsvScripts_) {
        switch (header->code) {
        case LVN_ITEMCHANGING: return OnScriptsItemChanging(*reinterpret_cast<NMLISTVIEW*>(header));
        case LVN_ITEMCHANGED: OnScriptsItemChanged(*reinterpret_cast<NMLISTVIEW*>(header)); return 0;
        case NM_CUSTOMDRAW: return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
        }
    } else if (header->hwndFrom == vleInformation_ && header->code == NM_CUSTOMDRAW) {
        return OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    } else if (header->hwndFrom == pgcScript_ && header->code == TCN_SELCHANGE) {
        ShowPageControl();
        pgcScriptChange();
    }
    return 0;
}

LRESULT TfrmMain::OnScriptsItemChanging(const NMLISTVIEW& change) {
    // A group's header item is never selected or checked.
    if (filling_ || change.iItem < 0 || !(change.uChanged & LVIF_STATE) || ScriptOfItem(change.iItem)) return FALSE;
    const UINT changed = change.uNewState ^ change.uOldState;
    const bool selects = (changed & LVIS_SELECTED) && (change.uNewState & LVIS_SELECTED);
    return selects || (changed & LVIS_STATEIMAGEMASK) ? TRUE : FALSE;
}

void TfrmMain::OnScriptsItemChanged(const NMLISTVIEW& change) {
    // No engine: the window is going (the engine goes first), its list may still report.
    if (filling_ || !engine_ || change.iItem < 0 || !(change.uChanged & LVIF_STATE)) return;
    const UINT changed = change.uNewState ^ change.uOldState;
    if ((changed & LVIS_STATEIMAGEMASK) && (change.uOldState & LVIS_STATEIMAGEMASK)) lsvScriptsItemChecked(change.iItem);
    if (changed & LVIS_SELECTED) lsvScriptsSelectItem(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
}

LRESULT TfrmMain::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        if (draw->nmcd.hdr.hwndFrom == vleInformation_) return CDRF_NOTIFYSUBITEMDRAW;
        if (!ScriptOfItem(static_cast<int>(draw->nmcd.dwItemSpec))) {
            ::SelectObject(draw->nmcd.hdc, boldFont_.get());
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        // The key column looks fixed, like the grid's title cells.
        draw->clrTextBk = ::GetSysColor(draw->iSubItem == 0 ? COLOR_BTNFACE : COLOR_WINDOW);
        return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
}

void TfrmMain::OnError(const std::exception& error) noexcept { base::ShowErrorBox(hwnd(), kApplicationTitle, error); }

}  // namespace corvel
