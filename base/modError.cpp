#include "base/modError.h"


namespace base {

ApiError::ApiError(DWORD windowsCode, std::wstring source, std::wstring description)
    : WinError(windowsCode, std::move(source), std::move(description)) {}

void RaiseApiError(DWORD windowsCode, const std::wstring& source) {
    if (windowsCode == 0) windowsCode = GetLastError();
    // A failure must never read as "The operation completed successfully".
    if (windowsCode == 0) windowsCode = ERROR_GEN_FAILURE;
    throw ApiError(windowsCode, source, ApiErrorMessage(windowsCode));
}

}  // namespace base
