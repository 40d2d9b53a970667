/*
 * Finds the DPI for a window, scales design sizes to it, and creates fonts and icon bitmaps as
 * owned GDI handles. DPI lookup falls back step by step and does not fail, while the creating
 * functions raise an error and leave cleanup of partial work to their local owners.
 */
#include "base/Gdi.h"

#include "base/WinError.h"

namespace base {

WindowDc::WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {
    if (!dc_) ThrowLastError(L"GetDC");
}

UINT DpiFor(HWND window) noexcept {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up, not linked: the programs also run on systems older than the call.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow"));
    if (window && getDpiForWindow) {
        // Zero means the window handle was not valid; the screen's DPI is used then.
        if (const UINT dpi = getDpiForWindow(window)) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    if (!screen) return kDesignDpi;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

int ScaleForDpi(int designPixels, UINT dpi) noexcept {
    // MulDiv keeps a 64-bit product and rounds: -11 at 120 DPI is -13.75, giving -14. The sign
    // survives, which lfHeight depends on.
    return ::MulDiv(designPixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

UniqueGdi CreateFontForDpi(const wchar_t* face, int designHeight, UINT dpi, int weight) {
    LOGFONTW font{};
    font.lfHeight = ScaleForDpi(designHeight, dpi);
    font.lfWeight = weight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    // Cuts a longer name to 31 characters and still ends it with a null.
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    UniqueGdi handle(::CreateFontIndirectW(&font));
    if (!handle) ThrowLastError(L"CreateFontIndirectW");
    return handle;
}

UniqueGdi BitmapFromIcon(HICON icon, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    WindowDc screen(nullptr);
    void* bits = nullptr;
    UniqueGdi bitmap(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) ThrowLastError(L"CreateDIBSection");
    UniqueDc memory(::CreateCompatibleDC(screen.get()));
    if (!memory) ThrowLastError(L"CreateCompatibleDC");
    {
        // The inner scope puts the old bitmap back before the context is deleted, so the returned
        // bitmap is selected nowhere and the caller can select it elsewhere.
        SelectedObject selected(memory.get(), bitmap.get());
        if (!::DrawIconEx(memory.get(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL)) ThrowLastError(L"DrawIconEx");
    }
    return bitmap;
}

}  // namespace base
