// The notification-area icon of the main form: add (with version 3 when the shell offers it),
// tip, error balloon and removal; added again in each new notification area after a shell restart.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>

#include "base/TrayIcon.h"

namespace rubrant {

// The window the shell's icon calls go to, or null while there is no notification area.
HWND NotificationAreaWindow() noexcept;

class TTrayIcon {
public:
    // Replaceable for tests: the lookup of the notification area's window (NotificationAreaWindow).
    using FindNotificationArea = std::function<HWND()>;

    TTrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip,
              base::TrayIcon::ShellNotify shell = nullptr, FindNotificationArea find = nullptr);

    // Adds the icon at start; raises base::WinError when the shell refuses it (FollowShell tries
    // again, quietly, in that notification area).
    void Add();
    // With each scan. The owner is a message-only window, which no broadcast reaches (the shell's
    // "TaskbarCreated" after a restart neither): when the notification area's window is another
    // than the one the icon went to, the shell started again and has lost it, and it is added
    // there. A shell that is starting may refuse icons for a moment: a refusal is tried again at
    // the next call and raised (base::WinError) once per window, when it refused two calls in a row.
    // Nothing once the user hid the icon.
    void FollowShell();
    // Hides the icon on the user's word: never added again.
    void Remove() noexcept;
    bool Visible() const noexcept { return icon_.Added(); }
    // Version 3 in effect: right clicks arrive as WM_CONTEXTMENU, single left clicks as NIN_SELECT.
    bool HasVersion3() const noexcept { return icon_.VersionAccepted(); }

    // Shows a balloon with the error icon; raises base::WinError when there is no icon (hidden)
    // or the shell refuses it.
    void ShowErrorBalloon(const std::wstring& title, const std::wstring& text);

private:
    // Adds the icon in the notification area of window area; counts a refusal there.
    void AddIn(HWND area);

    base::TrayIcon icon_;
    FindNotificationArea find_;
    bool hidden_ = false;
    HWND area_ = nullptr;       // where the icon was added last
    HWND refusedBy_ = nullptr;  // the window that refused the last add, and how often in a row
    int refusals_ = 0;
};

}  // namespace rubrant
