#include "base/Paths.h"

#include "base/Module.h"
#include "base/WinError.h"

namespace base {

std::wstring WithTrailingBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

std::wstring FileNamePart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FolderPart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring ProgramName() {
    std::wstring name = FileNamePart(ModulePath());
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

std::wstring TempFolder() {
    std::wstring path(MAX_PATH + 1, L'\0');
    while (true) {
        const DWORD length = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
        if (length == 0) ThrowLastError(L"GetTempPathW");
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);  // too small: length is the size needed, terminator included
    }
    return WithTrailingBackslash(std::move(path));
}

}  // namespace base
