// An INI text as the profile functions read it, apart from any file and with no Windows headers (it
// is fuzzed natively): sections, keys and values of each line, in order.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace base {

// One "key=value" line (a line without "=" is a key with an empty value) and the section above it.
// Blanks around sections, keys and values are dropped, and one pair of quotes around a value. Lines
// before the first section, empty lines and lines beginning with ";" give none. Lookups take the first
// entry of a section and key, both without regard to case, as the profile functions do.
struct IniEntry {
    std::wstring section, key, value;
};

// Line by line: the cost is linear in the text's size.
std::vector<IniEntry> ParseIni(std::wstring_view text);

}  // namespace base
