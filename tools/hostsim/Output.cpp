#include "tools/hostsim/Output.h"

#include <windows.h>

#include "base/Text.h"

namespace hostsim {

void PrintLine(const std::string& utf8) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE) return;
    const std::string line = utf8 + "\n";
    DWORD mode = 0, written = 0;
    if (::GetConsoleMode(out, &mode)) {
        // A console decodes bytes with its own code page; wide text keeps the characters.
        std::wstring wide;
        try {
            wide = base::FromUtf8(line);
        } catch (...) {
            wide = L"error unprintable line\n";
        }
        ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    // Pipes and files are unbuffered here, so each line is out before the next command runs.
    ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace hostsim
