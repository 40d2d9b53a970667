// The window titles Rubrant builds: the formatter that expands a format with placeholders for one
// status, the composed title it sets on a host console window and the title it gives back at exit.
#pragma once
#include <string>
#include <string_view>

#include "status/VespIntf.h"

namespace rubrant {

// The only format Rubrant itself uses: the path, a blank and the mode tag.
inline constexpr char kTitleFormat[] = "%1 %v";
// How every host title starts; a title starting so is taken as the host's own.
inline constexpr wchar_t kHostTitlePrefix[] = L"Quandrel v";

// Expands the 8-bit format for the status:
//   %1 path  %2 drive letter  %3 folder part without the drive (see .cpp)  %4/%6 name
//   %5 extension  %7 short path  %8 short name  %a attribute letters  %d last-write time
//   %s size  %v mode tag; "%" with any other character stays as it is.
// %7, %8, %d and %s raise the base::WinError of the short-path lookup for a missing item.
std::wstring FormatTitle(std::string_view format, const vesp::TQuandStatus& status);

// FormatTitle(kTitleFormat) + " - Quandrel v" + version (version in the ANSI code page).
std::wstring ComposedTitle(const vesp::TQuandStatus& status, const std::string& version);
// "Quandrel v" + version: the host's own title, put back at exit.
std::wstring RestoredTitle(const std::string& version);
// The first 10 characters are "Quandrel v", letter case included.
bool IsHostTitle(std::wstring_view title);

// The pieces, exposed for their own tests.
// The 13 letters "rashdceijnotp", each replaced by "." when the attribute is missing.
std::wstring AttributeLetters(DWORD attributes);
// The user's short date, a blank and the long time; only the date at exactly midnight.
std::wstring FormatDateTime(const SYSTEMTIME& local);
// The whole number with the user's thousands separator and no decimals.
std::wstring FormatSize(unsigned long long bytes);

}  // namespace rubrant
