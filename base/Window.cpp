#include "Window.h"

#include "WinError.h"

namespace base {

Window::~Window() { Destroy(); }

void Window::Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, HWND parent,
                    HICON icon, int x, int y, int width, int height) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{sizeof(existing)};
    if (!::GetClassInfoExW(instance, className, &existing)) {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = &Window::StaticProc;
        wc.hInstance = instance;
        wc.hIcon = icon;
        wc.hIconSm = icon;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = className;
        if (!::RegisterClassExW(&wc)) ThrowLastError(L"RegisterClassExW");
    }
    if (!::CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr, instance, this))
        ThrowLastError(L"CreateWindowExW");
}

void Window::Destroy() noexcept {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return Default(message, wParam, lParam); }

void Window::OnError(const std::exception& error) noexcept {
    wchar_t caption[256] = L"";
    if (hwnd_) ::GetWindowTextW(hwnd_, caption, 256);
    ShowErrorBox(hwnd_, caption, error);
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    try {
        result = self->OnMessage(message, wParam, lParam);
    } catch (const std::exception& e) {
        self->OnError(e);
    } catch (...) {
        // Unwinding into the system's dispatch code would end the program.
        self->OnError(std::runtime_error("Unexpected error"));
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->OnDestroyed();
    }
    return result;
}

void ShowErrorBox(HWND owner, const std::wstring& caption, const std::exception& error) noexcept {
    try {
        ::MessageBoxW(owner, DescribeException(error).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
        ::MessageBoxW(owner, L"Unexpected error", caption.c_str(), MB_OK | MB_ICONERROR);
    }
}

int RunMessageLoop() {
    MSG msg;
    while (true) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) ThrowLastError(L"GetMessageW");
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace base
