#include "rubrant-classic/ctlTrayIcon.h"

#include <algorithm>

#include "base/Menu.h"
#include "base/WinError.h"

namespace rubrant_classic {

namespace {

constexpr wchar_t kWindowClass[] = L"rubrant-classic.ctlTrayIcon";

DWORD BalloonFlags(long icon) {
    switch (icon) {
    case kBalloonInfo: return NIIF_INFO;
    case kBalloonWarning: return NIIF_WARNING;
    case kBalloonError: return NIIF_ERROR;
    default: return NIIF_NONE;
    }
}

}  // namespace

ctlTrayIcon::ctlTrayIcon(HWND parentForm) : parent_(parentForm) {
    // Hidden and top-level (not message-only) so that the shell's restart broadcast reaches it.
    Create(kWindowClass, L"", WS_POPUP, WS_EX_TOOLWINDOW, nullptr, nullptr, 0, 0, 0, 0);
    tray_ = std::make_unique<base::TrayIcon>(hwnd(), base::TrayIconOptions{.id = 0, .callbackMessage = kTrayCallbackMessage});
}

ctlTrayIcon::~ctlTrayIcon() { Remove(); }

bool ctlTrayIcon::Add() {
    if (tray_->Added() || !icon_) return tray_->Added();
    tray_->SetId(static_cast<UINT>(reinterpret_cast<UINT_PTR>(icon_)));
    try {
        tray_->Add();
    } catch (const base::WinError& refused) {
        ReportAddRefused(refused);
        return false;
    }
    addRefusalReported_ = false;
    return true;
}

void ctlTrayIcon::ReportAddRefused(const base::WinError& refused) {
    // Once until an add succeeds: every reload asks again, and the user needs to hear it only once. The icon
    // stays wanted, so the shell's "TaskbarCreated" broadcast adds it when the taskbar is back.
    if (addRefusalReported_) return;
    addRefusalReported_ = true;
    Report(base::WinError(refused.code(), L"Shell_NotifyIconW",
                          L"The notification area did not take the icon; it is added again when the taskbar restarts."));
}

bool ctlTrayIcon::Modify(const std::function<void()>& change) {
    try {
        change();
        return true;
    } catch (const base::WinError&) {
    }
    // The shell no longer knows the icon (it restarted without the broadcast reaching us, or another program
    // removed it): add it afresh, then the change once more.
    Remove();
    if (!Add()) return false;
    try {
        change();
        return true;
    } catch (const base::WinError&) {
        return false;
    }
}

void ctlTrayIcon::Report(const std::exception& error) {
    if (Error) {
        Error(error);
    } else {
        Window::OnError(error);
    }
}

void ctlTrayIcon::Remove() noexcept {
    try {
        tray_->Delete();
    } catch (const base::WinError&) {
        // Gone from the shell already: nothing is left to remove.
    }
}

void ctlTrayIcon::Visible(bool show) {
    if (show) {
        visible_ = true;
        Add();
        Raise(Show);
    } else {
        Remove();
        visible_ = false;
        Raise(Hide);
    }
}

void ctlTrayIcon::Icon(HICON icon) {
    if (icon) {
        ICONINFO info{};
        if (!::GetIconInfo(icon, &info))
            throw base::WinError(5, L"", L"Invalid procedure call or argument: Icon required");
        // GetIconInfo hands out copies of the bitmaps.
        if (info.hbmMask) ::DeleteObject(info.hbmMask);
        if (info.hbmColor) ::DeleteObject(info.hbmColor);
    }
    icon_ = icon;
    if (!icon_) {
        Remove();
        tray_->SetIcon(nullptr);
        return;
    }
    if (tray_->Added()) {
        Modify([this] { tray_->SetIcon(icon_); });
    } else {
        tray_->SetIcon(icon_);
        if (visible_) Add();
    }
}

void ctlTrayIcon::ToolTipText(const std::wstring& text) {
    toolTip_ = text;
    if (tray_->Added()) {
        Modify([this] { tray_->SetTip(toolTip_); });
    } else {
        tray_->SetTip(toolTip_);
    }
}

void ctlTrayIcon::Refresh() {
    if (tray_->Added()) {
        Modify([this] { tray_->Refresh(); });
    } else if (visible_) {
        Add();
    }
}

void ctlTrayIcon::PopupMenu(HMENU menu, UINT defaultItem) {
    if (!menu) return;
    ::SetMenuDefaultItem(menu, defaultItem, FALSE);
    base::TrackAtCursor(parent_, menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON);
}

void ctlTrayIcon::ShowBalloon(const std::wstring& text, long icon, const std::wstring& title, long timeOutMs,
                              bool msgBoxOnFail) {
    if (tray_->Added() && SupportsBalloons()) {
        const auto balloon = [&] {
            tray_->ShowBalloon(std::wstring_view(title).substr(0, kBalloonTitleMax),
                               std::wstring_view(text).substr(0, kBalloonTextMax), BalloonFlags(icon),
                               static_cast<UINT>(std::max(timeOutMs, 0L)));
        };
        if (Modify(balloon)) return;
    }
    if (msgBoxOnFail) ::MessageBoxW(parent_, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

void ctlTrayIcon::Notify(LPARAM notification) {
    switch (LOWORD(notification)) {
    case WM_LBUTTONDOWN: Raise(MouseDown, kButtonLeft); break;
    case WM_LBUTTONUP: Raise(MouseUp, kButtonLeft); break;
    case WM_LBUTTONDBLCLK: Raise(DblClick, kButtonLeft); break;
    case WM_RBUTTONDOWN: Raise(MouseDown, kButtonRight); break;
    case WM_RBUTTONUP: Raise(MouseUp, kButtonRight); break;
    case WM_RBUTTONDBLCLK: Raise(DblClick, kButtonRight); break;
    case WM_CONTEXTMENU:
        Raise(MouseDown, kButtonRight);
        Raise(MouseUp, kButtonRight);
        break;
    case WM_MOUSEMOVE: Raise(MouseMove); break;
    case NIN_BALLOONSHOW: Raise(BalloonShow); break;
    case NIN_BALLOONHIDE: Raise(BalloonHide); break;
    case NIN_BALLOONTIMEOUT: Raise(BalloonTimeOut); break;
    case NIN_BALLOONUSERCLICK: Raise(BalloonClick); break;
    default: break;
    }
}

LRESULT ctlTrayIcon::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTrayCallbackMessage) {
        Notify(lParam);
        return 0;
    }
    bool taskbarCreated = false;
    try {
        taskbarCreated = tray_ && tray_->HandleTaskbarCreated(message);
    } catch (const base::WinError& refused) {
        ReportAddRefused(refused);
        taskbarCreated = true;
    }
    if (taskbarCreated) {
        // The shell restarted and forgot every icon; one refused before is wanted still.
        if (visible_) Add();
        return 0;
    }
    // Closing belongs to the main form; a WM_CLOSE sent to every window of the process must not take the icon's
    // window away from under it.
    if (message == WM_CLOSE) return 0;
    return Window::OnMessage(message, wParam, lParam);
}

void ctlTrayIcon::OnError(const std::exception& error) noexcept {
    try {
        Report(error);
    } catch (const std::exception& second) {
        // The form could not show it; the base's own box shows the first failure, and the second after it.
        Window::OnError(error);
        Window::OnError(second);
    } catch (...) {
        Window::OnError(error);
    }
}

}  // namespace rubrant_classic
