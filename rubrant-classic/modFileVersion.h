// Version strings of an executable, read through the 8-bit version functions; a file that no 8-bit name
// reaches (not even its short name) is read through the wide ones.
#pragma once
#include <string>

namespace rubrant_classic {

inline constexpr int kVersionRead = 1;
inline constexpr int kVersionNone = 2;

struct FileVersionStrings {
    int Result = kVersionNone;  // kVersionRead or kVersionNone
    std::wstring Comments;
    std::wstring CompanyName;
    std::wstring FileDescription;
    std::wstring FileVersion;
    std::wstring InternalName;
    std::wstring LegalCopyright;
    std::wstring LegalTrademarks;
    std::wstring OriginalFilename;
    std::wstring PrivateBuild;
    std::wstring ProductName;
    std::wstring ProductVersion;
    std::wstring SpecialBuild;
};

// Strings of the first translation of the file's version resource; each "" when absent.
FileVersionStrings GetFileVersionStrings(const std::wstring& file);

}  // namespace rubrant_classic
