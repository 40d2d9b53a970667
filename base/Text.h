// Conversions between wide text and 8-bit text, always with the code page named.
#pragma once
#include <windows.h>
#include <string>
#include <string_view>

namespace base {

// Characters the target code page lacks become the system's default replacement.
// Both raise WinError when the system refuses the conversion.
std::wstring ToWide(std::string_view text, UINT codePage);
std::string ToNarrow(std::wstring_view text, UINT codePage);

inline std::wstring FromUtf8(std::string_view text) { return ToWide(text, CP_UTF8); }
inline std::string ToUtf8(std::wstring_view text) { return ToNarrow(text, CP_UTF8); }

// Case-insensitive comparison of wide text the way the file system compares names.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace base
