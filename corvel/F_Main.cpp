#include "corvel/F_Main.h"

#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "base/Autostart.h"
#include "base/Gdi.h"
#include "base/MessageLoop.h"
#include "base/RedrawSuspended.h"
#include "base/Module.h"
#include "base/SingleInstance.h"
#include "base/StartAgain.h"
#include "base/WinError.h"
#include "corvel/AddScriptFiles.h"
#include "corvel/OpenScriptsDialog.h"
#include "corvel/PaneControls.h"
#include "corvel/Resource.h"

namespace corvel {
namespace {

// Posted when the script list lost its selection: the tabs are hidden unless another item is
// selected by then, so that moving from one script to the next keeps the open tab.
constexpr UINT kUpdateTabsMessage = WM_APP + 1;
// Checks, while reports wait, whether the window is to catch up (see TCatchUpPacer). A timer's
// message comes only when no other waits, so the check never goes before a tick or input.
constexpr UINT_PTR kCatchUpTimer = 1;
// Posted for a slice of a catch-up that is due: after the messages waiting, before those to come.
constexpr UINT kCatchUpMessage = WM_APP + 2;
constexpr COLORREF kMaskColour = RGB(255, 0, 255);
constexpr int kTrayTries = 11;

int Scale(int designPixels, UINT dpi) { return base::ScaleForDpi(designPixels, dpi); }

bool IsEdit(HWND window) { return window && _wcsicmp(base::ClassName(window).c_str(), L"Edit") == 0; }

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

}  // namespace

std::wstring ScriptsFolderOf(const std::wstring& programFolder) {
    std::wstring folder = programFolder;
    if (folder.empty() || (folder.back() != L'\\' && folder.back() != L'/')) folder += L'\\';
    return folder + L"Scripts\\";
}

bool StartsHidden(const std::vector<std::wstring>& arguments) {
    return base::ParseControlSwitch(arguments, kSwitches).Command == base::ControlCommand::Hide;
}

// ---------------------------------------------------------------- creation

TfrmMain::TfrmMain(TOptions options) : options_(std::move(options)) {
    // The start is the outermost call while it runs: a close asked for inside it (a script's box
    // at load, a call to the shell) ends the program once it has returned, not halfway through.
    const base::HandlerScope starting;
    if (options_.ProgramFolder.empty()) {
        const std::wstring path = base::ModulePath();
        options_.ProgramFolder = path.substr(0, path.find_last_of(L"\\/") + 1);
    }
    scriptsFolder_ = ScriptsFolderOf(options_.ProgramFolder);
    if (!options_.OpenPath) options_.OpenPath = [this](const std::wstring& path) { base::ShellOpen(path, hwnd()); };
    if (!options_.EditPath) options_.EditPath = base::ShellEdit;
    if (options_.ProgramPath.empty()) options_.ProgramPath = base::ModulePath();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // At the system's DPI, the notification area's.
    const UINT systemDpi = base::DpiFor(nullptr);
    icon_ = base::LoadIconForDpi(instance, MAKEINTRESOURCEW(IDI_MAINICON), base::IconSize::Large, systemDpi);
    smallIcon_ = base::LoadIconForDpi(instance, MAKEINTRESOURCEW(IDI_MAINICON), base::IconSize::Small, systemDpi);
    if (!icon_) icon_.reset(::LoadIconW(nullptr, IDI_APPLICATION));
    if (!smallIcon_) smallIcon_.reset(::LoadIconW(nullptr, IDI_APPLICATION));

    // Not WS_CLIPCHILDREN: a group box leaves its inside to the parent's background.
    Create(kMainFormClass, kApplicationTitle, WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, nullptr,
           icon_.get());
    try {
        if (options_.Created) options_.Created(hwnd());
        ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
        dpi_ = base::DpiFor(hwnd());
        panes_ = {Scale(design::kScriptsWidth, dpi_), Scale(design::kStatusHeight, dpi_),
                  Scale(design::kStatusListWidth, dpi_)};
        // The engine reports into its panes from its first line on, and an icon the notification
        // area refuses ends the start before any script runs: both come first. The rest (the other
        // controls, menus, fonts and pictures, the window's place) is made while the engine waits
        // for its first tick.
        CreateEnginePanes();
        ShowTrayIcon();
        StartEngine();
        CreateControls();
        CreateMenus();
        ApplyDpi(dpi_);
        // The design's client size, centred on the screen.
        RECT frame{0, 0, Scale(design::kClientWidth, dpi_), Scale(design::kClientHeight, dpi_)};
        base::AdjustWindowRectForDpi(frame, WS_OVERLAPPEDWINDOW, true, WS_EX_TOPMOST, dpi_);
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        ::SetWindowPos(hwnd(), HWND_TOPMOST, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                       (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOACTIVATE);
        FormCreate();
        if (options_.Show) {
            // Painted from the message loop: a tick of the engine, due by now, goes first.
            ::ShowWindow(hwnd(), SW_SHOW);
        }
    } catch (...) {
        // A WM_QUIT now would close the box that reports the failure before anyone reads it.
        options_.EndsProgram = false;
        ReleaseEngine();
        notices_.reset();
        trayIcon_.reset();
        Destroy();
        throw;
    }
}

TfrmMain::~TfrmMain() {
    ReleaseEngine();
    notices_.reset();
    trayIcon_.reset();
    Destroy();
}

void TfrmMain::ReleaseEngine() noexcept {
    // The engine goes first, while the window it reports to still exists, and reports nothing more.
    if (!engine_) return;
    engine_->OnLog = nullptr;
    engine_->OnPropertyChanged = nullptr;
    engine_->OnReload = nullptr;
    engine_->OnLoadFailed = nullptr;
    engine_.reset();
}

void TfrmMain::CreateMenus() {
    mnuMain_ = base::CheckNotNull(::CreateMenu(), L"CreateMenu");
    ::SetMenu(hwnd(), mnuMain_);  // destroyed with the window from here on
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuW(mnuMain_, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    ::AppendMenuW(file, MF_STRING, IDM_FILE_OPEN, L"&Open...\tCtrl+O");
    ::AppendMenuW(file, MF_STRING, IDM_FILE_EDIT, L"&Edit\tCtrl+E");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_FILE_REFRESH, L"&Refresh\tF5");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_FILE_OPENLOG, L"Open log");
    ::AppendMenuW(file, MF_STRING, IDM_FILE_OPENSCRIPTS, L"Open Scripts folder");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_AUTOSTART, L"Start with Windows");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, IDM_FILE_EXIT, L"E&xit");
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
    for (UINT id : {IDM_FILE_OPEN, IDM_FILE_EDIT, IDM_FILE_REFRESH, IDM_FILE_EXIT, IDM_FILE_OPENLOG, IDM_FILE_OPENSCRIPTS,
                    IDM_AUTOSTART, IDM_EDIT_UNDO, IDM_EDIT_CUT, IDM_EDIT_COPY, IDM_EDIT_PASTE, IDM_EDIT_DELETE, IDM_EDIT_SELECTALL})
        SetMenuImageCallback(mnuMain_, id);

    // The pictures come from imlMain, drawn on WM_DRAWITEM.
    pumTray_.Add(IDM_HIDESHOW, hideShowCaption_, base::kMenuDefault, HBMMENU_CALLBACK)
        .Add(IDM_PAUSERESUME, pauseCaption_, base::kMenuPlain, HBMMENU_CALLBACK)
        .Separator()
        .Add(IDM_AUTOSTART, L"Start with Windows", base::kMenuPlain, HBMMENU_CALLBACK)
        .Separator()
        .Add(IDM_FILE_EXIT, L"E&xit", base::kMenuPlain, HBMMENU_CALLBACK);

    // Edit keys go to the focused text control only; elsewhere they keep their usual meaning.
    ACCEL general[] = {
        {FVIRTKEY, VK_F5, IDM_FILE_REFRESH},
        {FVIRTKEY | FCONTROL, 'O', IDM_FILE_OPEN},
        {FVIRTKEY | FCONTROL, 'E', IDM_FILE_EDIT},
        {FVIRTKEY | FALT, VK_F4, IDM_FILE_EXIT},
    };
    ACCEL all[] = {
        general[0], general[1], general[2], general[3],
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

void TfrmMain::CreateEnginePanes() {
    scriptList_ = std::make_unique<TScriptListPane>(hwnd(), IDC_SCRIPTS);
    statusPane_ = std::make_unique<TStatusPane>(hwnd(), IDC_STATUS);
    logPane_ = std::make_unique<TLogPane>(hwnd(), IDC_LOG);
}

void TfrmMain::CreateControls() {
    CreateToolbar();
    pages_ = std::make_unique<TScriptPages>(hwnd(), IDC_PAGES,
                                            TScriptPages::TImages{image::kInformation, image::kOutput, image::kCode});
    information_ = std::make_unique<TInformationPane>(hwnd(), IDC_INFORMATION);
    output_ = std::make_unique<TOutputPane>(hwnd(), IDC_CONSOLE, IDC_CODE);
    pages_->SetPageControls(information_->hwnd(), output_->mmoConsole(), output_->mmoCode());

    splScriptContent_ = std::make_unique<TSplitter>(hwnd(), true, [this] { BeginSplit(0); },
                                                    [this](int delta) { DragSplit(0, delta); });
    splScriptStatus_ = std::make_unique<TSplitter>(hwnd(), false, [this] { BeginSplit(1); },
                                                   [this](int delta) { DragSplit(1, delta); });

    grbStatus_ = CreateChild(hwnd(), 0, L"Button", L"Status", BS_GROUPBOX, IDC_STATUS_GROUP);
    splStatusLog_ = std::make_unique<TSplitter>(hwnd(), true, [this] { BeginSplit(2); },
                                                [this](int delta) { DragSplit(2, delta); });
    // The children in the order of the layout (Tab follows it), whatever order they were made in;
    // the frames go under what they frame.
    for (HWND control : {tbrMain_, scriptList_->hwnd(), information_->hwnd(), output_->mmoConsole(),
                         output_->mmoCode(), splScriptContent_->hwnd(), splScriptStatus_->hwnd(), statusPane_->hwnd(),
                         splStatusLog_->hwnd(), logPane_->hwnd(), pages_->hwnd(), grbStatus_})
        ::SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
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
    pages_->SetImageList(list->get());
    imlMain_ = std::move(list);
}

void TfrmMain::ApplyDpi(UINT dpi) {
    if (dpi != dpi_) {
        const auto rescale = [&](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(dpi_)); };
        panes_ = {rescale(panes_.Scripts), rescale(panes_.Status), rescale(panes_.StatusList)};
        dpi_ = dpi;
    }
    statusPane_->SetDpi(dpi_);
    font_ = base::CreateFontForDpi(L"Tahoma", design::kFontHeight, dpi_);
    boldFont_ = base::CreateFontForDpi(L"Tahoma", design::kFontHeight, dpi_, FW_BOLD);
    scriptList_->SetHeaderFont(static_cast<HFONT>(boldFont_.get()));
    codeFont_ = base::CreateFontForDpi(L"Courier New", design::kCodeFontHeight, dpi_);
    for (HWND control : {tbrMain_, scriptList_->hwnd(), pages_->hwnd(), information_->hwnd(), grbStatus_,
                         statusPane_->hwnd(), logPane_->hwnd()})
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    output_->SetFonts(static_cast<HFONT>(font_.get()), static_cast<HFONT>(codeFont_.get()));

    LoadImages();
    if (::SendMessageW(tbrMain_, TB_BUTTONCOUNT, 0, 0) == 0) {
        const BYTE check = BTNS_CHECK, plain = BTNS_BUTTON, sep = BTNS_SEP;
        TBBUTTON buttons[] = {
            {image::kPause, IDM_PAUSERESUME, TBSTATE_ENABLED, check, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kRefresh, IDM_FILE_REFRESH, TBSTATE_ENABLED, plain, {}, 0, 0},
            {0, 0, 0, sep, {}, 0, 0},
            {image::kOpen, IDM_FILE_OPEN, TBSTATE_ENABLED, plain, {}, 0, 0},
            {image::kEdit, IDM_FILE_EDIT, 0, plain, {}, 0, 0},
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

    information_->SetDpi(dpi_);
    logPane_->SetDpi(dpi_);
    Relayout();
}

void TfrmMain::Relayout() {
    if (!font_) return;  // the controls and their font are not all made yet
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
    MoveTo(scriptList_->hwnd(), l.Scripts);
    MoveTo(splScriptContent_->hwnd(), l.SplScriptContent);
    MoveTo(pages_->hwnd(), l.Pages);
    MoveTo(splScriptStatus_->hwnd(), l.SplScriptStatus);
    MoveTo(grbStatus_, l.StatusGroup);
    MoveTo(statusPane_->hwnd(), l.StatusList);
    MoveTo(splStatusLog_->hwnd(), l.SplStatusLog);
    MoveTo(logPane_->hwnd(), l.Log);
    const RECT page = pages_->PageRect(l.Pages);
    for (HWND control : {information_->hwnd(), output_->mmoConsole(), output_->mmoCode()}) MoveTo(control, page);
    scriptList_->FitColumn();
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
    notices_ = std::make_unique<base::TrayNotices>(*trayIcon_, kApplicationTitle);
}

void TfrmMain::StartEngine() {
    engine_ = options_.CreateEngine(scriptsFolder_);
    engine_->OnLog = [this](ScriptRef script, const std::wstring& text, unsigned char level, int indent) {
        VespLog(script, text, level, indent);
    };
    engine_->OnPropertyChanged = [this](const std::wstring& name) { ScriptHostPropertyChanged(name); };
    engine_->OnReload = [this](const std::function<void()>& reload) { ReloadScriptList(reload); };
    // A window on the screen shows the error in its log and selects the script; hidden, a balloon tells.
    // The first load comes before the window is shown: then what the start asked for counts.
    engine_->OnLoadFailed = [this](const std::wstring& notice) {
        const bool hidden = ControlsMade() ? !::IsWindowVisible(hwnd()) : !options_.Show;
        if (hidden && notices_) notices_->Post(notice);
    };
    engine_->SetActive(true);
}

void TfrmMain::FormCreate() {
    SetMenuText(mnuMain_, IDM_FILE_EXIT, L"E&xit\tAlt+F4");
    aboutImage_ = imlMain_->AddIcon(smallIcon_.get());
    SetMenuImageCallback(mnuMain_, IDM_HELP_ABOUT);
    FillStatusList();
    {
        // One layout of the list for all its items, not one an item.
        base::RedrawSuspended suspended(scriptList_->hwnd());
        FillScriptList();
    }
    // The guard switched a script off and started this copy: the user hears of it once.
    if (const std::optional<std::wstring> notice = base::TakeRestartNotice()) {
        VespLog(nullptr, *notice, 1, 0);
        if (options_.Log) options_.Log->WriteMessage(*notice, 0);  // why the script is off, for later readers too
        notices_->Post(*notice);
    }
}

void TfrmMain::FillScriptList() {
    scriptList_->Fill(*engine_);
    const int selected = scriptList_->SelectedItem();
    const bool anySelected = selected >= 0;
    // The list reports nothing while it fills: neither that emptying it took the selection (the grid
    // would keep the rows of a script the reload freed), nor that it selected a script that failed
    // to load (the grid would stay blank).
    if (anySelected) lsvScriptsSelectItem(selected, true);
    else information_->ShowNoScript();
    pages_->ShowScriptTabs(anySelected);
    UpdateScriptCommands();
}

void TfrmMain::FillStatusList() { statusPane_->Show(engine_->ReadStatus()); }

ScriptRef TfrmMain::ScriptOfItem(int item) const { return scriptList_->ScriptOfItem(item); }

// ---------------------------------------------------------------- script list, grid and tabs

void TfrmMain::lsvScriptsSelectItem(int item, bool) {
    const bool anySelected = scriptList_->SelectedItem() >= 0;
    const ScriptRef script = scriptList_->ScriptOfItem(item);
    if (anySelected && script) {
        engine_->SetEnabled(script, scriptList_->Checked(item));
        const TScriptInfo info = engine_->Describe(script);
        information_->ShowScript(info);
        output_->ShowScript(info);
    }
    if (anySelected)
        pages_->ShowScriptTabs(true);
    else
        ::PostMessageW(hwnd(), kUpdateTabsMessage, 0, 0);
    UpdateScriptCommands();
}

void TfrmMain::lsvScriptsItemChecked(int item) { scriptList_->ItemChecked(item, *engine_); }

std::vector<TPage> TfrmMain::VisiblePages() const { return pages_->VisiblePages(); }

TPage TfrmMain::ActivePage() const { return pages_->ActivePage(); }

void TfrmMain::SelectPage(TPage page) {
    if (pages_->Select(page)) pgcScriptChange();
}

void TfrmMain::pgcScriptChange() {
    const ScriptRef script = scriptList_->ScriptOfItem(scriptList_->SelectedItem());
    if (script && pages_->ActivePage() == TPage::Output) output_->ShowOutput(engine_->Describe(script).Output);
}

// ---------------------------------------------------------------- engine listeners

void TfrmMain::VespLog(ScriptRef script, const std::wstring& text, unsigned char level, int indent) {
    if (level == 0) ::MessageBeep(MB_ICONWARNING);
    logPane_->Add(text, indent, script ? engine_->NameOf(script) : std::wstring());
    ScheduleCatchUp();
    if (level == 0 && script) scriptList_->SelectFailed(script);
}

void TfrmMain::lbxLogDblClick(int line) {
    const TLogTarget target = logPane_->TargetOf(line);
    if (!ControlsMade() || target.Script.empty() || target.Line <= 0) return;
    const int item = scriptList_->ItemNamed(target.Script);
    if (item < 0) return;  // a script the last reload did not list again
    scriptList_->Select(item);  // its information and code, as a click on it shows them
    SelectPage(TPage::Code);
    output_->ShowCodeLine(target.Line);
}

void TfrmMain::ScriptHostPropertyChanged(const std::wstring& name) {
    if (name != L"Vesp.SequenceNumber") return;
    statusPane_->MarkDue();
    ScheduleCatchUp();
}

void TfrmMain::ScheduleCatchUp() {
    const auto now = TCatchUpPacer::Clock::now();
    if (!pacer_.Reported(now)) {
        // Reports keep coming: the timer's message may never come while they do.
        if (pacer_.Overdue(now)) PostCatchUp();
        return;
    }
    const auto period = static_cast<UINT>(TCatchUpPacer::kQuiet.count());
    if (::SetTimer(hwnd(), kCatchUpTimer, period, nullptr)) catchUpTimer_ = base::UniqueTimer(hwnd(), kCatchUpTimer);
    else PostCatchUp();  // no timer to be had: late replies rather than a log that never catches up
}

void TfrmMain::PostCatchUp() {
    if (catchUpPosted_) return;
    catchUpPosted_ = ::PostMessageW(hwnd(), kCatchUpMessage, 0, 0) != FALSE;
}

void TfrmMain::CatchUpIfDue() {
    if (pacer_.Due(TCatchUpPacer::Clock::now())) CatchUpSlice();
}

void TfrmMain::CatchUpSlice() {
    const auto until = TCatchUpPacer::Clock::now() + TCatchUpPacer::kSlice;
    statusPane_->CatchUp(*engine_);
    if (logPane_->CatchUp(until)) {
        PostCatchUp();  // the rest after what waits meanwhile, a tick first
        return;
    }
    pacer_.CaughtUp();
    catchUpTimer_.reset();
}

void TfrmMain::CatchUp() {
    pacer_.CaughtUp();
    catchUpTimer_.reset();
    logPane_->CatchUp();
    statusPane_->CatchUp(*engine_);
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
    case IDM_FILE_EDIT:
        actFileEditExecute();
        break;
    case IDM_AUTOSTART:
        mnuAutostartClick();
        break;
    }
}

void TfrmMain::actFileEditExecute() {
    const ScriptRef script = scriptList_->ScriptOfItem(scriptList_->SelectedItem());
    if (!script) return;
    options_.EditPath(engine_->Describe(script).FileName);
}

void TfrmMain::mnuAutostartClick() {
    base::SetStartWithWindows(options_.RunValueName, options_.ProgramPath,
                              !base::StartsWithWindows(options_.RunValueName, options_.ProgramPath));
}

void TfrmMain::UpdateScriptCommands() {
    if (!ControlsMade()) return;
    const bool selected = scriptList_->ScriptOfItem(scriptList_->SelectedItem()) != nullptr;
    ::EnableMenuItem(mnuMain_, IDM_FILE_EDIT, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
    ::SendMessageW(tbrMain_, TB_ENABLEBUTTON, IDM_FILE_EDIT, MAKELPARAM(selected ? TRUE : FALSE, 0));
}

void TfrmMain::UpdateAutostartChecks() {
    const bool on = base::StartsWithWindows(options_.RunValueName, options_.ProgramPath);
    ::CheckMenuItem(mnuMain_, IDM_AUTOSTART, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    pumTray_.SetChecked(IDM_AUTOSTART, on);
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
    } else {
        pauseCaption_ = L"&Pause";
        ::SetWindowTextW(hwnd(), kApplicationTitle);
        engine_->SetActive(true);
    }
    statusPane_->SetPaused(paused_);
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
    // The engine runs the load through OnReload, at once or, under a script's box, once the script
    // has returned.
    engine_->LoadAll();
}

void TfrmMain::ReloadScriptList(const std::function<void()>& load) {
    base::RedrawSuspended suspended(scriptList_->hwnd());
    scriptList_->Clear();  // the old items carry scripts the load frees
    load();
    if (ControlsMade()) FillScriptList();  // the load at the start comes before the list is made: the start fills it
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
    const auto files = ChooseScriptFiles(
        hwnd(), [this](HWND dialog, const std::vector<std::wstring>& chosen) {
            return actFileOpenOpenDialogCanClose(dialog, chosen);
        },
        kApplicationTitle);
    if (files) actFileOpenAccept(*files);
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

void TfrmMain::PauseFromSecondStart(bool pause) {
    if (paused_ != pause) Execute(IDM_PAUSERESUME);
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
    UpdateAutostartChecks();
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
    for (HWND control : {scriptList_->hwnd(), pages_->hwnd(), information_->hwnd(), output_->mmoConsole(),
                         output_->mmoCode(), statusPane_->hwnd(), logPane_->hwnd()})
        if (::IsWindowVisible(control) && ::IsWindowEnabled(control)) order.push_back(control);
    return order;
}

bool TfrmMain::PreTranslate(MSG& message) {
    // Shortcuts and dialog keys are keyboard messages; the engine's ticks and everything else go
    // straight to their windows, without the focus and window-tree queries (server round trips
    // under Wine) that finding their targets costs.
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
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
    case IDM_FILE_EDIT: return image::kEdit;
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
    if (const auto answer = base::AnswerEndMessage(message, wParam, lParam, end_)) return *answer;
    if (const auto command = base::HandedCommand(message, wParam)) {
        commands_.Request(*command);
        return 0;
    }
    switch (message) {
    case WM_SIZE:
        Relayout();
        return 0;
    case WM_DPICHANGED:
        // Fonts and pictures for the new DPI first: the move to the suggested rectangle lays the panes out.
        ApplyDpi(HIWORD(wParam));
        base::ApplyDpiChange(hwnd(), wParam, lParam);
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        if (!control || control == tbrMain_) {
            if (id != IDOK && id != IDCANCEL) Execute(id);
        } else if (IsEdit(control) && (code == EN_SETFOCUS || code == EN_KILLFOCUS || code == EN_CHANGE)) {
            UpdateEditCommands();
        } else if (control == logPane_->hwnd() && code == LBN_DBLCLK) {
            lbxLogDblClick(static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0)));
        }
        return 0;
    }
    case WM_INITMENUPOPUP:
        UpdateEditCommands();
        UpdateScriptCommands();
        UpdateAutostartChecks();
        return 0;
    case WM_ACTIVATE:
        // Like a dialog: the control that had the focus gets it back when the window returns.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = ::GetFocus(); focus && ::IsChild(hwnd(), focus)) lastFocus_ = focus;
            return 0;
        }
        [[fallthrough]];
    case WM_SETFOCUS:
        ::SetFocus(lastFocus_ && ::IsWindow(lastFocus_) && ::IsWindowVisible(lastFocus_) ? lastFocus_ : lsvScripts());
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
        case NIN_BALLOONUSERCLICK: mnuFileOpenLogClick(); break;
        }
        return 0;
    case kUpdateTabsMessage:
        pages_->ShowScriptTabs(scriptList_->SelectedItem() >= 0);
        return 0;
    case WM_TIMER:
        if (wParam != kCatchUpTimer) break;
        CatchUpIfDue();
        return 0;
    case kCatchUpMessage:
        catchUpPosted_ = false;
        if (pacer_.Waiting()) CatchUpSlice();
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
                                  paste = L"Paste", undo = L"Undo", topmost = L"Keep window topmost",
                                  edit = L"Edit the selected script";
        const std::wstring* hint = nullptr;
        switch (header->idFrom) {
        case IDM_PAUSERESUME: hint = &pauseHint_; break;
        case IDM_FILE_REFRESH: hint = &refresh; break;
        case IDM_FILE_OPEN: hint = &open; break;
        case IDM_FILE_EDIT: hint = &edit; break;
        case IDM_EDIT_CUT: hint = &cut; break;
        case IDM_EDIT_COPY: hint = &copy; break;
        case IDM_EDIT_PASTE: hint = &paste; break;
        case IDM_EDIT_UNDO: hint = &undo; break;
        case IDM_WINDOW_TOPMOST: hint = &topmost; break;
        }
        if (hint) info->lpszText = const_cast<wchar_t*>(hint->c_str());
        return 0;
    }
    if (!ControlsMade()) return 0;
    if (header->hwndFrom == scriptList_->hwnd()) {
        switch (header->code) {
        case LVN_ITEMCHANGING: return scriptList_->RefusesChange(*reinterpret_cast<NMLISTVIEW*>(header)) ? TRUE : FALSE;
        case LVN_ITEMCHANGED: OnScriptsItemChanged(*reinterpret_cast<NMLISTVIEW*>(header)); return 0;
        case NM_CUSTOMDRAW: return scriptList_->CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
        }
    } else if (header->hwndFrom == information_->hwnd() && header->code == NM_CUSTOMDRAW) {
        return information_->CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    } else if (header->hwndFrom == pages_->hwnd() && header->code == TCN_SELCHANGE) {
        pages_->ShowActiveControl();
        pgcScriptChange();
    }
    return 0;
}

void TfrmMain::OnScriptsItemChanged(const NMLISTVIEW& change) {
    // No engine: the window is going (the engine goes first), its list may still report.
    if (!engine_) return;
    const TScriptListPane::TItemChange what = scriptList_->Changed(change);
    if (what.Checked) lsvScriptsItemChecked(change.iItem);
    if (what.Selection) lsvScriptsSelectItem(change.iItem, what.Selected);
}

void TfrmMain::OnError(const std::exception& error) noexcept { base::ShowErrorBox(hwnd(), kApplicationTitle, error); }

}  // namespace corvel
