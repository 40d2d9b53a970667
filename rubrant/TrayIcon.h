// The notification-area icon of the main form: add (with version 3 when the shell offers it),
// tip, error balloon and removal; re-added when the shell restarts.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/TrayIcon.h"

namespace rubrant {

class TTrayIcon {
public:
    TTrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip);

    // Adds the icon; raises base::WinError when the shell refuses it.
    void Add() { icon_.Add(); }
    // For the form's procedure with every message: after the shell restarted ("TaskbarCreated")
    // its icons are gone, ours comes back unless hidden. True when the message was that one.
    bool HandleTaskbarCreated(UINT message) { return icon_.HandleTaskbarCreated(message); }
    void Remove() noexcept;
    bool Visible() const noexcept { return icon_.Added(); }
    // Version 3 in effect: right clicks arrive as WM_CONTEXTMENU, single left clicks as NIN_SELECT.
    bool HasVersion3() const noexcept { return icon_.VersionAccepted(); }

    // Shows a balloon with the error icon; raises base::WinError when there is no icon (hidden)
    // or the shell refuses it.
    void ShowErrorBalloon(const std::wstring& title, const std::wstring& text);

private:
    base::TrayIcon icon_;
};

}  // namespace rubrant
