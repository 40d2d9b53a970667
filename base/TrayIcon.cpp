#include "base/TrayIcon.h"

#include <algorithm>

#include "base/Menu.h"
#include "base/WinError.h"

namespace base {

namespace {

void CopyCut(wchar_t* target, size_t capacity, std::wstring_view text) {
    const size_t length = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), length, target);
    target[length] = L'\0';
}

}  // namespace

TrayIcon::TrayIcon(HWND owner, TrayIconOptions options, ShellNotify shell)
    : owner_(owner), options_(options), shell_(std::move(shell)) {
    if (!shell_) shell_ = [](DWORD message, NOTIFYICONDATAW& data) { return ::Shell_NotifyIconW(message, &data); };
}

TrayIcon::~TrayIcon() {
    if (!added_) return;
    NOTIFYICONDATAW data = Record(0);
    shell_(NIM_DELETE, data);
}

NOTIFYICONDATAW TrayIcon::Record(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = static_cast<DWORD>(options_.record);
    data.hWnd = owner_;
    data.uID = options_.id;
    data.uFlags = flags;
    data.uCallbackMessage = options_.callbackMessage;
    data.hIcon = icon_;
    // The first record version holds 64 characters of tip, the later ones 128.
    CopyCut(data.szTip, options_.record == TrayRecord::V1 ? 64 : std::size(data.szTip), tip_);
    return data;
}

void TrayIcon::Call(DWORD message, NOTIFYICONDATAW& data, const wchar_t* context) {
    ::SetLastError(0);
    if (shell_(message, data)) return;
    const DWORD code = ::GetLastError();
    if (code != ERROR_SUCCESS) ThrowWinError(code, context);
    // The shell need not set a last error when it refuses: then our own text, never the system's
    // text for a code that is not the failure's.
    throw WinError(ERROR_GEN_FAILURE, context,
                   message == NIM_ADD ? L"The notification area refused the icon."
                                      : L"The notification area refused the change.");
}

void TrayIcon::SetIcon(HICON icon) {
    icon_ = icon;
    if (!added_) return;
    NOTIFYICONDATAW data = Record(NIF_ICON);
    Call(NIM_MODIFY, data, L"Shell_NotifyIconW NIM_MODIFY");
}

void TrayIcon::SetTip(std::wstring_view tip) {
    tip_ = tip;
    if (!added_) return;
    NOTIFYICONDATAW data = Record(NIF_TIP);
    Call(NIM_MODIFY, data, L"Shell_NotifyIconW NIM_MODIFY");
}

void TrayIcon::SetId(UINT id) noexcept {
    if (!added_) options_.id = id;
}

void TrayIcon::Add() {
    if (added_) return;
    NOTIFYICONDATAW data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    const int attempts = std::max(options_.addAttempts, 1);
    for (int attempt = 1;; ++attempt) {
        try {
            Call(NIM_ADD, data, L"Shell_NotifyIconW NIM_ADD");
            break;
        } catch (const WinError&) {
            if (attempt >= attempts) throw;
        }
        ::Sleep(options_.retryDelayMs);
    }
    added_ = true;
    versionAccepted_ = false;
    if (options_.version) {
        data.uVersion = options_.version;
        versionAccepted_ = shell_(NIM_SETVERSION, data) != FALSE;
    }
}

void TrayIcon::Delete() {
    if (!added_) return;
    added_ = false;
    versionAccepted_ = false;
    NOTIFYICONDATAW data = Record(0);
    Call(NIM_DELETE, data, L"Shell_NotifyIconW NIM_DELETE");
}

void TrayIcon::Refresh() {
    if (!added_) return;
    NOTIFYICONDATAW data = Record(NIF_ICON | NIF_TIP);
    Call(NIM_MODIFY, data, L"Shell_NotifyIconW NIM_MODIFY");
}

void TrayIcon::ShowBalloon(std::wstring_view title, std::wstring_view text, DWORD infoFlags, UINT timeoutMs) {
    if (!added_) throw WinError(ERROR_INVALID_WINDOW_HANDLE, L"Shell_NotifyIconW NIM_MODIFY");
    NOTIFYICONDATAW data = Record(NIF_INFO);
    CopyCut(data.szInfoTitle, 64, title);
    CopyCut(data.szInfo, 256, text);
    data.uTimeout = timeoutMs;
    data.dwInfoFlags = infoFlags;
    Call(NIM_MODIFY, data, L"Shell_NotifyIconW NIM_MODIFY");
}

bool TrayIcon::HandleTaskbarCreated(UINT message) {
    const UINT taskbarCreated = TaskbarCreatedMessage();
    if (taskbarCreated == 0 || message != taskbarCreated) return false;
    if (added_) {
        added_ = false;
        Add();
    }
    return true;
}

UINT TrayIcon::TaskbarCreatedMessage() noexcept {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

UINT TrayIcon::PopupMenu(HMENU menu, UINT flags) const { return TrackAtCursor(owner_, menu, flags); }

}  // namespace base
