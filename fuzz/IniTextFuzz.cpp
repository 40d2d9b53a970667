// libFuzzer target: the settings reader takes any text line by line, and every entry it gives is a
// trimmed piece of one line: a key without "=" or line breaks, never empty, and at most one entry a
// line. The bytes are read as 16-bit little-endian units, as a UTF-16 settings file holds them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/IniText.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "ini_text_fuzz: %s\n", what);
    std::abort();
}

bool Trimmed(const std::wstring& text) {
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

bool OneLine(const std::wstring& text) { return text.find_first_of(L"\r\n") == std::wstring::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text(size / 2, L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const auto entries = base::ParseIni(text);
    std::size_t lines = 1;
    for (wchar_t c : text) lines += c == L'\r' || c == L'\n';
    Check(entries.size() <= lines, "more entries than lines");
    for (const base::IniEntry& entry : entries) {
        Check(!entry.key.empty(), "an empty key");
        Check(entry.key.find(L'=') == std::wstring::npos, "a key holds '='");
        Check(entry.key.front() != L';' && entry.key.front() != L'[', "a comment or a section taken for a key");
        Check(OneLine(entry.key) && OneLine(entry.value) && OneLine(entry.section), "an entry spans lines");
        Check(Trimmed(entry.key) && Trimmed(entry.section), "blanks kept around a key or a section");
    }
    return 0;
}
