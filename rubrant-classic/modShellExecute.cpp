#include "rubrant-classic/modShellExecute.h"

#include <shellapi.h>

#include "base/WinError.h"

namespace rubrant_classic {

namespace {

// ShellExecuteW reports failures as its own small codes; these are the Windows codes they stand for.
DWORD WindowsCodeOf(INT_PTR shellCode) {
    switch (shellCode) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace

void ShellOpen(const std::wstring& path, int showMode, const std::wstring& operation, const std::wstring& directory) {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, operation.empty() ? nullptr : operation.c_str(), path.c_str(), nullptr,
                        directory.empty() ? nullptr : directory.c_str(), showMode));
    if (result <= 32) base::ThrowWinError(WindowsCodeOf(result), L"ShellExecuteW");
}

}  // namespace rubrant_classic
