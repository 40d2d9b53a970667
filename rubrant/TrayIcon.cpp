#include "rubrant/TrayIcon.h"

#include "base/WinError.h"

namespace rubrant {

// Where the shell's icon calls send their records, on Windows and under Wine alike.
HWND NotificationAreaWindow() noexcept { return ::FindWindowW(L"Shell_TrayWnd", nullptr); }

TTrayIcon::TTrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip,
                     base::TrayIcon::ShellNotify shell, FindNotificationArea find)
    : icon_(owner, {.id = id, .callbackMessage = callbackMessage}, std::move(shell)), find_(std::move(find)) {
    if (!find_) find_ = &NotificationAreaWindow;
    icon_.SetIcon(icon);
    icon_.SetTip(tip);
}

void TTrayIcon::Add() {
    const HWND area = find_();
    try {
        AddIn(area);
    } catch (const base::WinError&) {
        refusals_ = 2;  // reported by the caller: not again for this window
        throw;
    }
}

void TTrayIcon::AddIn(HWND area) {
    try {
        icon_.Add();
    } catch (const base::WinError&) {
        if (area != refusedBy_) refusals_ = 0;
        refusedBy_ = area;
        ++refusals_;
        throw;
    }
    area_ = area;
    refusedBy_ = nullptr;
    refusals_ = 0;
}

void TTrayIcon::FollowShell() {
    if (hidden_) return;
    const HWND area = find_();
    // No notification area now: the icon goes to the next one.
    if (!area || (area == area_ && icon_.Added())) return;
    if (icon_.Added()) {
        try {
            // A restarted shell knows no icon of ours and refuses; one it does know (the earlier
            // area came back) would refuse the add.
            icon_.Delete();
        } catch (const base::WinError&) {
        }
    }
    try {
        AddIn(area);
    } catch (const base::WinError&) {
        if (refusals_ == 2) throw;
    }
}

void TTrayIcon::ShowErrorBalloon(const std::wstring& title, const std::wstring& text) {
    if (!icon_.Added())
        throw base::WinError(ERROR_INVALID_WINDOW_HANDLE, L"Balloon", L"The notification icon is hidden.");
    icon_.ShowBalloon(title, text, NIIF_ERROR);
}

void TTrayIcon::Remove() noexcept {
    hidden_ = true;
    try {
        icon_.Delete();
    } catch (const base::WinError&) {
        // Hidden on the user's word: a shell that no longer knows the icon leaves nothing to remove.
    }
}

}  // namespace rubrant
