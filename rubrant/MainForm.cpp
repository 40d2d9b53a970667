#include "rubrant/MainForm.h"

#include <cwchar>

#include "base/WinError.h"
#include "rubrant/Companion.h"
#include "rubrant/Resource.h"
#include "rubrant/TitleKeeper.h"
#include "status/L_Filename.h"
#include "status/L_VersionInfoW.h"

namespace rubrant {
namespace {

constexpr UINT_PTR kPickupTimerId = 1;
constexpr UINT_PTR kUpdateTimerId = 2;
constexpr UINT kPickupInterval = 3000;
constexpr UINT kUpdateInterval = 500;
constexpr UINT kTrayIconId = 1;
constexpr wchar_t kHideQuestion[] = L"Are you sure?  You won't be able to exit this application if you hide the icon!";

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) base::ThrowLastError(L"GetModuleFileNameW");
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring CodeOf(const std::exception& error) {
    if (auto* win = dynamic_cast<const base::WinError*>(&error)) return base::SystemMessage(win->code());
    const DWORD last = ::GetLastError();
    return base::SystemMessage(last ? last : ERROR_GEN_FAILURE);
}

}  // namespace

TfrmMain::TfrmMain() {
    icon_.reset(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINICON),
                                                IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                ::GetSystemMetrics(SM_CYSMICON), 0)));
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // A top-level window, never shown, so that it receives the shell's broadcast after a restart.
    Create(kMainFormClass, kMainFormCaption, WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, nullptr, icon_.get());
}

TfrmMain::~TfrmMain() { Destroy(); }

void TfrmMain::FormCreate() {
    BuildTrayMenu();
    trayIcon_ = std::make_unique<TTrayIcon>(hwnd(), kTrayIconId, kTrayMessage, icon_.get(), kApplicationTitle);
    try {
        trayIcon_->Add();
    } catch (const std::exception& e) {
        // Without the icon the titles are still kept; the shell's restart message may bring it back.
        OnError(e);
    }
    vesp::TSentinels& sentinels = vesp::Sentinels();
    sentinels.OnChange = [this](vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>& args) {
        SentinelChange(sender, args);
    };
    sentinels.OnKeyPress = [this](vesp::TInstance& sender, const std::shared_ptr<vesp::TKeyboardEventArgs>& args) {
        SentinelKeyPress(sender, args);
    };
    sentinels.OnError = [this](const std::exception& error) { OnError(error); };
    // Started right after the first scan has started the watchers' timers, the two form timers
    // share their phase: a title check is every tenth poll and a scan every sixtieth, in the same
    // wake-up of the thread instead of one of their own.
    try {
        tmrPickupTimer();
    } catch (...) {
        StartTimers();
        throw;
    }
    StartTimers();
}

void TfrmMain::StartTimers() {
    tmrPickup_ = base::UniqueTimer(hwnd(), base::CheckNotNull(::SetTimer(hwnd(), kPickupTimerId, kPickupInterval, nullptr), L"SetTimer"));
    tmrUpdate_ = base::UniqueTimer(hwnd(), base::CheckNotNull(::SetTimer(hwnd(), kUpdateTimerId, kUpdateInterval, nullptr), L"SetTimer"));
}

void TfrmMain::BuildTrayMenu() {
    pumTray_.reset(base::CheckNotNull(::CreatePopupMenu(), L"CreatePopupMenu"));
    const HMENU menu = pumTray_.get();
    base::CheckBool(::AppendMenuW(menu, MF_STRING, IDM_TRAY_ABOUT, L"&About..."), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_STRING, IDM_TRAY_SETTINGS, L"&Settings..."), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_STRING, IDM_TRAY_HIDE, L"&Hide icon"), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr), L"AppendMenuW");
    base::CheckBool(::AppendMenuW(menu, MF_STRING, IDM_TRAY_EXIT, L"E&xit"), L"AppendMenuW");
    base::CheckBool(::SetMenuDefaultItem(menu, IDM_TRAY_SETTINGS, FALSE), L"SetMenuDefaultItem");
}

void TfrmMain::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (trayIcon_) trayIcon_->Remove();
    tmrPickup_.reset();
    tmrUpdate_.reset();
    vesp::TSentinels& sentinels = vesp::Sentinels();
    sentinels.Clear();
    sentinels.OnChange = nullptr;
    sentinels.OnKeyPress = nullptr;
    sentinels.OnError = nullptr;
    vesp::TExecutables& executables = vesp::Executables();
    std::wstring failure;
    try {
        RestoreTitles(executables);
    } catch (const std::exception& e) {
        failure = base::DescribeException(e);
    }
    executables.Clear();
    // The other hosts have their titles back; the one that did not answer is named before the end.
    if (!failure.empty()) ::MessageBoxW(nullptr, failure.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}

void TfrmMain::tmrPickupTimer() {
    try {
        vesp::Pickup();
        pickupErrors_.Clear(&pickupErrors_);
    } catch (const std::exception& e) {
        if (pickupErrors_.ShouldReport(&pickupErrors_, base::DescribeException(e))) throw;
    }
}

void TfrmMain::tmrUpdateTimer() {
    std::vector<std::wstring> failures;
    ForEachInstance(vesp::Executables(), [&](vesp::TInstance& instance) {
        try {
            CheckTitle(instance);
            titleErrors_.Clear(&instance);
        } catch (const std::exception& e) {
            std::wstring text = base::DescribeException(e);
            if (titleErrors_.ShouldReport(&instance, text)) failures.push_back(std::move(text));
        }
    });
    // Shown after the walk: a modal box lets the scan add hosts while it is open.
    for (const std::wstring& text : failures) ShowErrorText(text);
}

