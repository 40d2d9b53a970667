// vesptool.exe: the console around the commands of VespTool.
#include <windows.h>

#include <string>
#include <vector>

#include "base/DllSearch.h"
#include "base/Text.h"
#include "tools/vesptool/VespTool.h"

namespace {

// A console gets wide text; a pipe or file gets UTF-8, so that the text arrives intact through
// pipes (the C runtime's narrow streams would use the console code page instead).
void WriteTo(DWORD which, const std::wstring& text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string utf8 = base::ToUtf8(text);
    std::size_t done = 0;
    while (done < utf8.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data() + done, static_cast<DWORD>(utf8.size() - done), &written, nullptr) ||
            written == 0)
            return;  // nowhere left to report it
        done += written;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    base::LoadLibrariesFromSystemFolderOnly();
    std::vector<std::wstring> args(argv + 1, argv + argc);
    vesptool::Output output{[](const std::wstring& t) { WriteTo(STD_OUTPUT_HANDLE, t); },
                            [](const std::wstring& t) { WriteTo(STD_ERROR_HANDLE, t); }};
    return vesptool::Run(args, output);
}
