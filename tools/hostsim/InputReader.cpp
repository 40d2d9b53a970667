#include "InputReader.h"

#include <thread>

#include "base/Text.h"

namespace hostsim {

namespace {
void Post(HWND target, std::string line) {
    auto owned = std::make_unique<std::string>(std::move(line));
    if (::PostMessageW(target, kMsgInputLine, 0, reinterpret_cast<LPARAM>(owned.get()))) owned.release();
}

void ReadLoop(HWND target, HANDLE in) {
    std::string pending;
    bool atStart = true;
    auto emit = [target](std::string line) { Post(target, std::move(line)); };
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(in, &mode) != 0;
    while (true) {
        if (console) {
            wchar_t buffer[1024];
            DWORD got = 0;
            if (!::ReadConsoleW(in, buffer, 1024, &got, nullptr) || got == 0) break;
            std::string utf8;
            try {
                utf8 = base::ToUtf8(std::wstring_view(buffer, got));
            } catch (...) {
                continue;
            }
            SplitLines(pending, utf8.data(), utf8.size(), atStart, emit);
        } else {
            char buffer[4096];
            DWORD got = 0;
            if (!::ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
            SplitLines(pending, buffer, got, atStart, emit);
        }
    }
    if (!pending.empty()) Post(target, std::move(pending));
    ::PostMessageW(target, kMsgInputEnd, 0, 0);
}
}  // namespace

bool StartInputReader(HWND target) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!in || in == INVALID_HANDLE_VALUE) return false;
    // The thread blocks in a read until input ends; the process may end before it does.
    std::thread(ReadLoop, target, in).detach();
    return true;
}

}  // namespace hostsim
