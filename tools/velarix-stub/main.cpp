// Stand-in for the companion program "Velarix.exe": appends the tail of its command line, exactly
// as received, as one UTF-8 line to "Velarix.log" beside its exe, so tests can see how it was started.
#include <windows.h>

#include <string>

#include "base/DllSearch.h"
#include "base/Handles.h"
#include "base/Module.h"
#include "base/Text.h"
#include "base/Paths.h"

namespace {

// Everything after the program name (quoted or not) and the blanks after it.
std::wstring CommandTail(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

std::wstring LogPath() {
    const std::wstring path = base::ModulePath();
    return base::FolderPart(path) + L"Velarix.log";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    try {
        const std::string line = base::ToUtf8(CommandTail(::GetCommandLineW())) + "\n";
        // Append-only access writes each line at the end in one piece, even with two stubs at once.
        base::UniqueFile log;
        for (int attempt = 0; attempt < 200 && !log; ++attempt) {
            log.reset(::CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!log && ::GetLastError() != ERROR_SHARING_VIOLATION) return 1;
            if (!log) ::Sleep(10);
        }
        if (!log) return 1;
        DWORD written = 0;
        if (!::WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return 1;
        return 0;
    } catch (...) {
        return 1;
    }
}
