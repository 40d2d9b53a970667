// The hidden main form of Rubrant: its timers, the notification icon and its menu, and the
// handlers that retitle every host console window from the status watchers' events.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Handles.h"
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

class TfrmMain : public base::Window {
public:
    // Creates the hidden form; FormCreate runs inside.
    TfrmMain();
    ~TfrmMain() override;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;

private:
    void FormCreate();
    void FormDestroy();
    void StartTimers();
    void tmrPickupTimer();
    void tmrUpdateTimer();
    void TrayMessage(LPARAM lParam);
    void MenuCommand(UINT id);
    void miTrayAboutClick();
    void miTraySettingsClick();
    void miTrayHideClick();
    void miTrayExitClick();
    void SentinelChange(vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>& args);
    void SentinelKeyPress(vesp::TInstance& sender, const std::shared_ptr<vesp::TKeyboardEventArgs>& args);

    void BuildTrayMenu();
    void PopupTrayMenu();
    void ShowKeyPressError(const std::string& fileName, const std::exception& error);
    void ShowErrorText(const std::wstring& text) noexcept;

    base::UniqueHicon icon_;
    base::UniqueHmenu pumTray_;
    std::unique_ptr<TTrayIcon> trayIcon_;
    std::unique_ptr<TfrmSettings> frmSettings_;
    base::UniqueTimer tmrPickup_;
    base::UniqueTimer tmrUpdate_;
    UINT taskbarCreated_ = 0;
    bool destroyed_ = false;
    TErrorLatch titleErrors_;  // per instance, for the periodic check and the change retitle
    TErrorLatch pickupErrors_;
};

}  // namespace rubrant
