// Window placement helpers: keeping a window on top and finding a window by its caption.
#pragma once
#include <windows.h>

namespace orbinet {

// Keeps the window above all windows that are not topmost; a failure raises the last error (RaiseApiError).
void KeepOnTop(HWND window);

// Brings the top-level window with exactly this caption to the front; the window found, or null.
// Failures to activate are ignored: the callers go on either way.
HWND ActivateWindowByCaption(const wchar_t* caption) noexcept;

}  // namespace orbinet
