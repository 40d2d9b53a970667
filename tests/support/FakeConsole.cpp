/*
 * Creates a real top-level window that poses as a console window and counts the text messages
 * reaching it. The constructor registers the window class on first use, creates the window and
 * stores the object's address in it. The window procedure reads that address back to count, then
 * leaves the message to the default handling.
 */
#include "tests/support/FakeConsole.h"

#include <set>
#include <stdexcept>

#include "base/Window.h"

namespace testing_support {

FakeConsole::FakeConsole(const std::wstring& title, bool show, const wchar_t* className) {
    // Shared by all instances, because a class name can be registered just once per process.
    static std::set<std::wstring> registered;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registered.contains(className)) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &FakeConsole::Proc;
        wc.hInstance = instance;
        wc.lpszClassName = className;
        if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw std::runtime_error("RegisterClassW of a fake console failed");
        registered.insert(className);
    }
    window_.reset(CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                  nullptr, instance, nullptr));
    if (!window_) throw std::runtime_error("CreateWindowExW of a fake console failed");
    // Messages sent during creation arrive before this line, when the procedure still reads a null
    // pointer, so they are not counted.
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (show) ShowWindow(window_.get(), SW_SHOWNOACTIVATE);
}

std::wstring FakeConsole::Title() const { return base::WindowText(window_.get()); }

LRESULT CALLBACK FakeConsole::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH) {
        if (auto* self = reinterpret_cast<FakeConsole*>(GetWindowLongPtrW(window, GWLP_USERDATA))) ++self->textMessages_;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace testing_support
