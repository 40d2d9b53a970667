#include "corvel/Splitter.h"

namespace corvel {

TSplitter::TSplitter(HWND parent, bool vertical, std::function<void()> onBegin, std::function<void(int)> onDrag)
    : vertical_(vertical), onBegin_(std::move(onBegin)), onDrag_(std::move(onDrag)) {
    Create(L"TSplitter", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, parent);
}

TSplitter::~TSplitter() { Destroy(); }

int TSplitter::CursorCoordinate(LPARAM lParam) const {
    // In screen terms: the bar itself moves while it is dragged.
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(hwnd(), &p);
    return vertical_ ? p.x : p.y;
}

LRESULT TSplitter::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursorW(nullptr, vertical_ ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
    case WM_LBUTTONDOWN:
        ::SetCapture(hwnd());
        dragging_ = true;
        start_ = CursorCoordinate(lParam);
        if (onBegin_) onBegin_();
        return 0;
    case WM_MOUSEMOVE:
        if (dragging_ && onDrag_) onDrag_(CursorCoordinate(lParam) - start_);
        return 0;
    case WM_LBUTTONUP:
        if (dragging_) ::ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        dragging_ = false;
        return 0;
    }
    return Default(message, wParam, lParam);
}

}  // namespace corvel
