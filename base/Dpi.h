// The one place that knows about DPI: a window's DPI, design pixels (96 DPI) and fonts scaled to it,
// the system's metrics and icons at that DPI, and the answer to WM_DPICHANGED. The per-monitor calls
// of newer systems are looked up at first use, so the programs still start where they are missing.
#pragma once
#include <windows.h>

#include <utility>
#include <vector>

#include "base/Handles.h"

namespace base {

inline constexpr UINT kDesignDpi = 96;

// Place and size of a child control in pixels at the design resolution (96 DPI).
struct DesignRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The DPI of the monitor the window is on where the system tells it per window (Windows 10 1607 on),
// else the screen's; a null window gives the system's (the notification area's, the screen's).
UINT DpiFor(HWND window) noexcept;
// Design pixels at 96 DPI to pixels at dpi, rounded.
int ScaleForDpi(int designPixels, UINT dpi) noexcept;
// A font by face name and LOGFONT height in design pixels (negative: character height, as the forms
// give it, e.g. Tahoma -11), scaled to dpi. Raises WinError when the system refuses it.
UniqueGdi CreateFontForDpi(const wchar_t* face, int designHeight, UINT dpi, int weight = FW_NORMAL);
// The font of message boxes and dialogs at dpi. Raises WinError when the system refuses it.
UniqueGdi MessageFontForDpi(UINT dpi);

// GetSystemMetrics as it is at dpi (SM_CXSMICON, SM_CXMENUCHECK, ...): the system's own per-DPI answer
// where it has one, else the metric at the system's DPI scaled to dpi.
int SystemMetricForDpi(int index, UINT dpi) noexcept;
// The client rectangle grown to the window's outer rectangle with the frame of that DPI.
// Raises WinError when the system refuses it.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, UINT dpi);

// Icons at the size the system uses at a DPI: small (SM_CXSMICON: captions, the notification area,
// menus) or large (SM_CXICON: Alt+Tab).
enum class IconSize { Small, Large };
int IconPixels(IconSize size, UINT dpi) noexcept;
// The icon resource drawn from its nearest image at that size; null when the module has none.
UniqueHicon LoadIconForDpi(HINSTANCE module, const wchar_t* resource, IconSize size, UINT dpi) noexcept;

// For WM_DPICHANGED: moves the window to the rectangle the system suggests (lParam) and returns the new
// DPI (wParam); the caller then lays its controls out and makes its fonts again for it.
UINT ApplyDpiChange(HWND window, WPARAM wParam, LPARAM lParam) noexcept;

// Child controls placed at design rectangles, placed again at the window's new DPI.
class DesignLayout {
public:
    void Add(HWND control, DesignRect place) { controls_.emplace_back(control, place); }
    // Every control at its rectangle scaled to dpi; font (when not null) given to each of them.
    void Apply(UINT dpi, HFONT font) const noexcept;

private:
    std::vector<std::pair<HWND, DesignRect>> controls_;
};

}  // namespace base
