// The one error type of the project: a Windows error code (or HRESULT) with the
// system's text for it, plus the name of the call that failed.
#pragma once
#include <windows.h>
#include <stdexcept>
#include <string>

namespace base {

// The system's message for a Windows error code or HRESULT, without trailing line breaks.
// Wine has no text for many codes: then the automation layer's or the script engines' own words for it
// (KnownErrorText), and for any other "System error 0x" and the code in hexadecimal.
std::wstring SystemMessage(DWORD code);

// Our text for the common automation codes (DISP_E_*, class creation) and the script engines' run-time
// errors (0x800A0000 | number); nullptr for any other code.
const wchar_t* KnownErrorText(DWORD code);
// A script engine's error number as an HRESULT: a bare run-time number n becomes 0x800A0000 | n.
HRESULT ScriptErrorCode(long number);

class WinError : public std::runtime_error {
public:
    // context names the failed call; it is kept apart from the system's message.
    WinError(DWORD code, std::wstring context = {});
    // An error with our own text and no system message.
    WinError(DWORD code, std::wstring context, std::wstring message);

    DWORD code() const noexcept { return code_; }
    const std::wstring& context() const noexcept { return context_; }
    // The system's text for code() (or the text given).
    const std::wstring& message() const noexcept { return message_; }
    // "context: message", for error boxes and logs.
    std::wstring Describe() const;

private:
    DWORD code_;
    std::wstring context_;
    std::wstring message_;
};

[[noreturn]] void ThrowWinError(DWORD code, const wchar_t* context);
// Throws with GetLastError(); a last error of 0 becomes ERROR_GEN_FAILURE so that a failure is never reported as success.
[[noreturn]] void ThrowLastError(const wchar_t* context);

inline void CheckBool(BOOL ok, const wchar_t* context) {
    if (!ok) ThrowLastError(context);
}
template <typename T>
T CheckNotNull(T value, const wchar_t* context) {
    if (!value) ThrowLastError(context);
    return value;
}
inline HRESULT CheckHr(HRESULT hr, const wchar_t* context) {
    if (FAILED(hr)) ThrowWinError(static_cast<DWORD>(hr), context);
    return hr;
}

// Text of any exception for display: WinError::Describe, or what() converted from UTF-8.
std::wstring DescribeException(const std::exception& e);

}  // namespace base
