#include "rubrant/MainForm.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <set>

#include "base/Autostart.h"
#include "base/Gdi.h"
#include "base/Module.h"
#include "base/SingleInstance.h"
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

constexpr int kPictureSize = 16;
using TPixels = std::uint32_t[kPictureSize][kPictureSize];

// A 32-bit icon with alpha from painted pixels; pixels left 0 are transparent.
base::UniqueHicon MakePicture(void (*paint)(TPixels&)) {
    TPixels pixels{};
    paint(pixels);
    const BYTE mask[kPictureSize * kPictureSize / 8] = {};  // the alpha decides what shows
    return base::UniqueHicon(
        base::CheckNotNull(::CreateIcon(nullptr, kPictureSize, kPictureSize, 1, 32, mask, reinterpret_cast<const BYTE*>(pixels)),
                           L"CreateIcon"));
}

void Fill(TPixels& pixels, int left, int top, int right, int bottom, std::uint32_t colour) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) pixels[y][x] = 0xFF000000u | colour;
}

// Picture 0: three sliders, for the settings.
void PaintSettings(TPixels& pixels) {
    for (int row = 0; row < 3; ++row) {
        const int y = 3 + row * 5;
        Fill(pixels, 1, y, 15, y + 1, 0x404850);
        const int knob = 3 + row * 4;
        Fill(pixels, knob, y - 2, knob + 3, y + 3, 0x2F6FD0);
    }
}

// Picture 1: the console icon struck through, for hiding it.
void PaintHide(TPixels& pixels) {
    Fill(pixels, 1, 3, 15, 13, 0x202830);
    Fill(pixels, 2, 4, 14, 6, 0x2F6FD0);
    for (int i = 0; i < 14; ++i) {
        Fill(pixels, 1 + i, 1 + i, 2 + i, 2 + i, 0xD03030);
        Fill(pixels, 1 + i, i, 2 + i, 1 + i, 0xD03030);
    }
}

// Picture 2: a green arrow leaving a window, for starting with Windows.
void PaintAutostart(TPixels& pixels) {
    Fill(pixels, 1, 2, 11, 14, 0x404850);
    Fill(pixels, 2, 5, 10, 13, 0xF0F0F0);
    Fill(pixels, 2, 3, 10, 4, 0x2F6FD0);
    Fill(pixels, 5, 8, 12, 10, 0x2CA03C);
    for (int i = 0; i < 4; ++i) Fill(pixels, 11 + i, 5 + i, 12 + i, 13 - i, 0x2CA03C);
}

}  // namespace

std::wstring AboutText(const vesp::TFileVersionInfo& info, const std::wstring& programPath) {
    wchar_t version[64];
    std::swprintf(version, 64, L"v%d.%d.%d.%d", info.Major, info.Minor, info.Release, info.Build);
    return std::wstring(kApplicationTitle) + L" " + version + L"\n" + info.LegalCopyright + L" " + kCopyrightYears +
           L"\n\n" + info.Comments + L"\n\n" + programPath;
}

TTrayMenu BuildTrayMenu() {
    TTrayMenu tray;
    // imlMenu: the pictures of the items, by index. Drawn straight into the menu's bitmaps: an
    // image list would load the common controls at start for two pictures.
    const base::UniqueHicon imlMenu[] = {MakePicture(&PaintSettings), MakePicture(&PaintHide),
                                         MakePicture(&PaintAutostart)};
    // Drawn at the size of the system's small icons: the menu is shown at the system's DPI.
    const int size = base::IconPixels(base::IconSize::Small, base::DpiFor(nullptr));
    for (int index = 0; index < 3; ++index)
        tray.Pictures[index] = base::BitmapFromIcon(imlMenu[index].get(), size, size);
    auto picture = [&tray](int index) { return static_cast<HBITMAP>(tray.Pictures[index].get()); };
    tray.Menu.Add(IDM_TRAY_ABOUT, L"&About...")
        .Separator()
        .Add(IDM_TRAY_SETTINGS, L"&Settings...", base::kMenuDefault, picture(0))
        .Add(IDM_TRAY_HIDE, L"&Hide icon", base::kMenuPlain, picture(1))
        .Separator()
        // With a picture like the items above: Wine leaves the pictures' offset out of the width of
        // a wider text without one, and cuts it.
        .Add(IDM_TRAY_AUTOSTART, L"Start with Windows", base::kMenuPlain, picture(2))
        .Separator()
        .Add(IDM_TRAY_EXIT, L"E&xit");
    return tray;
}

