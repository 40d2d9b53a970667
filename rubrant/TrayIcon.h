// The notification-area icon of the main form: add (with version 3 when the shell offers it),
// tip, balloon and removal; re-added when the shell restarts.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace rubrant {

class TTrayIcon {
public:
    TTrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon, std::wstring tip);
    TTrayIcon(const TTrayIcon&) = delete;
    TTrayIcon& operator=(const TTrayIcon&) = delete;
    ~TTrayIcon();  // removes the icon

    // Adds the icon; raises base::WinError when the shell refuses it.
    void Add();
    // After the shell restarted ("TaskbarCreated"): its icons are gone, add ours again unless hidden.
    void Readd();
    void Remove() noexcept;
    bool Visible() const noexcept { return visible_; }
    // Version 3 in effect: right clicks arrive as WM_CONTEXTMENU, single left clicks as NIN_SELECT.
    bool HasVersion3() const noexcept { return version3_; }

    // Shows a balloon with the error icon; raises base::WinError when there is no icon (hidden)
    // or the shell refuses it.
    void ShowErrorBalloon(const std::wstring& title, const std::wstring& text);

private:
    NOTIFYICONDATAW Data() const;

    HWND owner_;
    UINT id_;
    UINT callbackMessage_;
    HICON icon_;
    std::wstring tip_;
    bool visible_ = false;
    bool version3_ = false;
};

}  // namespace rubrant
