#include "base/HandleWaits.h"

#include <algorithm>
#include <vector>

#include "base/WinError.h"

namespace base {

namespace {

// This thread's registrations, waiting or not, in the order they were made.
std::vector<HandleWait*>& Registered() {
    thread_local std::vector<HandleWait*> registered;
    return registered;
}

bool StillRegistered(const HandleWait* wait, HANDLE handle) {
    const auto& registered = Registered();
    return std::find(registered.begin(), registered.end(), wait) != registered.end() && wait->handle() == handle;
}

// The message queue takes the last of the wait's slots.
constexpr size_t kMostHandles = MAXIMUM_WAIT_OBJECTS - 1;

}  // namespace

HandleWait::HandleWait(Handler onSignalled) : onSignalled_(std::move(onSignalled)) { Registered().push_back(this); }

HandleWait::~HandleWait() {
    auto& registered = Registered();
    registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
}

void HandleWait::Wait(HANDLE handle) {
    if (handle && !handle_) {
        const auto& registered = Registered();
        const auto waiting = std::count_if(registered.begin(), registered.end(), [](auto* w) { return w->handle_; });
        if (static_cast<size_t>(waiting) >= kMostHandles) ThrowWinError(ERROR_NOT_ENOUGH_QUOTA, L"HandleWait");
    }
    handle_ = handle;
}

bool WaitForMessagesOrHandles(DWORD timeoutMs) {
    HANDLE handles[kMostHandles];
    HandleWait* owners[kMostHandles];
    DWORD count = 0;
    for (HandleWait* wait : Registered()) {
        if (!wait->handle_) continue;
        handles[count] = wait->handle_;
        owners[count++] = wait;
    }
    // Handles come before the queue in the answer, so a stream of messages does not starve them.
    const DWORD signalled =
        ::MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (signalled == WAIT_OBJECT_0 + count) return true;
    if (signalled == WAIT_TIMEOUT) return false;
    DWORD index = MAXDWORD;
    if (signalled < WAIT_OBJECT_0 + count) index = signalled - WAIT_OBJECT_0;
    else if (signalled >= WAIT_ABANDONED_0 && signalled < WAIT_ABANDONED_0 + count) index = signalled - WAIT_ABANDONED_0;
    if (index == MAXDWORD) {
        // A handle closed under the wait is no longer waited on, and its owner hears of it as
        // signalled and finds out; an error nobody owns ends no loop.
        for (DWORD i = 0; i < count; ++i)
            if (::WaitForSingleObject(handles[i], 0) == WAIT_FAILED) {
                index = i;
                break;
            }
        if (index == MAXDWORD || !StillRegistered(owners[index], handles[index])) return false;
        owners[index]->handle_ = nullptr;
    } else if (!StillRegistered(owners[index], handles[index])) {
        // Window procedures may run inside the wait (the system's own events): the owner may be gone.
        return false;
    }
    // Copied: the handler may end its own registration.
    const HandleWait::Handler handler = owners[index]->onSignalled_;
    try {
        if (handler) handler();
    } catch (...) {
        // Nothing leaves the message loop; an owner reports its own failures.
    }
    return false;
}

}  // namespace base
