// The hidden main form of Rubrant, a message-only window: its timers, the notification icon and
// its menu, and the handlers that retitle every host console window from the status watchers' events.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ControlSwitch.h"
#include "base/DeferredEnd.h"
#include "base/Handles.h"
#include "base/Menu.h"
#include "base/Window.h"
#include "rubrant/ErrorLatch.h"
#include "rubrant/SettingsForm.h"
#include "rubrant/TrayIcon.h"
#include "status/VespIntf.h"

namespace rubrant {

inline constexpr wchar_t kApplicationTitle[] = L"Quandrel Captrix";
inline constexpr wchar_t kMainFormClass[] = L"TfrmMain";
inline constexpr wchar_t kMainFormCaption[] = L"Quand Captrix";
// The notification icon's callback: the first private window message plus one.
inline constexpr UINT kTrayMessage = WM_USER + 1;
// Shown after the copyright notice of the version resource in the About box.
inline constexpr wchar_t kCopyrightYears[] = L"2025-2026";

// The one switch Rubrant takes, in any letter case: it ends the running copy.
inline constexpr base::ControlSwitch kSwitches[] = {{L"exit", base::ControlCommand::Exit}};

// The About box text: title and version, copyright and years, comments, the program's path.
std::wstring AboutText(const vesp::TFileVersionInfo& info, const std::wstring& programPath);

// The Run value that starts Rubrant with Windows.
inline constexpr wchar_t kRunValueName[] = L"Rubrant";

// The tray menu with its pictures ("&Settings..." picture 0, "&Hide icon" picture 1 of imlMenu, and
// "Start with Windows" picture 2); owns the menu and the bitmaps the items show.
struct TTrayMenu {
    base::PopupMenu Menu;
    base::UniqueGdi Pictures[3];
    HMENU get() const noexcept { return Menu.get(); }
};
TTrayMenu BuildTrayMenu();

// The balloon title for a failure of the key-press launch: the system's text for a Windows
// error's own code, the failure's own text for any other (never the last error of display time).
std::wstring KeyPressFailureTitle(const std::exception& error);

class TfrmMain : public base::Window {
public:
    // Creates the form (message-only); FormCreate runs inside.
    TfrmMain();
    ~TfrmMain() override;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;

private:
    void FormCreate();
    void FormDestroy();
    void StartTimers();
    // When the watchers got a new timer: restarts the form's timers and theirs together.
    void AlignTimers();
    void tmrPickupTimer();
    void tmrUpdateTimer();
    void TrayMessage(LPARAM lParam);
    void MenuCommand(UINT id);
    void miTrayAboutClick();
    void miTraySettingsClick();
    void miTrayHideClick();
    void miTrayExitClick();
    void miTrayAutostartClick();
    void SentinelChange(vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>& args);
    void SentinelKeyPress(vesp::TInstance& sender, const std::shared_ptr<vesp::TKeyboardEventArgs>& args);

    void PopupTrayMenu();
    void ShowKeyPressError(const std::string& fileName, const std::exception& error);
    void ShowErrorText(const std::wstring& text) noexcept;

    base::UniqueHicon icon_;
    TTrayMenu pumTray_;
    std::unique_ptr<TTrayIcon> trayIcon_;
    std::unique_ptr<TfrmSettings> frmSettings_;
    base::UniqueTimer tmrPickup_;
    base::UniqueTimer tmrUpdate_;
    size_t alignedTimers_ = 0;
    bool destroyed_ = false;
    // A window call of a walk over the hosts lets sent messages in (WM_ENDSESSION): the end waits for the walk.
    base::DeferredEnd end_{[this] { Destroy(); }};
    // "/exit" of a second start: the same end, after the walk under way.
    base::DeferredCommands commands_{{.Exit = [this] { end_.Request(); }}};
    TErrorLatch titleErrors_;  // per instance serial, for the periodic check and the change retitle
    TErrorLatch pickupErrors_;
};

}  // namespace rubrant
