// Errors of the first-generation programs: a Windows error code combined with 0x80040000,
// the name of what failed and the system's message. Shared by rubrant-classic and Orbinet.
#pragma once
#include <windows.h>

#include <string>

#include "base/WinError.h"

namespace base {

inline constexpr unsigned long kApiErrorBase = 0x80040000UL;

class ApiError : public WinError {
public:
    // windowsCode is the plain Windows error code; Number() carries it combined with kApiErrorBase.
    ApiError(DWORD windowsCode, std::wstring source, std::wstring description);

    long Number() const noexcept { return static_cast<long>(code() | kApiErrorBase); }
    const std::wstring& Source() const noexcept { return context(); }
    const std::wstring& Description() const noexcept { return message(); }
};

// The system's message for a Windows error code, trailing line breaks cut; never empty
// (Wine lacks the text of many codes): "System error 0x" and eight hexadecimal digits then.
inline std::wstring ApiErrorMessage(DWORD windowsCode) { return SystemMessage(windowsCode); }

// Raises ApiError for windowsCode; 0 means the calling thread's last error.
[[noreturn]] void RaiseApiError(DWORD windowsCode, const std::wstring& source);

}  // namespace base
