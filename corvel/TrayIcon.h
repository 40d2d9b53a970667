// The window's icon in the notification area: added, its tip changed, re-added after the shell
// restarts, removed with its owner.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

namespace corvel {

class TTrayIcon {
public:
    TTrayIcon(HWND owner, UINT callbackMessage, HICON icon, std::wstring tip)
        : owner_(owner), message_(callbackMessage), icon_(icon), tip_(std::move(tip)) {}
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;
    ~TTrayIcon() { Remove(); }

    // False when the notification area refuses the icon.
    bool Add() {
        visible_ = Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
        return visible_;
    }
    void Readd() {
        if (visible_) Add();
    }
    void SetTip(std::wstring tip) {
        tip_ = std::move(tip);
        if (visible_) Notify(NIM_MODIFY, NIF_TIP);
    }
    const std::wstring& Tip() const noexcept { return tip_; }
    bool Visible() const noexcept { return visible_; }
    void Remove() noexcept {
        if (visible_) Notify(NIM_DELETE, 0);
        visible_ = false;
    }

private:
    bool Notify(DWORD action, UINT flags) noexcept {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = owner_;
        data.uID = 1;
        data.uFlags = flags;
        data.uCallbackMessage = message_;
        data.hIcon = icon_;
        const size_t length = std::min(tip_.size(), std::size(data.szTip) - 1);
        tip_.copy(data.szTip, length);
        return ::Shell_NotifyIconW(action, &data) != FALSE;
    }

    HWND owner_;
    UINT message_;
    HICON icon_;
    std::wstring tip_;
    bool visible_ = false;
};

}  // namespace corvel
