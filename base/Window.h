// One class per window: the static procedure takes the object at WM_NCCREATE, keeps it in
// the window's user data and forwards; exceptions never leave the procedure.
#pragma once
#include <windows.h>
#include <exception>
#include <string>

#include "base/Dpi.h"
#include "base/MessageLoop.h"

namespace base {

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // A window still alive here is detached first and then destroyed: the derived part is gone
    // already, so none of its handlers may run. Destroy it earlier (Destroy, Owned) to see WM_DESTROY.
    virtual ~Window();

    HWND hwnd() const noexcept { return hwnd_; }

    // Registers our procedure under the class name unless it is registered already. The class outlives
    // every window of it, so its icon must be one nobody destroys (LoadIconW, or null). Raises WinError
    // ERROR_CLASS_ALREADY_EXISTS when the name belongs to another procedure (another module, a system class).
    static void RegisterClass(const wchar_t* className, HICON sharedIcon = nullptr);

    // Registers the class on first use (without an icon) and creates the window. icon (may be null, not
    // owned) is set on this window alone (WM_SETICON), so it may die with this window's owner.
    // parent HWND_MESSAGE makes a message-only window.
    void Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, HWND parent,
                HICON icon = nullptr, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                int height = CW_USEDEFAULT);
    // Destroys the window while the whole object still exists, so that WM_DESTROY and OnDestroyed reach
    // the derived handlers. The most derived destructor calls it, or the object is held as Owned<T>.
    void Destroy() noexcept;

    // The font of the form (not owned), given to the controls made by CreateControl.
    HFONT font() const noexcept { return font_; }
    void SetFont(HFONT font) noexcept { font_ = font; }
    // A child control with the form's font, placed at design pixels scaled to the window's DPI and
    // kept in the form's layout.
    HWND CreateControl(const wchar_t* className, const wchar_t* text, DWORD style, DesignRect place, UINT id,
                       DWORD exStyle = 0);
    // The controls made by CreateControl at their design places, to place again at a new DPI.
    const DesignLayout& layout() const noexcept { return layout_; }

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
    HFONT font_ = nullptr;
    DesignLayout layout_;
};

// Holds a window object as its most derived part, whose destructor destroys the window before any
// part of the object is gone: Owned<TForm> form(args...);
template <typename T>
class Owned final : public T {
public:
    using T::T;
    ~Owned() override { this->Destroy(); }
};

// A child control of parent with the given font (may be null), at design pixels scaled to the parent's
// DPI. Raises WinError when it cannot be created.
HWND CreateControl(HWND parent, HFONT font, const wchar_t* className, const wchar_t* text, DWORD style,
                   DesignRect place, UINT id, DWORD exStyle = 0);

// The text and the class name of any window (empty when it has none or is gone).
std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// Shows an error the way the programs report errors that escape a handler.
void ShowErrorBox(HWND owner, const std::wstring& caption, const std::exception& error) noexcept;

}  // namespace base
