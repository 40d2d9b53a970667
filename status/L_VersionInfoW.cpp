/*
 * Fills the version strings and numbers in the constructor from one read of the file's version
 * resource; without a resource the members keep their defaults.
 */
#include "status/L_VersionInfoW.h"

#include <utility>

#include "base/VersionResource.h"

namespace vesp {

TFileVersionInfo::TFileVersionInfo(std::wstring fileName) : FileName(std::move(fileName)) {
    // Uses the member, as the parameter has been moved from.
    const auto resource = base::VersionResource::Read(FileName);
    if (!resource) return;
    HasVersionInfo = true;
    // Pairs each resource key with its field; a new string needs an entry here to be filled.
    const std::pair<const wchar_t*, std::wstring*> names[] = {
        {L"CompanyName", &CompanyName},           {L"FileDescription", &FileDescription},
        {L"FileVersion", &FileVersion},           {L"InternalName", &InternalName},
        {L"LegalCopyright", &LegalCopyright},     {L"LegalTrademarks", &LegalTradeMarks},
        {L"OriginalFilename", &OriginalFilename}, {L"ProductName", &ProductName},
        {L"ProductVersion", &ProductVersion},     {L"Comments", &Comments},
    };
    for (const auto& [name, field] : names) *field = resource->String(name);
    const auto version = resource->FileVersion();
    Major = version[0];
    Minor = version[1];
    Release = version[2];
    Build = version[3];
}

}  // namespace vesp
