#include "rubrant/TrayIcon.h"

#include "base/WinError.h"

namespace rubrant {

TTrayIcon::TTrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip)
    : icon_(owner, {.id = id, .callbackMessage = callbackMessage}) {
    icon_.SetIcon(icon);
    icon_.SetTip(tip);
}

void TTrayIcon::ShowErrorBalloon(const std::wstring& title, const std::wstring& text) {
    if (!icon_.Added())
        throw base::WinError(ERROR_INVALID_WINDOW_HANDLE, L"Balloon", L"The notification icon is hidden.");
    icon_.ShowBalloon(title, text, NIIF_ERROR);
}

void TTrayIcon::Remove() noexcept {
    try {
        icon_.Delete();
    } catch (const base::WinError&) {
        // Hidden on the user's word: a shell that no longer knows the icon leaves nothing to remove.
    }
}

}  // namespace rubrant
