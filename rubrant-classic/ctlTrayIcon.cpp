#include "rubrant-classic/ctlTrayIcon.h"

#include <algorithm>

#include "base/WinError.h"

namespace rubrant_classic {

namespace {

constexpr wchar_t kWindowClass[] = L"rubrant-classic.ctlTrayIcon";
constexpr UINT kVersion3 = 3;  // NOTIFYICON_VERSION: lParam's low word is the mouse message

void CopyCut(wchar_t* target, size_t capacity, const std::wstring& text, size_t maxChars) {
    const size_t n = std::min({text.size(), maxChars, capacity - 1});
    std::copy_n(text.data(), n, target);
    target[n] = L'\0';
}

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
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    // Hidden and top-level (not message-only) so that the shell's restart broadcast reaches it.
    Create(kWindowClass, L"", WS_POPUP, WS_EX_TOOLWINDOW, nullptr, nullptr, 0, 0, 0, 0);
}

ctlTrayIcon::~ctlTrayIcon() { Remove(); }

NOTIFYICONDATAW ctlTrayIcon::Record(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd();
    data.uID = id_;
    data.uFlags = flags;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = icon_;
    // 127 characters with balloon support, 63 without.
    CopyCut(data.szTip, std::size(data.szTip), toolTip_, SupportsBalloons() ? 127 : 63);
    return data;
}

bool ctlTrayIcon::Add() {
    if (added_ || !icon_ || !hwnd()) return added_;
    id_ = static_cast<UINT>(reinterpret_cast<UINT_PTR>(icon_));
    NOTIFYICONDATAW data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) {
        const DWORD error = ::GetLastError();
        // Once until an add succeeds: every reload asks again, and the user needs to hear it only once. The icon
        // stays wanted, so the shell's "TaskbarCreated" broadcast adds it when the taskbar is back.
        if (!addRefusalReported_) {
            addRefusalReported_ = true;
            Report(base::WinError(error ? error : ERROR_GEN_FAILURE, L"Shell_NotifyIconW",
                                  L"The notification area did not take the icon; it is added again when the "
                                  L"taskbar restarts."));
        }
        return false;
    }
    added_ = true;
    addRefusalReported_ = false;
    if (SupportsBalloons()) {
        data.uVersion = kVersion3;
        ::Shell_NotifyIconW(NIM_SETVERSION, &data);
    }
    return true;
}

bool ctlTrayIcon::Modify(const NOTIFYICONDATAW& data) {
    NOTIFYICONDATAW record = data;
    if (::Shell_NotifyIconW(NIM_MODIFY, &record)) return true;
    // The shell no longer knows the icon (it restarted without the broadcast reaching us, or another program
    // removed it): add it afresh, then the change once more.
    added_ = false;
    if (!Add()) return false;
    record = data;
    record.uID = id_;
    return ::Shell_NotifyIconW(NIM_MODIFY, &record) != FALSE;
}

void ctlTrayIcon::Report(const std::exception& error) {
    if (Error) {
        Error(error);
    } else {
        Window::OnError(error);
    }
}

void ctlTrayIcon::Remove() noexcept {
    if (!added_) return;
    NOTIFYICONDATAW data = Record(0);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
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
        return;
    }
    if (added_) {
        Modify(Record(NIF_ICON));
    } else if (visible_) {
        Add();
    }
}

void ctlTrayIcon::ToolTipText(const std::wstring& text) {
    toolTip_ = text;
    if (added_) Modify(Record(NIF_TIP));
}

void ctlTrayIcon::Refresh() {
    if (added_) {
        Modify(Record(NIF_ICON));
    } else if (visible_) {
        Add();
    }
}

void ctlTrayIcon::PopupMenu(HMENU menu, UINT defaultItem) {
    if (!menu) return;
    // Without the foreground the menu would not close when the user clicks elsewhere; a refusal is harmless.
    ::SetForegroundWindow(parent_);
    ::SetMenuDefaultItem(menu, defaultItem, FALSE);
    POINT at{};
    ::GetCursorPos(&at);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, parent_, nullptr);
    // The empty message lets the menu close properly the next time it is shown.
    ::PostMessageW(parent_, WM_NULL, 0, 0);
}

void ctlTrayIcon::ShowBalloon(const std::wstring& text, long icon, const std::wstring& title, long timeOutMs,
                              bool msgBoxOnFail) {
    if (added_ && SupportsBalloons()) {
        NOTIFYICONDATAW data = Record(NIF_INFO);
        CopyCut(data.szInfo, std::size(data.szInfo), text, kBalloonTextMax);
        CopyCut(data.szInfoTitle, std::size(data.szInfoTitle), title, kBalloonTitleMax);
        data.uTimeout = static_cast<UINT>(std::max(timeOutMs, 0L));
        data.dwInfoFlags = BalloonFlags(icon);
        if (Modify(data)) return;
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
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // The shell restarted and forgot every icon.
        added_ = false;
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
