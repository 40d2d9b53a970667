#include "Module.h"

#include "WinError.h"

namespace base {

std::wstring ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) ThrowLastError(L"GetModuleFileNameW");
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // the name was cut to fit
    }
}

std::wstring ProgramSibling(const std::wstring& programPath, const wchar_t* extension) {
    const size_t name = programPath.find_last_of(L"\\/");
    const size_t dot = programPath.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (name == std::wstring::npos || dot > name);
    return (hasExtension ? programPath.substr(0, dot) : programPath) + extension;
}

}  // namespace base
