#include "ShellOpen.h"

#include <windows.h>
#include <shellapi.h>

namespace base {

void ShellOpen(const std::wstring& path) {
    if (!path.empty()) ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace base
