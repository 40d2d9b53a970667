// One icon in the notification area: add with retries, version, tip, balloon, modify and delete with
// every result checked, re-added after the shell restarted, and its popup menu at the cursor.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <string_view>

namespace base {

// How much of NOTIFYICONDATAW the shell is given: the record of the shell version the program targets.
enum class TrayRecord : DWORD {
    V1 = NOTIFYICONDATAW_V1_SIZE,  // tip of 64 characters, no balloons
    V2 = NOTIFYICONDATAW_V2_SIZE,  // up to dwInfoFlags: tip of 128, balloons
    V3 = NOTIFYICONDATAW_V3_SIZE,  // with guidItem
    Full = sizeof(NOTIFYICONDATAW),
};

struct TrayIconOptions {
    UINT id = 1;
    UINT callbackMessage = WM_APP + 1;
    TrayRecord record = TrayRecord::Full;
    // Asked for with NIM_SETVERSION after adding; 0 keeps the original behaviour. With 3, lParam's low
    // word carries the mouse message, right clicks come as WM_CONTEXTMENU and left clicks as NIN_SELECT.
    UINT version = NOTIFYICON_VERSION;
    // A shell that is still starting refuses icons: so many tries in all, this long apart.
    int addAttempts = 1;
    DWORD retryDelayMs = 500;
};

class TrayIcon {
public:
    // The shell call, replaceable so that tests can see the records and refuse them.
    using ShellNotify = std::function<BOOL(DWORD message, NOTIFYICONDATAW& data)>;

    TrayIcon(HWND owner, TrayIconOptions options, ShellNotify shell = nullptr);
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon();  // deletes the icon; a refusal then is not reported

    // Neither icon nor tip is owned. While the icon is added, a change goes to the shell at once.
    void SetIcon(HICON icon);
    void SetTip(std::wstring_view tip);  // cut to what the record holds
    // While not added only (the shell knows an added icon by its id).
    void SetId(UINT id) noexcept;

    // NIM_ADD (with the retries of the options), then NIM_SETVERSION. Nothing when added already.
    // Raises WinError when the shell refuses the icon every time.
    void Add();
    // NIM_DELETE when added. Raises WinError when the shell refuses it (the icon counts as gone).
    void Delete();
    // NIM_MODIFY of the icon and tip as they are now.
    void Refresh();
    // A balloon on the added icon; title cut to 63 characters, text to 255. Raises WinError when the
    // icon is not added (ERROR_INVALID_WINDOW_HANDLE) or the shell refuses it.
    void ShowBalloon(std::wstring_view title, std::wstring_view text, DWORD infoFlags = NIIF_INFO, UINT timeoutMs = 0);

    bool Added() const noexcept { return added_; }
    // The shell took the version asked for: the version's callback forms arrive.
    bool VersionAccepted() const noexcept { return versionAccepted_; }
    HWND owner() const noexcept { return owner_; }
    UINT id() const noexcept { return options_.id; }
    UINT callbackMessage() const noexcept { return options_.callbackMessage; }

    // For the owner's window procedure, with every message: after the shell restarted ("TaskbarCreated",
    // sent to top-level windows only) its icons are gone; an icon that was added is added again.
    // True when the message was that one. Raises WinError when the new add fails.
    bool HandleTaskbarCreated(UINT message);
    static UINT TaskbarCreatedMessage() noexcept;

    // The mouse or notification message of a callback (the low word of lParam in every version).
    static UINT Event(LPARAM lParam) noexcept { return LOWORD(lParam); }
    // The popup menu at the cursor, owned by the icon's owner (see TrackAtCursor).
    UINT PopupMenu(HMENU menu, UINT flags = TPM_RIGHTBUTTON) const;

private:
    NOTIFYICONDATAW Record(UINT flags) const;
    void Call(DWORD message, NOTIFYICONDATAW& data, const wchar_t* context);

    HWND owner_;
    TrayIconOptions options_;
    ShellNotify shell_;
    HICON icon_ = nullptr;
    std::wstring tip_;
    bool added_ = false;
    bool versionAccepted_ = false;
};

}  // namespace base
