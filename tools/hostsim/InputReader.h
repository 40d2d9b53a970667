// Reads command lines from standard input on a thread of its own and posts each one to the
// host window: PostMessage to a window, since thread messages are lost while a modal loop runs.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

namespace hostsim {

// lParam of kMsgInputLine: a std::string* (UTF-8, no line break) that the receiver takes over.
inline constexpr UINT kMsgInputLine = WM_APP + 1;
// No more input: end of file or a read error.
inline constexpr UINT kMsgInputEnd = WM_APP + 2;

// Takes over the string of a kMsgInputLine.
inline std::unique_ptr<std::string> TakeInputLine(LPARAM lParam) {
    return std::unique_ptr<std::string>(reinterpret_cast<std::string*>(lParam));
}

// Starts the reader; false when the process has no standard input (nothing is ever posted then).
bool StartInputReader(HWND target);

// Splits a chunk of input into lines: complete lines go to `emit`, the unfinished tail stays in `pending`.
// Carriage returns before a line feed and a leading UTF-8 byte-order mark are dropped.
template <typename Emit>
void SplitLines(std::string& pending, const char* data, size_t size, bool& atStart, Emit&& emit) {
    pending.append(data, size);
    if (atStart && pending.size() >= 3) {
        if (pending.compare(0, 3, "\xEF\xBB\xBF") == 0) pending.erase(0, 3);
        atStart = false;
    }
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending.erase(0, nl + 1);
        atStart = false;
        emit(std::move(line));
    }
}

}  // namespace hostsim
