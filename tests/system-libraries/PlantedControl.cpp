// Programs for the planted libraries that link nothing Wine's own libraries would bind the plant to (Wine's
// user32 itself links the version library, so a planted one beside a program with windows is bound at start
// under the override, whatever the program does; Windows' user32 is a known DLL and links no such library).
//   planted_control plain        loads the version library by name, as a program must not: the plant shows it
//                                takes effect (exit 0 when loaded)
//   planted_control late FILE    reads FILE's version resource through the late functions, after narrowing the
//                                search as the programs do (exit 0 when the version was read)
#include <windows.h>

#include <cwchar>
#include <optional>

#include "base/DllSearch.h"
#include "base/VersionResource.h"

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"plain") == 0) return LoadLibraryW(L"version.dll") ? 0 : 1;
    if (argc == 3 && std::wcscmp(argv[1], L"late") == 0) {
        base::LoadLibrariesFromSystemFolderOnly();
        const std::optional<base::VersionResource> version = base::VersionResource::Read(argv[2]);
        return version && !version->String(L"FileVersion").empty() ? 0 : 1;
    }
    return 2;
}
