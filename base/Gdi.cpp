#include "base/Gdi.h"

#include "base/WinError.h"

namespace base {

WindowDc::WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {
    if (!dc_) ThrowLastError(L"GetDC");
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
