// Path normalization for tracked folders, and the two file times the timers look at.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace rubrant_classic {

// Absolute form (GetFullPathNameW). Raises ApiError with the source "GetFullPath".
std::wstring GetFullPath(const std::wstring& path);

// Long-name form of an absolute path. Where the system cannot answer (a part missing, say), the long
// form is rebuilt component by component from directory listings. Never raises.
std::wstring GetLongPath(const std::wstring& path);

// GetFullPath, GetLongPath and a trailing "\": the form in which tracked folders are kept and compared.
std::wstring NormalizeFolder(const std::wstring& path);

// Last-write time (GetFileAttributesExW on the "\\?\" form); nothing when the attributes cannot be read.
std::optional<std::uint64_t> GetLastWriteTime(const std::wstring& path);

// Modification date-time as a local date (days since 1899-12-30, whole seconds);
// nothing when the file cannot be found.
std::optional<double> GetFileDateTime(const std::wstring& path);

}  // namespace rubrant_classic
