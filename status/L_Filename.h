// Path forms (short, long, full), 8-bit text conversions and the resolver that finds the real
// file behind an 8-bit path the host wrote in its ANSI or OEM code page.
// Every failure raises base::WinError with the system's code of the failed call.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesp {

// The short (8.3) form, as 8-bit text in the ANSI code page. The path must exist.
std::string ShortPath(const std::wstring& path);

// The long form; a path the system cannot expand (for instance a missing one) comes back unchanged.
std::wstring LongPath(const std::wstring& path);

// The absolute form. With namePart, receives the index in the result where the name part starts
// (the result's length when the result ends with a backslash and so has no name part).
std::wstring FullPath(const std::wstring& path, size_t* namePart = nullptr);

// 8-bit text <-> wide text in a code page (CP_ACP or CP_OEMCP for the host's texts); characters
// the target lacks become the system's default replacement.
std::wstring AnsiToWide(std::string_view text, UINT codePage = CP_ACP);
std::string WideToAnsi(std::wstring_view text, UINT codePage = CP_ACP);

// The wide full paths of the entries that an 8-bit path from the host may mean, in listing order.
// An existing path comes back alone and unchanged. maxCount > 0 limits the list; with addIfNone an
// empty result becomes the resolved folder followed by the unchanged name.
// A listing that finds nothing at all raises ERROR_FILE_NOT_FOUND, even with addIfNone.
std::vector<std::wstring> FindFiles(const std::string& path, int16_t maxCount, bool addIfNone);

// FindFiles(path, 1, true).front().
std::wstring FirstFile(const std::string& path);

}  // namespace vesp
