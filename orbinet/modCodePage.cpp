#include "modCodePage.h"

#include "rubrant-classic/modError.h"

namespace orbinet {

std::wstring ByteArrayToString(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int units = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (units == 0) rubrant_classic::RaiseApiError(0, L"");
    std::wstring text(static_cast<size_t>(units), L'\0');
    const int converted = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), units);
    if (converted == 0) rubrant_classic::RaiseApiError(0, L"");
    text.resize(static_cast<size_t>(converted));
    return text;
}

}  // namespace orbinet
