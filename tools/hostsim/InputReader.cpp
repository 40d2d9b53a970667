#include "tools/hostsim/InputReader.h"

#include <thread>

#include "base/Text.h"

namespace hostsim {

bool InputQueue::Push(std::optional<std::string> line) {
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        // Three lines pushed before a TakeAll post one message; the first line after it posts the
        // next.
        wake = lines_.empty();
        lines_.push_back(std::move(line));
    }
    // One message for a run of lines: the window takes them all at once.
    if (wake) ::PostMessageW(target_, kMsgInputReady, 0, 0);
    return true;
}

std::vector<std::optional<std::string>> InputQueue::TakeAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::optional<std::string>> taken(std::make_move_iterator(lines_.begin()),
                                                  std::make_move_iterator(lines_.end()));
    // Moving out the strings leaves their entries behind; uncleared, they would keep Push from
    // seeing an empty queue and posting again.
    lines_.clear();
    return taken;
}

void InputQueue::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    lines_.clear();
}

size_t InputQueue::Waiting() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

namespace {
void ReadLoop(std::shared_ptr<InputQueue> queue, HANDLE in) {
    std::string pending;
    bool atStart = true;
    bool open = true;
    auto emit = [&](std::string line) {
        // Ctrl-D (a terminal's end of input) or Ctrl-Z (the console's) on a line ends the input:
        // Wine's console hands either on as a character instead of ending the read.
        const size_t end = line.find_first_of("\x04\x1A");
        if (end != std::string::npos) {
            line.erase(end);
            if (!line.empty()) open = open && queue->Push(std::move(line));
            open = false;
            return;
        }
        open = open && queue->Push(std::move(line));
    };
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(in, &mode) != 0;
    while (open) {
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
    if (!pending.empty()) emit(std::move(pending));
    queue->Push(std::nullopt);
}
}  // namespace

std::shared_ptr<InputQueue> StartInputReader(HWND target) {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!in || in == INVALID_HANDLE_VALUE) return nullptr;
    // The thread gets its own reference, so the queue outlives the window if a read is still
    // blocked.
    auto queue = std::make_shared<InputQueue>(target);
    // The thread blocks in a read until input ends; the process may end before it does.
    std::thread(ReadLoop, queue, in).detach();
    return queue;
}

}  // namespace hostsim
