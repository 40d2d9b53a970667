#include "base/MessageWindow.h"

namespace base {

MessageWindow::MessageWindow(UINT message, Handler onMessage) : message_(message), onMessage_(std::move(onMessage)) {
    Create(L"QuandMessageWindow", L"", 0, 0, HWND_MESSAGE);
}

LRESULT MessageWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == message_) return onMessage_(wParam, lParam);
    return Window::OnMessage(message, wParam, lParam);
}

}  // namespace base
