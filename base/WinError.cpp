#include "WinError.h"

#include <cstdio>

#include "Text.h"

namespace base {

std::wstring SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length && buffer) text.assign(buffer, length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) {
        wchar_t hex[32];
        std::swprintf(hex, 32, L"System error 0x%08lX", static_cast<unsigned long>(code));
        text = hex;
    }
    return text;
}

WinError::WinError(DWORD code, std::wstring context)
    : WinError(code, std::move(context), SystemMessage(code)) {}

WinError::WinError(DWORD code, std::wstring context, std::wstring message)
    : std::runtime_error(ToUtf8(context.empty() ? message : context + L": " + message)),
      code_(code), context_(std::move(context)), message_(std::move(message)) {}

std::wstring WinError::Describe() const {
    return context_.empty() ? message_ : context_ + L": " + message_;
}

void ThrowWinError(DWORD code, const wchar_t* context) {
    throw WinError(code, context ? context : L"");
}

void ThrowLastError(const wchar_t* context) {
    DWORD code = GetLastError();
    ThrowWinError(code ? code : ERROR_GEN_FAILURE, context);
}

std::wstring DescribeException(const std::exception& e) {
    if (auto* w = dynamic_cast<const WinError*>(&e)) return w->Describe();
    return FromUtf8(e.what());
}

}  // namespace base