std::wstring KeyPressFailureTitle(const std::exception& error) {
    if (auto* win = dynamic_cast<const base::WinError*>(&error)) return base::SystemMessage(win->code());
    return base::DescribeException(error);
}

TfrmMain::TfrmMain() {
    // The notification area's size: the shell's DPI is the system's.
    icon_ = base::LoadIconForDpi(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAINICON), base::IconSize::Small,
                                 base::DpiFor(nullptr));
    // A message-only window: it is never shown, and under Wine a thread with a top-level window,
    // shown or not, reads its display connection at every wake-up and holds that connection's
    // memory. It gets no broadcasts: the icon follows a restarted shell from the scan (FollowShell).
    // Top-level windows (menu, boxes, settings) come only while the user opens them.
    Create(kMainFormClass, kMainFormCaption, WS_OVERLAPPEDWINDOW, 0, HWND_MESSAGE, icon_.get());
}

TfrmMain::~TfrmMain() { Destroy(); }

void TfrmMain::FormCreate() {
    pumTray_ = BuildTrayMenu();
    trayIcon_ = std::make_unique<TTrayIcon>(hwnd(), kTrayIconId, kTrayMessage, icon_.get(), kApplicationTitle);
    try {
        trayIcon_->Add();
    } catch (const std::exception& e) {
        // Without the icon the titles are still kept; the scan tries again in the next notification area.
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
    StartTimers();
    tmrPickupTimer();
}

void TfrmMain::StartTimers() {
    tmrPickup_ = base::UniqueTimer(hwnd(), base::CheckNotNull(::SetTimer(hwnd(), kPickupTimerId, kPickupInterval, nullptr), L"SetTimer"));
    tmrUpdate_ = base::UniqueTimer(hwnd(), base::CheckNotNull(::SetTimer(hwnd(), kUpdateTimerId, kUpdateInterval, nullptr), L"SetTimer"));
}

void TfrmMain::AlignTimers() {
    // Started together, the form's timers share the watchers' phase: a title check is every tenth
    // poll and a scan every sixtieth, in the same wake-up of the thread instead of one of their own.
    vesp::TSentinels& sentinels = vesp::Sentinels();
    if (sentinels.TimerCount() == alignedTimers_) return;
    alignedTimers_ = sentinels.TimerCount();
    ::SetTimer(hwnd(), kPickupTimerId, kPickupInterval, nullptr);
    ::SetTimer(hwnd(), kUpdateTimerId, kUpdateInterval, nullptr);
    sentinels.RestartTimers();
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
    if (trayIcon_) {
        try {
            trayIcon_->FollowShell();
        } catch (const std::exception& e) {
            OnError(e);  // once per notification area; the scan goes on
        }
    }
    constexpr TErrorLatch::Key kScan = 0;  // no instance has serial 0
    try {
        try {
            vesp::Pickup();
        } catch (...) {
            AlignTimers();
            throw;
        }
        AlignTimers();
        pickupErrors_.Clear(kScan);
    } catch (const std::exception& e) {
        if (pickupErrors_.ShouldReport(kScan, base::DescribeException(e))) throw;
    }
}

void TfrmMain::tmrUpdateTimer() {
    std::vector<std::wstring> failures;
    {
        std::set<TErrorLatch::Key> live;
        ForEachInstance(vesp::Executables(), [&](vesp::TInstance& instance) {
            live.insert(instance.Serial);
            try {
                // A check that sent nothing says nothing about a window that failed before: a hung
                // host that every status tries to retitle stays reported once.
                if (CheckTitle(instance) != TitleCheck::NothingSent) titleErrors_.Clear(instance.Serial);
            } catch (const std::exception& e) {
                std::wstring text = base::DescribeException(e);
                if (titleErrors_.ShouldReport(instance.Serial, text)) failures.push_back(std::move(text));
            }
        });
        titleErrors_.Retain(live);
    }
    // Shown after the walk: a modal box lets the scan add hosts while it is open.
    for (const std::wstring& text : failures) ShowErrorText(text);
}

void TfrmMain::SentinelChange(vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>&) {
    const TErrorLatch::Key key = sender.Serial;
    try {
        if (Retitle(sender)) titleErrors_.Clear(key);
    } catch (const std::exception& e) {
        if (titleErrors_.ShouldReport(key, base::DescribeException(e))) throw;
    }
}

void TfrmMain::SentinelKeyPress(vesp::TInstance& sender, const std::shared_ptr<vesp::TKeyboardEventArgs>& args) {
    if (args->Key != 121 || args->Alt) return;
    const std::string fileName = sender.Status ? sender.Status->FileName : std::string();
    try {
        if (!sender.Executable) base::ThrowWinError(ERROR_FILE_NOT_FOUND, L"Executable");
        const std::wstring hostExe = sender.Executable->LongPath;
        LaunchCompanion(hostExe, fileName);
    } catch (const std::exception& e) {
        ShowKeyPressError(fileName, e);
    }
}

void TfrmMain::ShowKeyPressError(const std::string& fileName, const std::exception& error) {
    const std::wstring title = KeyPressFailureTitle(error);
    std::wstring text = L"Unable to display the context menu for \"" + vesp::AnsiToWide(fileName, CP_ACP) + L"\".";
    try {
        if (!trayIcon_) base::ThrowWinError(ERROR_INVALID_WINDOW_HANDLE, L"Notification icon");
        trayIcon_->ShowErrorBalloon(title.substr(0, 63), text.substr(0, 255));
    } catch (const std::exception& refused) {
        // The box names why no balloon came, then what the balloon would have said.
        ShowErrorText(base::DescribeException(refused) + L"\n\n" + text);
    }
}

void TfrmMain::TrayMessage(LPARAM lParam) {
    switch (LOWORD(lParam)) {
        case WM_LBUTTONDBLCLK:
        case NIN_KEYSELECT: {
            // The settings window brings itself to the front.
            const UINT item = ::GetMenuDefaultItem(pumTray_.get(), FALSE, 0);
            if (item != static_cast<UINT>(-1)) MenuCommand(item);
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
    // The check shows what the registry holds now: another copy or the user may have changed it.
    pumTray_.Menu.SetChecked(IDM_TRAY_AUTOSTART, base::StartsWithWindows(kRunValueName, base::ModulePath()));
    // Owned by a hidden top-level window made for it: a menu closes when the user clicks elsewhere
    // only while its owner is the foreground window, which a message-only window cannot be.
    UINT command = 0;
    {
        const base::UniqueHwnd owner(base::CheckNotNull(
            ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", kApplicationTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr),
            L"CreateWindowExW"));
        command = base::TrackAtCursor(owner.get(), pumTray_.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON);
    }
    if (command) MenuCommand(command);
}

void TfrmMain::MenuCommand(UINT id) {
    switch (id) {
        case IDM_TRAY_ABOUT: miTrayAboutClick(); break;
        case IDM_TRAY_SETTINGS: miTraySettingsClick(); break;
        case IDM_TRAY_HIDE: miTrayHideClick(); break;
        case IDM_TRAY_EXIT: miTrayExitClick(); break;
        case IDM_TRAY_AUTOSTART: miTrayAutostartClick(); break;
        default: break;
    }
}

void TfrmMain::miTrayAboutClick() {
    const std::wstring path = base::ModulePath();
    const std::wstring text = AboutText(vesp::TFileVersionInfo(path), path);
    ::MessageBoxW(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONINFORMATION);
}

void TfrmMain::miTraySettingsClick() {
    // Unowned, as the boxes are: a message-only window owns no top-level window.
    if (!frmSettings_) frmSettings_ = std::make_unique<TfrmSettings>(nullptr);
    frmSettings_->Show();
}

void TfrmMain::miTrayHideClick() {
    if (::MessageBoxW(nullptr, kHideQuestion, kApplicationTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
        trayIcon_->Remove();
}

void TfrmMain::miTrayExitClick() { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); }

void TfrmMain::miTrayAutostartClick() {
    const std::wstring path = base::ModulePath();
    base::SetStartWithWindows(kRunValueName, path, !base::StartsWithWindows(kRunValueName, path));
}

LRESULT TfrmMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Also logging off or an installer closing the program: the hosts get their titles back as at a normal exit.
    if (const auto answer = base::AnswerEndMessage(message, wParam, lParam, end_)) return *answer;
    if (const auto command = base::HandedCommand(message, wParam)) {
        commands_.Request(*command);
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
    base::ShowErrorBox(nullptr, kApplicationTitle, error);
}

void TfrmMain::ShowErrorText(const std::wstring& text) noexcept {
    ::MessageBoxW(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}

}  // namespace rubrant
