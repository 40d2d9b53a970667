// One class per window: the static procedure takes the object at WM_NCCREATE, keeps it in
// the window's user data and forwards; exceptions never leave the procedure.
#pragma once
#include <windows.h>
#include <exception>
#include <string>

namespace base {

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND hwnd() const noexcept { return hwnd_; }

    // Registers the class on first use (with this procedure) and creates the window.
    // icon may be null; parent HWND_MESSAGE makes a message-only window.
    void Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, HWND parent,
                HICON icon = nullptr, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                int height = CW_USEDEFAULT);
    void Destroy() noexcept;

protected:
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // An error escaped a handler: the default shows it in an error box owned by this window.
    virtual void OnError(const std::exception& error) noexcept;
    // Last message the window gets; hwnd() is cleared after it.
    virtual void OnDestroyed() noexcept {}
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    HWND hwnd_ = nullptr;
};

// Shows an error the way the programs report errors that escape a handler.
void ShowErrorBox(HWND owner, const std::wstring& caption, const std::exception& error) noexcept;

// The program's one message loop; returns the WM_QUIT code.
int RunMessageLoop();

}  // namespace base
