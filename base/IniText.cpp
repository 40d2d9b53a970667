#include "base/IniText.h"

namespace base {

namespace {

std::wstring_view Trimmed(std::wstring_view text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

std::vector<IniEntry> ParseIni(std::wstring_view text) {
    std::vector<IniEntry> entries;
    std::wstring section;
    bool inSection = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) end = text.size();
        const std::wstring_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == L';') continue;
        if (line.front() == L'[') {
            const size_t close = line.rfind(L']');
            const size_t length = (close == std::wstring_view::npos || close == 0) ? line.size() - 1 : close - 1;
            section = std::wstring(Trimmed(line.substr(1, length)));
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        const size_t equals = line.find(L'=');
        if (equals == 0) continue;
        const std::wstring_view key = Trimmed(line.substr(0, equals));
        std::wstring_view value = equals == std::wstring_view::npos ? std::wstring_view() : Trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
        entries.push_back({section, std::wstring(key), std::wstring(value)});
    }
    return entries;
}

}  // namespace base