void TfrmMain::SentinelChange(vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>&) {
    try {
        Retitle(sender);
        titleErrors_.Clear(&sender);
    } catch (const std::exception& e) {
        if (titleErrors_.ShouldReport(&sender, base::DescribeException(e))) throw;
    }
}

void TfrmMain::SentinelKeyPress(vesp::TInstance& sender, const std::shared_ptr<vesp::TKeyboardEventArgs>& args) {
    if (args->Key != 121 || args->Alt) return;
    const std::string fileName = sender.Status ? sender.Status->FileName : std::string();
    try {
        if (!sender.Executable) base::ThrowWinError(ERROR_FILE_NOT_FOUND, L"Executable");
        LaunchCompanion(sender.Executable->LongPath, fileName);
    } catch (const std::exception& e) {
        ShowKeyPressError(fileName, e);
    }
}

void TfrmMain::ShowKeyPressError(const std::string& fileName, const std::exception& error) {
    // The title names the failure itself rather than whatever the calls after it left behind.
    const std::wstring title = CodeOf(error);
    std::wstring text = L"Unable to display the context menu for \"" + status::AnsiToWide(fileName, CP_ACP) + L"\".";
    if (trayIcon_ && trayIcon_->ShowErrorBalloon(title.substr(0, 63), text.substr(0, 255))) return;
    const DWORD code = ::GetLastError();
    ShowErrorText(base::SystemMessage(code ? code : ERROR_GEN_FAILURE));
}

void TfrmMain::TrayMessage(LPARAM lParam) {
    switch (LOWORD(lParam)) {
        case WM_LBUTTONDBLCLK:
        case NIN_KEYSELECT: {
            const UINT item = ::GetMenuDefaultItem(pumTray_.get(), FALSE, 0);
            ::SetForegroundWindow(hwnd());
            if (item != static_cast<UINT>(-1)) MenuCommand(item);
            ::PostMessageW(hwnd(), WM_NULL, 0, 0);
            break;
        }
        case WM_RBUTTONUP:
            // With version 3 the shell follows a right click with WM_CONTEXTMENU: one menu, not two.
            if (!trayIcon_->HasVersion3()) PopupTrayMenu();
            break;
        case WM_CONTEXTMENU:
            PopupTrayMenu();
            break;
        default:
            break;
    }
}

void TfrmMain::PopupTrayMenu() {
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(hwnd());
    ::TrackPopupMenu(pumTray_.get(), TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd(), nullptr);
    // Without it the menu does not close when the user clicks elsewhere.
    ::PostMessageW(hwnd(), WM_NULL, 0, 0);
}

void TfrmMain::MenuCommand(UINT id) {
    switch (id) {
        case IDM_TRAY_ABOUT: miTrayAboutClick(); break;
        case IDM_TRAY_SETTINGS: miTraySettingsClick(); break;
        case IDM_TRAY_HIDE: miTrayHideClick(); break;
        case IDM_TRAY_EXIT: miTrayExitClick(); break;
        default: break;
    }
}

void TfrmMain::miTrayAboutClick() {
    const std::wstring path = ModulePath();
    const vesp::TFileVersionInfo info(path);
    wchar_t version[64];
    std::swprintf(version, 64, L"v%d.%d.%d.%d", info.Major, info.Minor, info.Release, info.Build);
    const std::wstring text = std::wstring(kApplicationTitle) + L" " + version + L"\n" + info.LegalCopyright +
                              L"\n\n" + info.Comments + L"\n\n" + path;
    ::MessageBoxW(hwnd(), text.c_str(), kApplicationTitle, MB_OK | MB_ICONINFORMATION);
}

void TfrmMain::miTraySettingsClick() {
    if (!frmSettings_) frmSettings_ = std::make_unique<TfrmSettings>(hwnd());
    frmSettings_->Show();
}

void TfrmMain::miTrayHideClick() {
    if (::MessageBoxW(hwnd(), kHideQuestion, kApplicationTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
        trayIcon_->Remove();
}

void TfrmMain::miTrayExitClick() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

LRESULT TfrmMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        if (trayIcon_) trayIcon_->Readd();
        return 0;
    }
    switch (message) {
        case WM_CREATE:
            FormCreate();
            return 0;
        case WM_TIMER:
            if (wParam == kPickupTimerId) tmrPickupTimer();
            else if (wParam == kUpdateTimerId) tmrUpdateTimer();
            return 0;
        case kTrayMessage:
            TrayMessage(lParam);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == 0) MenuCommand(LOWORD(wParam));
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // Logging off: the hosts end too, but give their titles back as at a normal exit.
            if (wParam) FormDestroy();
            return 0;
        case WM_DESTROY:
            frmSettings_.reset();
            FormDestroy();
            ::PostQuitMessage(0);
            return 0;
        default:
            return Default(message, wParam, lParam);
    }
}

void TfrmMain::OnError(const std::exception& error) noexcept {
    base::ShowErrorBox(hwnd(), kApplicationTitle, error);
}

void TfrmMain::ShowErrorText(const std::wstring& text) noexcept {
    ::MessageBoxW(hwnd(), text.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}

}  // namespace rubrant
