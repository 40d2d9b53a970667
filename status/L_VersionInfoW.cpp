#include "status/L_VersionInfoW.h"

#include <windows.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace vesp {

namespace {

std::wstring QueryString(const std::vector<BYTE>& block, const wchar_t* path) {
    void* value = nullptr;
    UINT length = 0;
    // VerQueryValueW takes a non-const block although it only reads it.
    if (!VerQueryValueW(const_cast<BYTE*>(block.data()), path, &value, &length) || !value || length == 0)
        return {};
    std::wstring text(static_cast<const wchar_t*>(value), length);
    // The stored length counts the terminator on some writers and not on others.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

TFileVersionInfo::TFileVersionInfo(std::wstring fileName) : FileName(std::move(fileName)) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(FileName.c_str(), &ignored);
    if (size == 0) return;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(FileName.c_str(), 0, size, block.data())) return;
    HasVersionInfo = true;

    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && value &&
        length >= 2 * sizeof(WORD)) {
        const WORD* translation = static_cast<const WORD*>(value);
        wchar_t prefix[64];
        swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
        const std::pair<const wchar_t*, std::wstring*> names[] = {
            {L"CompanyName", &CompanyName},         {L"FileDescription", &FileDescription},
            {L"FileVersion", &FileVersion},         {L"InternalName", &InternalName},
            {L"LegalCopyright", &LegalCopyright},   {L"LegalTrademarks", &LegalTradeMarks},
            {L"OriginalFilename", &OriginalFilename}, {L"ProductName", &ProductName},
            {L"ProductVersion", &ProductVersion},   {L"Comments", &Comments},
        };
        for (const auto& [name, field] : names) *field = QueryString(block, (std::wstring(prefix) + name).c_str());
    }

    if (VerQueryValueW(block.data(), L"\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        Major = HIWORD(fixed->dwFileVersionMS);
        Minor = LOWORD(fixed->dwFileVersionMS);
        Release = HIWORD(fixed->dwFileVersionLS);
        Build = LOWORD(fixed->dwFileVersionLS);
    }
}

}  // namespace vesp
