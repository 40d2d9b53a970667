#include "base/VersionResource.h"

#include "base/LateLibrary.h"

#include <cstdio>

namespace base {

std::optional<VersionResource> VersionResource::Read(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = late::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    VersionResource resource;
    resource.block_.resize(size);
    if (!late::GetFileVersionInfoW(file.c_str(), 0, size, resource.block_.data())) return std::nullopt;

    void* value = nullptr;
    UINT length = 0;
    if (late::VerQueryValueW(resource.block_.data(), L"\\VarFileInfo\\Translation", &value, &length) && value &&
        length >= 2 * sizeof(WORD)) {
        const WORD* translation = static_cast<const WORD*>(value);
        wchar_t prefix[64];
        std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
        resource.stringPrefix_ = prefix;
    }
    if (late::VerQueryValueW(resource.block_.data(), L"\\", &value, &length) && value &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        resource.fileVersion_ = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    }
    return resource;
}

std::wstring VersionResource::String(std::wstring_view name) const {
    if (stringPrefix_.empty()) return {};
    const std::wstring path = stringPrefix_ + std::wstring(name);
    void* value = nullptr;
    UINT length = 0;
    if (!late::VerQueryValueW(block_.data(), path.c_str(), &value, &length) || !value || length == 0)
        return {};
    std::wstring text(static_cast<const wchar_t*>(value), length);
    // The stored length counts the terminator with some resource compilers and not with others.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace base
