// The notification-area icon: adding, updating and removing it, its tooltip, balloons, its popup
// menu, and the events decoded from the shell's callback messages.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>

#include "base/TrayIcon.h"
#include "base/WinError.h"
#include "base/Window.h"

namespace rubrant_classic {

// Balloon icons of ShowBalloon.
inline constexpr long kBalloonInfo = 1;
inline constexpr long kBalloonWarning = 2;
inline constexpr long kBalloonError = 3;

// Mouse buttons of the events.
inline constexpr long kButtonLeft = 1;
inline constexpr long kButtonRight = 2;

inline constexpr size_t kBalloonTextMax = 255;
inline constexpr size_t kBalloonTitleMax = 63;

// The callback message the shell sends for the icon; its lParam carries the notification code.
inline constexpr UINT kTrayCallbackMessage = WM_MOUSEMOVE;

// The icon owns a hidden top-level window of its own: it receives the callback messages and the
// "TaskbarCreated" broadcast, which reaches top-level windows only.
class ctlTrayIcon : private base::Window {
public:
    // parentForm receives the popup menu's WM_COMMAND messages and is brought to the foreground for it.
    explicit ctlTrayIcon(HWND parentForm);
    ~ctlTrayIcon() override;

    bool Visible() const noexcept { return visible_; }
    void Visible(bool show);

    // The picture (not owned). Anything but an icon raises error 5; null removes a shown icon.
    HICON Icon() const noexcept { return icon_; }
    void Icon(HICON icon);

    const std::wstring& ToolTipText() const noexcept { return toolTip_; }
    void ToolTipText(const std::wstring& text);

    void Refresh();
    void PopupMenu(HMENU menu, UINT defaultItem);
    void ShowBalloon(const std::wstring& text, long icon, const std::wstring& title, long timeOutMs,
                     bool msgBoxOnFail);

    // NT family from major version 5 on: always true for the systems this program is built for.
    static bool SupportsBalloons() noexcept { return true; }

    // The window that owns the icon (callback messages arrive there).
    HWND OwnerWindow() const noexcept { return hwnd(); }

    // Decodes one callback message into the events below. Public so that it can be driven directly.
    void Notify(LPARAM notification);

    std::function<void(long button)> MouseDown, MouseUp, DblClick;
    std::function<void()> MouseMove, Show, Hide, BalloonShow, BalloonHide, BalloonTimeOut, BalloonClick;
    // An error escaped an event handler (the window procedure must not let it pass), or the shell refused the icon.
    std::function<void(const std::exception&)> Error;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;

    // A refused add is reported (once until an add succeeds); the icon stays wanted.
    bool Add();
    // A refused change adds the icon afresh and tries once more.
    bool Modify(const std::function<void()>& change);
    void ReportAddRefused(const base::WinError& error);
    // Through Error, or the base's error box when no one listens.
    void Report(const std::exception& error);
    void Remove() noexcept;
    static void Raise(const std::function<void(long)>& event, long button) {
        if (event) event(button);
    }
    static void Raise(const std::function<void()>& event) {
        if (event) event();
    }

    HWND parent_;
    HICON icon_ = nullptr;
    std::wstring toolTip_;
    bool visible_ = false;
    bool addRefusalReported_ = false;
    // Added with the icon handle as its id; the callback comes as WM_MOUSEMOVE to our window.
    std::unique_ptr<base::TrayIcon> tray_;
};

}  // namespace rubrant_classic
