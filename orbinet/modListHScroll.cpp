#include "modListHScroll.h"

#include "base/Gdi.h"

namespace orbinet {

int LineWidth(HWND listBox, const std::wstring& line) {
    const base::WindowDc dc(listBox);
    const base::SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(listBox, WM_GETFONT, 0, 0)));
    const DWORD extent = ::GetTabbedTextExtentW(dc.get(), line.c_str(), static_cast<int>(line.size()), 0, nullptr);
    return LOWORD(extent);
}

void SetHorizontalExtent(HWND listBox, int widestLine) {
    ::SendMessageW(listBox, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widestLine + 4), 0);
}

}  // namespace orbinet
