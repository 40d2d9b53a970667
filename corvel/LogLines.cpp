#include "corvel/LogLines.h"

#include <algorithm>
#include <string_view>

namespace corvel {

std::vector<std::wstring> LogLines(const std::wstring& text, int indent) {
    const std::wstring prefix(static_cast<size_t>(std::max(indent, 0)) * 2, L' ');
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(prefix + text.substr(start, end - start));
        if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::wstring WithCrLf(const std::wstring& text) {
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            result += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else if (c == L'\n') {
            result += L"\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

namespace {

// The number of digits at text[at...], or 0 for none; too many digits is no line number.
int Number(const std::wstring& text, size_t at, size_t& end) {
    long long value = 0;
    end = at;
    while (end < text.size() && text[end] >= L'0' && text[end] <= L'9' && end - at < 9)
        value = value * 10 + (text[end++] - L'0');
    return end > at ? static_cast<int>(value) : 0;
}

}  // namespace

int ScriptLineOf(const std::wstring& text) {
    constexpr std::wstring_view kOnLine = L" on line ";
    if (const size_t at = text.find(kOnLine); at != std::wstring::npos) {
        size_t end = 0;
        if (const int line = Number(text, at + kOnLine.size(), end)) return line;
    }
    // "(line,column)": the first opening that holds two numbers and nothing else. Each character is
    // looked at a bounded number of times: the scan goes on after what it read.
    for (size_t open = text.find(L'('); open != std::wstring::npos; open = text.find(L'(', open + 1)) {
        size_t comma = 0, close = 0;
        const int line = Number(text, open + 1, comma);
        if (!line || comma >= text.size() || text[comma] != L',') continue;
        Number(text, comma + 1, close);
        if (close > comma + 1 && close < text.size() && text[close] == L')') return line;
    }
    return 0;
}

}  // namespace corvel
