#include "modError.h"

#include <cwchar>
#include <vector>

namespace rubrant_classic {

ApiError::ApiError(DWORD windowsCode, std::wstring source, std::wstring description)
    : base::WinError(windowsCode, std::move(source), std::move(description)) {}

std::wstring ApiErrorMessage(DWORD windowsCode) {
    std::vector<wchar_t> buffer(256);
    DWORD length = 0;
    for (int grown = 0;; ++grown) {
        length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, windowsCode, 0,
                                buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
        const bool full = length + 1 >= buffer.size() ||
                          (length == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER);
        if (!full || grown == 10) break;
        buffer.resize(buffer.size() + buffer.size() / 2);
    }
    std::wstring text(buffer.data(), length < buffer.size() ? length : 0);
    while (text.size() >= 2 && text.ends_with(L"\r\n")) text.resize(text.size() - 2);
    if (text.empty()) {
        wchar_t hex[32];
        std::swprintf(hex, 32, L"System error 0x%08lX", static_cast<unsigned long>(windowsCode));
        text = hex;
    }
    return text;
}

void RaiseApiError(DWORD windowsCode, const std::wstring& source) {
    if (windowsCode == 0) windowsCode = GetLastError();
    // A failure must never read as "The operation completed successfully".
    if (windowsCode == 0) windowsCode = ERROR_GEN_FAILURE;
    throw ApiError(windowsCode, source, ApiErrorMessage(windowsCode));
}

}  // namespace rubrant_classic
