// Handles the thread's own message loop waits on beside its messages, so that work which waits on
// a system object (a folder's change notification) needs no thread of its own. Each owner registers
// its handle for its own lifetime; the handler runs on the registering thread, from that thread's
// message loop (RunMessageLoop, or WaitForMessagesOrHandles in a loop of its own). A modal loop (a
// box, a menu) does not wait on them: what was signalled meanwhile is seen once it has returned.
#pragma once
#include <windows.h>

#include <functional>

namespace base {

class HandleWait {
public:
    using Handler = std::function<void()>;

    // Registered on this thread, waiting on nothing yet. Nothing the handler raises leaves the loop.
    explicit HandleWait(Handler onSignalled);
    HandleWait(const HandleWait&) = delete;
    HandleWait& operator=(const HandleWait&) = delete;
    ~HandleWait();

    // What is waited on from now (null: nothing); the handle stays the owner's, who keeps it open
    // while it is waited on. A handle that stays signalled runs the handler at each wait. Raises
    // WinError when the thread already waits on as many handles as the system allows.
    void Wait(HANDLE handle);
    HANDLE handle() const noexcept { return handle_; }

private:
    friend bool WaitForMessagesOrHandles(DWORD timeoutMs);
    Handler onSignalled_;
    HANDLE handle_ = nullptr;
};

// Waits at most timeoutMs (INFINITE: for as long as it takes) for a message for this thread or one
// of its registered handles to be signalled, and runs that handle's handler. Returns true when
// messages wait to be taken (PeekMessage); false after a handler ran or the time ran out.
bool WaitForMessagesOrHandles(DWORD timeoutMs);

}  // namespace base
