// Owners for painting and device contexts, selected GDI objects, and the DPI helpers that
// scale design pixels (96 DPI) and fonts to the monitor a window is on.
#pragma once
#include <windows.h>

#include "base/Handles.h"

namespace base {

// BeginPaint ... EndPaint for one WM_PAINT.
class PaintDc {
public:
    explicit PaintDc(HWND window) noexcept : window_(window), dc_(::BeginPaint(window, &paint_)) {}
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc() { ::EndPaint(window_, &paint_); }
    HDC get() const noexcept { return dc_; }
    const PAINTSTRUCT& paint() const noexcept { return paint_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// GetDC ... ReleaseDC; a null window gives the screen's context. Raises WinError when there is none.
class WindowDc {
public:
    explicit WindowDc(HWND window);
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc() { ::ReleaseDC(window_, dc_); }
    HDC get() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a context for one scope; the previous one goes back at the end.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

inline constexpr UINT kDesignDpi = 96;

// The DPI of the monitor the window is on where the system tells it per window (Windows 10 1607 on),
// else the screen's; a null window gives the screen's.
UINT DpiFor(HWND window) noexcept;
// Design pixels at 96 DPI to pixels at dpi, rounded.
int ScaleForDpi(int designPixels, UINT dpi) noexcept;
// A font by face name and LOGFONT height in design pixels (negative: character height, as the forms
// give it, e.g. Tahoma -11), scaled to dpi. Raises WinError when the system refuses it.
UniqueGdi CreateFontForDpi(const wchar_t* face, int designHeight, UINT dpi, int weight = FW_NORMAL);

// A 32-bit top-down bitmap of the icon drawn at width x height, for menu item pictures.
// Raises WinError when it cannot be made.
UniqueGdi BitmapFromIcon(HICON icon, int width, int height);

}  // namespace base
