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
    if (!::Shell_NotifyIconW(NIM_ADD, &data)) base::ThrowLastError(L"Shell_NotifyIconW");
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

bool TTrayIcon::ShowErrorBalloon(const std::wstring& title, const std::wstring& text) {
    if (!visible_) {
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    NOTIFYICONDATAW data = Data();
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_ERROR;
    CopyCut(data.szInfoTitle, title);
    CopyCut(data.szInfo, text);
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

}  // namespace rubrant
