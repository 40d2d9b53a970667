// The version resource of one file, read once at creation.
#pragma once
#include <cstdint>
#include <string>

namespace vesp {

class TFileVersionInfo {
public:
    // Reads the file's version resource at once. A file without one (or one that cannot be read)
    // leaves HasVersionInfo false, the strings empty and the numbers 0; nothing is raised.
    explicit TFileVersionInfo(std::wstring fileName);

    std::wstring FileName;
    bool HasVersionInfo = false;

    // From the first translation of the string-information block; missing values are empty.
    std::wstring CompanyName;
    std::wstring FileDescription;
    std::wstring FileVersion;
    std::wstring InternalName;
    std::wstring LegalCopyright;
    std::wstring LegalTradeMarks;
    std::wstring OriginalFilename;
    std::wstring ProductName;
    std::wstring ProductVersion;
    std::wstring Comments;

    // The file version of the fixed information: Major.Minor.Release.Build.
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0;
};

}  // namespace vesp
