// Where the libraries a program loads by name come from. Windows takes a library that is not a known DLL (the
// version library, the multimedia library, ...) from the program's own folder first, so a file of that name
// beside the program (a zip unpacked into Downloads) would be loaded in its place. Each program calls
// LoadLibrariesFromSystemFolderOnly first thing; libraries it must load itself are loaded late, through
// LateLibrary, and never linked: the loader resolves linked ones before any code of the program runs.
#pragma once
#include <windows.h>

namespace base {

// Every later load by name, the system's own included (the shell, COM, the common controls), searches the
// system folder alone. Side-by-side redirection (the manifest's components, the common controls) still comes
// first. Asked for by name: a Windows 7 without the loader update has no such call, and keeps its order.
inline void LoadLibrariesFromSystemFolderOnly() noexcept {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                  reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
    if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace base
