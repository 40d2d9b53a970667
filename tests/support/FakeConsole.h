// The test process plays a host: a top-level window of the host's console class "ConsoleWindowClass"
// owned by this thread, as Windows reports a console window as the program's own.
#pragma once
#include <windows.h>

#include <string>

#include "base/Handles.h"

namespace testing_support {

class FakeConsole {
public:
    static constexpr wchar_t kClassName[] = L"ConsoleWindowClass";

    // show: shown without activation (window states and placements then mean something).
    // className: another class, for a window that is not a console window.
    explicit FakeConsole(const std::wstring& title = L"Quandrel v3.70", bool show = false,
                         const wchar_t* className = kClassName);
    FakeConsole(const FakeConsole&) = delete;
    FakeConsole& operator=(const FakeConsole&) = delete;

    HWND hwnd() const noexcept { return window_.get(); }
    std::wstring Title() const;
    // Text messages (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH) received, so that tests can show nothing was sent.
    int TextMessages() const noexcept { return textMessages_; }
    void Destroy() noexcept { window_.reset(); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    base::UniqueHwnd window_;
    int textMessages_ = 0;
};

}  // namespace testing_support
