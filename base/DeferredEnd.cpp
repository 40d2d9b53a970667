#include "base/DeferredEnd.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace base {

namespace {

thread_local int handlerDepth = 0;
// Requests made while a handler was under way, in order.
thread_local std::vector<DeferredEnd*> waiting;

}  // namespace

HandlerScope::HandlerScope() noexcept { ++handlerDepth; }

HandlerScope::~HandlerScope() {
    if (--handlerDepth > 0) return;
    // An end sends messages of its own (WM_DESTROY), whose handlers nest here and find the list
    // already taken from; one it requests anew runs as those end.
    while (!waiting.empty()) {
        DeferredEnd* next = waiting.front();
        waiting.erase(waiting.begin());
        next->Run();
    }
}

bool InHandler() noexcept { return handlerDepth > 0; }

DeferredEnd::DeferredEnd(std::function<void()> end) : end_(std::move(end)) {}

DeferredEnd::~DeferredEnd() {
    if (pending_) waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
}

void DeferredEnd::Request() {
    if (pending_) return;
    pending_ = true;
    if (InHandler()) {
        waiting.push_back(this);
        return;
    }
    Run();
}

void DeferredEnd::Run() noexcept {
    pending_ = false;
    // A copy: the end may destroy the object that holds this one.
    const std::function<void()> end = end_;
    try {
        if (end) end();
    } catch (...) {
    }
}

std::optional<LRESULT> AnswerEndMessage(UINT message, WPARAM wParam, LPARAM, DeferredEnd& end) {
    switch (message) {
    case WM_CLOSE:
        end.Request();
        return 0;
    case WM_QUERYENDSESSION:
        // Ending loses nothing the user made, so the program never holds the session up.
        return TRUE;
    case WM_ENDSESSION:
        // False: some program refused and the session goes on. True: the process may be ended
        // without another message once the answer is given, so the end is requested now.
        if (wParam) end.Request();
        return 0;
    default:
        return std::nullopt;
    }
}

}  // namespace base
