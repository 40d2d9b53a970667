#include "Text.h"

#include "WinError.h"

namespace base {

std::wstring ToWide(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) ThrowLastError(L"MultiByteToWideChar");
    std::wstring result(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), size, result.data(), length) != length)
        ThrowLastError(L"MultiByteToWideChar");
    return result;
}

std::string ToNarrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) ThrowLastError(L"WideCharToMultiByte");
    std::string result(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), size, result.data(), length, nullptr, nullptr) != length)
        ThrowLastError(L"WideCharToMultiByte");
    return result;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace base
