// Path normalization for tracked folders, and the two file times the timers look at.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace rubrant_classic {

// Absolute form (GetFullPathNameW). Raises ApiError with the source "GetFullPath".
std::wstring GetFullPath(const std::wstring& path);

// Long-name form of an absolute path. Where the system cannot answer (a part missing, say), the long
// form is rebuilt component by component from directory listings. Never raises.
std::wstring GetLongPath(const std::wstring& path);

// GetFullPath, GetLongPath and a trailing "\": the form in which tracked folders are kept and compared.
std::wstring NormalizeFolder(const std::wstring& path);

struct NormalizedFolder {
    std::wstring Folder;  // as NormalizeFolder gives it
    bool Exists = false;  // the path named something when it was normalized
};

// NormalizeFolder for many paths in a row. A folder that does not exist costs one attribute query: its long
// form is that of the nearest existing folder above it (asked once per such folder and remembered) followed
// by the missing names as written, which is what the system's answer rebuilt name by name would give. The
// remembered forms are only as fresh as the object: make one per batch of paths.
class FolderNormalizer {
public:
    NormalizedFolder Normalize(const std::wstring& path);

private:
    std::wstring LongFormOfMissing(const std::wstring& fullPath);

    std::unordered_map<std::wstring, std::wstring> parents_;  // full path of a parent folder -> its long form
};

// Last-write time (GetFileAttributesExW on the "\\?\" form); nothing when the attributes cannot be read, and
// the thread's last error is then that call's.
std::optional<std::uint64_t> GetLastWriteTime(const std::wstring& path);

// Modification date-time as a local date (days since 1899-12-30, whole seconds);
// nothing when the file cannot be found.
std::optional<double> GetFileDateTime(const std::wstring& path);

}  // namespace rubrant_classic
