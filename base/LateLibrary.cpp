#include "base/LateLibrary.h"

#include <string>

namespace base {

HMODULE LoadSystemLibrary(const wchar_t* name) noexcept {
    if (HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    // Windows 7 without the loader update knows no search flags: the full path reaches the same file.
    if (::GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return ::LoadLibraryW((std::wstring(folder, length) + L"\\" + name).c_str());
}

LateLibrary::LateLibrary(const wchar_t* name) : module_(CheckNotNull(LoadSystemLibrary(name), L"LoadLibraryExW")) {}

namespace {

// Loaded once and kept for the process's life, as a linked library would be.
HMODULE VersionLibrary() noexcept {
    static const HMODULE module = LoadSystemLibrary(L"version.dll");
    return module;
}

HMODULE MultimediaLibrary() noexcept {
    static const HMODULE module = LoadSystemLibrary(L"winmm.dll");
    return module;
}

template <typename Function>
Function Find(HMODULE module, const char* name) noexcept {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// The system's function of that name, its declaration's type, looked up once.
#define QUAND_LATE_FUNCTION(library, name)                                                \
    static const auto function = Find<decltype(&::name)>(library(), #name);               \
    if (!function) ::SetLastError(ERROR_PROC_NOT_FOUND)

}  // namespace

namespace late {

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) noexcept {
    QUAND_LATE_FUNCTION(VersionLibrary, GetFileVersionInfoSizeA);
    return function ? function(file, handle) : 0;
}

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) noexcept {
    QUAND_LATE_FUNCTION(VersionLibrary, GetFileVersionInfoSizeW);
    return function ? function(file, handle) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data) noexcept {
    QUAND_LATE_FUNCTION(VersionLibrary, GetFileVersionInfoA);
    return function ? function(file, handle, size, data) : FALSE;
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data) noexcept {
    QUAND_LATE_FUNCTION(VersionLibrary, GetFileVersionInfoW);
    return function ? function(file, handle, size, data) : FALSE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) noexcept {
    QUAND_LATE_FUNCTION(VersionLibrary, VerQueryValueA);
    return function ? function(block, subBlock, buffer, length) : FALSE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) noexcept {
    QUAND_LATE_FUNCTION(VersionLibrary, VerQueryValueW);
    return function ? function(block, subBlock, buffer, length) : FALSE;
}

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT event) noexcept {
    QUAND_LATE_FUNCTION(MultimediaLibrary, timeSetEvent);
    return function ? function(delay, resolution, callback, user, event) : 0;
}

MMRESULT timeKillEvent(UINT id) noexcept {
    QUAND_LATE_FUNCTION(MultimediaLibrary, timeKillEvent);
    return function ? function(id) : MMSYSERR_ERROR;
}

}  // namespace late

#undef QUAND_LATE_FUNCTION

}  // namespace base
