#include "rubrant/TrayIcon.h"

#include <algorithm>

#include "base/WinError.h"

namespace rubrant {
namespace {

template <size_t N>
void CopyCut(wchar_t (&target)[N], const std::wstring& text) {
    const size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, target);
    target[length] = L'\0';
}

// The shell need not set a last error when it refuses an icon: then our own text, never a
// system message for a code that is not the failure's.
[[noreturn]] void ThrowRefused(const wchar_t* context, const wchar_t* text) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_SUCCESS) base::ThrowWinError(code, context);
    throw base::WinError(ERROR_GEN_FAILURE, context, text);
}

}  // namespace

TTrayIcon::TTrayIcon(HWND owner, UINT id, UINT callbackMessage, HICON icon, std::wstring tip)
    : owner_(owner), id_(id), callbackMessage_(callbackMessage), icon_(icon), tip_(std::move(tip)) {}

TTrayIcon::~TTrayIcon() { Remove(); }

NOTIFYICONDATAW TTrayIcon::Data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    data.uID = id_;
    return data;
}

void TTrayIcon::Add() {
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_;
    CopyCut(data.szTip, tip_);
    ::SetLastError(ERROR_SUCCESS);
    if (!::Shell_NotifyIconW(NIM_ADD, &data))
        ThrowRefused(L"Shell_NotifyIconW(NIM_ADD)", L"The notification area refused the icon.");
    visible_ = true;
    data.uVersion = NOTIFYICON_VERSION;
    version3_ = ::Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
}

void TTrayIcon::Readd() {
    if (!visible_) return;
    visible_ = false;
    Add();
}

void TTrayIcon::Remove() noexcept {
    if (!visible_) return;
    NOTIFYICONDATAW data = Data();
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    visible_ = false;
}

void TTrayIcon::ShowErrorBalloon(const std::wstring& title, const std::wstring& text) {
    if (!visible_)
        throw base::WinError(ERROR_INVALID_WINDOW_HANDLE, L"Balloon", L"The notification icon is hidden.");
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_ERROR;
    CopyCut(data.szInfoTitle, title);
    CopyCut(data.szInfo, text);
    ::SetLastError(ERROR_SUCCESS);
    if (!::Shell_NotifyIconW(NIM_MODIFY, &data))
        ThrowRefused(L"Shell_NotifyIconW(NIM_MODIFY)", L"The notification area refused the balloon.");
}

}  // namespace rubrant
