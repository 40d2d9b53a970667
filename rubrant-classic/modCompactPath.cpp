#include "modCompactPath.h"

#include <shlwapi.h>

#include <vector>

#include "base/modError.h"

namespace rubrant_classic {

std::wstring CompactPath(const std::wstring& text, int width) {
    if (width <= 0) base::RaiseApiError(ERROR_INVALID_PARAMETER, L"CompactPath");
    // Wine compacts a text of exactly width characters although it fits; Windows returns it as it is.
    if (text.size() <= static_cast<size_t>(width)) return text;
    std::vector<wchar_t> buffer(static_cast<size_t>(width) + 1, L'\0');
    SetLastError(0);
    if (!PathCompactPathExW(buffer.data(), text.c_str(), static_cast<UINT>(buffer.size()), 0))
        base::RaiseApiError(0, L"CompactPath");
    return std::wstring(buffer.data());
}

}  // namespace rubrant_classic
