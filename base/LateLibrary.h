// A system library loaded at the first use of its functions instead of being linked: what a
// program links is mapped at every start and stays for the program's whole life, and a linked
// library that is not a known DLL is looked for beside the program first (see DllSearch.h).
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include "Handles.h"
#include "WinError.h"

namespace base {

// The system folder's library of that name, or null with the last error set. The program's
// side-by-side redirection applies first, then the system folder alone.
HMODULE LoadSystemLibrary(const wchar_t* name) noexcept;

class LateLibrary {
public:
    // Loads the library (LoadSystemLibrary); raises WinError when it cannot be loaded.
    explicit LateLibrary(const wchar_t* name);

    // The named function of the library; raises WinError when it has none.
    template <typename Function>
    Function Get(const char* name) const {
        return reinterpret_cast<Function>(CheckNotNull(::GetProcAddress(module_.get(), name), L"GetProcAddress"));
    }

private:
    UniqueHmodule module_;
};

// The functions the programs and vespcom.dll take from system libraries that are not known DLLs (the
// version library, the multimedia library), from the system folder at their first call. They answer
// as the system's own do; when the library or the function cannot be had, as a failed call
// (ERROR_PROC_NOT_FOUND). Safe on any thread.
namespace late {
DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) noexcept;
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) noexcept;
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) noexcept;
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data) noexcept;
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) noexcept;
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) noexcept;
// 0 when the timer cannot be made, as timeSetEvent.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT event) noexcept;
MMRESULT timeKillEvent(UINT id) noexcept;
}  // namespace late

}  // namespace base
