#include "modListHScroll.h"

namespace orbinet {

int LineWidth(HWND listBox, const std::wstring& line) {
    const HDC dc = ::GetDC(listBox);
    if (!dc) return 0;
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(listBox, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    const DWORD extent = ::GetTabbedTextExtentW(dc, line.c_str(), static_cast<int>(line.size()), 0, nullptr);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(listBox, dc);
    return LOWORD(extent);
}

void SetHorizontalExtent(HWND listBox, int widestLine) {
    ::SendMessageW(listBox, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widestLine + 4), 0);
}

}  // namespace orbinet
