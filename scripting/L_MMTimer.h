// A periodic multimedia timer whose ticks arrive on the thread that created it, one at a time.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/MessageWindow.h"

namespace scripting {

class TMMTimer {
public:
    using TNotifyEvent = std::function<void(TMMTimer* Sender)>;

    // Creates the message-only window that receives the ticks on this thread.
    TMMTimer();
    // Stops the timer; no tick is raised after this, not even one posted just before.
    ~TMMTimer();
    TMMTimer(const TMMTimer&) = delete;
    TMMTimer& operator=(const TMMTimer&) = delete;

    bool Enabled() const noexcept { return FEnabled; }
    uint32_t Interval() const noexcept { return FInterval; }
    uint32_t Resolution() const noexcept { return FResolution; }
    // Each setter restarts a running timer, so the next tick comes one (new) period later.
    // A failure to start raises WinError; the timer is then stopped.
    void SetEnabled(bool Value);
    void SetInterval(uint32_t Value);
    void SetResolution(uint32_t Value);

    TNotifyEvent OnTimer;

private:
    void Start();
    void Stop() noexcept;
    void Tick(WPARAM serial, LPARAM number);
    static void CALLBACK TimerCallback(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

    UINT FTimerID = 0;
    uint32_t FInterval = 100;
    uint32_t FResolution = 10;
    bool FEnabled = false;

    // The timer thread posts the ticks to it.
    base::MessageWindow window_;
    // Hands a tick over to this thread (either thread) as the one that counts.
    void Post(DWORD now) noexcept;

    // Set by the timer thread when it posts a tick, cleared when that tick starts: at most one waits.
    std::atomic<bool> queued_{false};
    // Ticks carry the serial of the timer run that posted them; a tick of an earlier run is dropped.
    std::atomic<WPARAM> serial_{0};
    // A modal loop can take a posted tick from the queue and never dispatch it (a box that ends while
    // it retrieves a message drops that message). A tick waiting longer than overdue_ is therefore
    // posted again; each post carries a number, and only the last one posted counts, so a tick that
    // was only slow is dropped when it arrives after its successor. overdue_ doubles with each post
    // again while the thread stays busy, so a long call leaves few messages in the queue.
    std::atomic<LPARAM> posted_{0};
    std::atomic<DWORD> postedAt_{0};
    std::atomic<DWORD> overdue_{0};
    bool running_ = false;
    bool deferred_ = false;
};

}  // namespace scripting
