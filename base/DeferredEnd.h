// Ending a program frees what its handlers stand on: the script engine under a tick, the hosts under
// a walk. A handler can be under way beneath the one that is asked to end, because a script's box, a
// menu or a window call to another process runs a message loop inside it and the request (a menu
// choice, a double click, WM_CLOSE, WM_ENDSESSION) arrives through that loop. Such a request is held
// and carried out when the outermost handler on the thread has returned. The same holds for other
// work that frees what handlers stand on: the script hosts' reloads wait the same way.
#pragma once
#include <windows.h>

#include <functional>
#include <optional>

namespace base {

// One handler under way on this thread while it lives; handlers nest. Window's procedure and
// ThreadTimer's ticks hold one for every call; other entry points (a subclass procedure) hold their own.
// The outermost one carries out, as it ends, the ends requested meanwhile.
class HandlerScope {
public:
    HandlerScope() noexcept;
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};

// True while a handler is under way on this thread.
bool InHandler() noexcept;

// A program's end (destroying its main window, say), or other work that frees what handlers stand
// on, requested from anywhere and carried out where nothing stands on what it frees. Belongs to one
// thread; neither copyable nor movable.
class DeferredEnd {
public:
    // end must not fail; what it raises is dropped.
    explicit DeferredEnd(std::function<void()> end);
    // A request still waiting is dropped.
    ~DeferredEnd();
    DeferredEnd(const DeferredEnd&) = delete;
    DeferredEnd& operator=(const DeferredEnd&) = delete;

    // Ends at once outside any handler; inside one, when the outermost handler has returned. Further
    // requests while one waits are that one.
    void Request();
    bool Pending() const noexcept { return pending_; }

private:
    friend class HandlerScope;
    void Run() noexcept;

    std::function<void()> end_;
    bool pending_ = false;
};

// The answer of a program's main window to the messages that ask it to end: WM_CLOSE, and the
// system's end of the session or an installer's shutdown of applications (WM_QUERYENDSESSION, then
// WM_ENDSESSION, with ENDSESSION_CLOSEAPP for an installer). It agrees to every query and requests the
// end on a close and on an end of session that goes ahead. Nothing for any other message.
std::optional<LRESULT> AnswerEndMessage(UINT message, WPARAM wParam, LPARAM lParam, DeferredEnd& end);

}  // namespace base
