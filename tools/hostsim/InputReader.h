// Reads command lines from standard input on a thread of its own and hands them to the host
// window: the lines wait in an InputQueue, and the window is told by a posted message (to a
// window, since thread messages are lost while a modal loop runs) that carries no line itself,
// so that lines never read before the program ends are freed with the queue.
#pragma once
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// Posted to the window when lines (or the end of input) wait in its queue.
inline constexpr UINT kMsgInputReady = WM_APP + 1;

// Lines from the reader thread to the window thread. Shared by both; once closed (the window is
// going) it drops what waits and takes nothing more.
class InputQueue {
public:
    explicit InputQueue(HWND target) : target_(target) {}
    // A line (nothing: the end of input); false when the queue is closed.
    bool Push(std::optional<std::string> line);
    // Every entry waiting, in order.
    std::vector<std::optional<std::string>> TakeAll();
    void Close();
    size_t Waiting() const;

private:
    mutable std::mutex mutex_;
    HWND target_;
    std::deque<std::optional<std::string>> lines_;
    bool closed_ = false;
};

// Starts the reader; null when the process has no standard input (nothing ever arrives then).
std::shared_ptr<InputQueue> StartInputReader(HWND target);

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
