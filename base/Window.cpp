#include "base/Window.h"

#include <algorithm>
#include <utility>

#include "base/DeferredEnd.h"
#include "base/Gdi.h"
#include "base/WinError.h"

namespace base {

Window::~Window() {
    // After an earlier Destroy, StaticProc has already cleared hwnd_ and nothing is left to do.
    // Otherwise it must be cleared here, because StaticProc no longer finds the object once the
    // user data is zero.
    if (!hwnd_) return;
    // The derived handlers' objects are gone: let the system's default handling see the teardown.
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(std::exchange(hwnd_, nullptr));
}

void Window::RegisterClass(const wchar_t* className, HICON sharedIcon) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{sizeof(existing)};
    if (::GetClassInfoExW(instance, className, &existing)) {
        // Creating a window of a class that is not ours would "succeed" with no object behind it.
        if (existing.lpfnWndProc != &Window::StaticProc)
            throw WinError(ERROR_CLASS_ALREADY_EXISTS, L"RegisterClassExW " + std::wstring(className));
        // The first registration wins: a different sharedIcon in a later call has no effect.
        return;
    }
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = &Window::StaticProc;
    wc.hInstance = instance;
    wc.hIcon = sharedIcon;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour used as a class brush must be given as its index plus one, so that index 0
    // differs from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    if (!::RegisterClassExW(&wc)) ThrowLastError((L"RegisterClassExW " + std::wstring(className)).c_str());
}

void Window::Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, HWND parent,
                    HICON icon, int x, int y, int width, int height) {
    RegisterClass(className);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The last argument reaches StaticProc as lpCreateParams. Handlers already run during this
    // call, WM_CREATE among them, so whatever they use must be ready before Create is called.
    const HWND created = ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                                           instance, this);
    if (!created) ThrowLastError(L"CreateWindowExW");
    if (icon) {
        ::SendMessageW(created, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(created, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
}

// hwnd_ is not cleared here but by StaticProc at WM_NCDESTROY, so the handlers can still use it
// during teardown. A second call then does nothing.
void Window::Destroy() noexcept {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

HWND Window::CreateControl(const wchar_t* className, const wchar_t* text, DWORD style, DesignRect place, UINT id,
                           DWORD exStyle) {
    const HWND control = base::CreateControl(hwnd_, font_, className, text, style, place, id, exStyle);
    layout_.Add(control, place);
    return control;
}

LRESULT Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return Default(message, wParam, lParam); }

void Window::OnError(const std::exception& error) noexcept {
    // Stays empty if reading the title throws; this function is noexcept, and the error should be
    // shown even without a caption.
    std::wstring caption;
    try {
        caption = WindowText(hwnd_);
    } catch (...) {
    }
    ShowErrorBox(hwnd_, caption, error);
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // A plain CreateWindowExW of our class without an object behind it.
        if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
        // Set before the message is forwarded, since Default passes hwnd_ to the system even for
        // WM_NCCREATE itself.
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Messages can arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, and after ~Window has
    // detached the object; both find no object here.
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // Remains the answer when a handler throws. For WM_NCCREATE a zero refuses the window, so
    // CreateWindowExW returns null and Create raises an error.
    LRESULT result = 0;
    {
        // An end requested meanwhile runs as the outermost scope closes, and may free self: nothing
        // below the block touches it.
        const HandlerScope handler;
        try {
            result = self->OnMessage(message, wParam, lParam);
        } catch (const std::exception& e) {
            self->OnError(e);
        } catch (...) {
            // Unwinding into the system's dispatch code would end the program.
            self->OnError(std::runtime_error("Unexpected error"));
        }
        // Runs after OnMessage, even if that threw, so the handler of this message still has the
        // handle. OnDestroyed then already sees a null hwnd().
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            self->OnDestroyed();
        }
    }
    return result;
}

HWND CreateControl(HWND parent, HFONT font, const wchar_t* className, const wchar_t* text, DWORD style,
                   DesignRect place, UINT id, DWORD exStyle) {
    const UINT dpi = DpiFor(parent);
    // For a child window the menu parameter carries the control's id, which is why id is cast to
    // HMENU and WS_CHILD is added to any style.
    const HWND control = ::CreateWindowExW(
        exStyle, className, text, style | WS_CHILD, ScaleForDpi(place.x, dpi), ScaleForDpi(place.y, dpi),
        ScaleForDpi(place.width, dpi), ScaleForDpi(place.height, dpi), parent,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!control) ThrowLastError((L"CreateWindowExW " + std::wstring(className)).c_str());
    if (font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0) return {};
    // One extra character holds the terminator: for "abc" the length is 3, the buffer 4, and the
    // resize cuts it back to 3. The count from the second call decides, as the text may have
    // changed in between.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(std::max(::GetWindowTextW(window, text.data(), length + 1), 0)));
    return text;
}

std::wstring ClassName(HWND window) {
    // A class name holds at most 256 characters.
    wchar_t name[257];
    const int length = ::GetClassNameW(window, name, 257);
    // On failure the length is 0 and the uninitialised array is not read.
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

void ShowErrorBox(HWND owner, const std::wstring& caption, const std::exception& error) noexcept {
    // Composing the description allocates memory and may throw; the fallback uses a literal and
    // needs no new string.
    try {
        ::MessageBoxW(owner, DescribeException(error).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
        ::MessageBoxW(owner, L"Unexpected error", caption.c_str(), MB_OK | MB_ICONERROR);
    }
}

}  // namespace base
