#include "base/Dpi.h"

#include "base/WinError.h"

namespace base {
namespace {

// A function of user32 the program may run without: null on systems older than it.
template <typename Function>
Function UserFunction(const char* name) noexcept {
    return reinterpret_cast<Function>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name));
}

UINT SystemDpi() noexcept {
    static const auto getDpiForSystem = UserFunction<UINT(WINAPI*)()>("GetDpiForSystem");
    if (getDpiForSystem) {
        if (const UINT dpi = getDpiForSystem()) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    if (!screen) return kDesignDpi;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

UINT DpiFor(HWND window) noexcept {
    static const auto getDpiForWindow = UserFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (window && getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    }
    return SystemDpi();
}

int ScaleForDpi(int designPixels, UINT dpi) noexcept {
    return ::MulDiv(designPixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

UniqueGdi CreateFontForDpi(const wchar_t* face, int designHeight, UINT dpi, int weight) {
    LOGFONTW font{};
    font.lfHeight = ScaleForDpi(designHeight, dpi);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    UniqueGdi handle(::CreateFontIndirectW(&font));
    if (!handle) ThrowLastError(L"CreateFontIndirectW");
    return handle;
}

UniqueGdi MessageFontForDpi(UINT dpi) {
    static const auto parametersForDpi =
        UserFunction<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    const bool atDpi = parametersForDpi && parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
    if (!atDpi) {
        CheckBool(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0),
                  L"SystemParametersInfoW");
        // Given at the system's DPI.
        metrics.lfMessageFont.lfHeight =
            ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    UniqueGdi handle(::CreateFontIndirectW(&metrics.lfMessageFont));
    if (!handle) ThrowLastError(L"CreateFontIndirectW");
    return handle;
}

int SystemMetricForDpi(int index, UINT dpi) noexcept {
    static const auto metricsForDpi = UserFunction<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
    if (metricsForDpi) return metricsForDpi(index, dpi);
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, UINT dpi) {
    static const auto adjustForDpi =
        UserFunction<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    if (adjustForDpi) {
        CheckBool(adjustForDpi(&rect, style, menu, exStyle, dpi), L"AdjustWindowRectExForDpi");
    } else {
        CheckBool(::AdjustWindowRectEx(&rect, style, menu, exStyle), L"AdjustWindowRectEx");
    }
}

int IconPixels(IconSize size, UINT dpi) noexcept {
    return SystemMetricForDpi(size == IconSize::Small ? SM_CXSMICON : SM_CXICON, dpi);
}

UniqueHicon LoadIconForDpi(HINSTANCE module, const wchar_t* resource, IconSize size, UINT dpi) noexcept {
    const int pixels = IconPixels(size, dpi);
    return UniqueHicon(static_cast<HICON>(::LoadImageW(module, resource, IMAGE_ICON, pixels, pixels, 0)));
}

UINT ApplyDpiChange(HWND window, WPARAM wParam, LPARAM lParam) noexcept {
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const UINT dpi = HIWORD(wParam);
    return dpi ? dpi : DpiFor(window);
}

void DesignLayout::Apply(UINT dpi, HFONT font) const noexcept {
    for (const auto& [control, place] : controls_) {
        ::SetWindowPos(control, nullptr, ScaleForDpi(place.x, dpi), ScaleForDpi(place.y, dpi),
                       ScaleForDpi(place.width, dpi), ScaleForDpi(place.height, dpi),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        if (font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

}  // namespace base
