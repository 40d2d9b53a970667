#include "modWindow.h"

#include "base/modError.h"

namespace orbinet {

void KeepOnTop(HWND window) {
    if (!::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE))
        base::RaiseApiError(0, L"SetWindowPos");
}

HWND ActivateWindowByCaption(const wchar_t* caption) noexcept {
    const HWND window = ::FindWindowW(nullptr, caption);
    if (window) ::SetForegroundWindow(window);
    return window;
}

}  // namespace orbinet
