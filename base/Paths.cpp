#include "base/Paths.h"

#include "base/WinError.h"

namespace base {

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
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path;
}

}  // namespace base
