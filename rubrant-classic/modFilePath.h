// Path normalization for tracked folders, and the two file times the timers look at.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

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

// NormalizeFolder for many paths in a row. Whether a folder exists costs one attribute query, and nothing once
// many lines name folders in the same folder: that one is listed once. A folder that does not exist takes the
// long form of the nearest existing folder above it (asked once per such folder and remembered) followed by the
// missing names as written, which is what the system's answer rebuilt name by name would give. What is
// remembered is only as fresh as the object: make one per batch of paths.
class FolderNormalizer {
public:
    NormalizedFolder Normalize(const std::wstring& path);

    // Lines under one folder after which that folder is listed once, instead of one query per line.
    static constexpr int kLinesBeforeListing = 16;

private:
    struct Parent {
        int Lines = 0;
        bool Listed = false;
        std::optional<std::unordered_set<std::wstring>> Names;  // upper-cased; none: asked line by line
    };
    bool Exists(const std::wstring& fullPath);
    std::wstring LongFormOfMissing(const std::wstring& fullPath);

    std::unordered_map<std::wstring, std::wstring> longForms_;  // full path of a folder above -> its long form
    std::unordered_map<std::wstring, Parent> parents_;          // full path of a parent folder -> its names
};

// Last-write time (GetFileAttributesExW on the "\\?\" form); nothing when the attributes cannot be read, and
// the thread's last error is then that call's.
std::optional<std::uint64_t> GetLastWriteTime(const std::wstring& path);

// Modification date-time as a local date (days since 1899-12-30, whole seconds);
// nothing when the file cannot be found.
std::optional<double> GetFileDateTime(const std::wstring& path);

}  // namespace rubrant_classic
