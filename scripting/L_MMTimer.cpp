#include "L_MMTimer.h"

#include <mmsystem.h>

#include <algorithm>

#include "base/LateLibrary.h"
#include "base/WinError.h"

namespace scripting {

namespace {
constexpr UINT kTickMessage = WM_APP + 1;
// How long a tick may wait before it is taken for lost, at first and at most.
constexpr DWORD kFirstOverdueMs = 1000;
constexpr DWORD kLastOverdueMs = 32000;
std::atomic<WPARAM> nextSerial{1};
}  // namespace

TMMTimer::TMMTimer()
    : window_(kTickMessage, [this](WPARAM serial, LPARAM number) -> LRESULT {
          Tick(serial, number);
          return 0;
      }) {}

// The window goes after this: a tick posted before the stop finds a stopped timer and is dropped.
TMMTimer::~TMMTimer() { Stop(); }

void TMMTimer::SetEnabled(bool Value) {
    FEnabled = Value;
    if (Value) Start();
    else Stop();
}

void TMMTimer::SetInterval(uint32_t Value) {
    FInterval = Value;
    if (FEnabled) Start();
}

void TMMTimer::SetResolution(uint32_t Value) {
    FResolution = Value;
    if (FEnabled) Start();
}

void TMMTimer::Start() {
    Stop();
    serial_ = nextSerial++;
    queued_ = false;
    // TIME_KILL_SYNCHRONOUS: timeKillEvent waits for a running callback, so none touches a destroyed timer.
    FTimerID = base::late::timeSetEvent(FInterval, FResolution, TimerCallback, reinterpret_cast<DWORD_PTR>(this),
                            TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    if (FTimerID == 0) {
        FEnabled = false;
        base::ThrowLastError(L"timeSetEvent");
    }
}

void TMMTimer::Stop() noexcept {
    if (FTimerID != 0) base::late::timeKillEvent(FTimerID);
    FTimerID = 0;
    // Ticks already posted by this run are dropped when they arrive.
    serial_ = 0;
}

void CALLBACK TMMTimer::TimerCallback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* timer = reinterpret_cast<TMMTimer*>(user);
    if (!timer) {
        if (id) base::late::timeKillEvent(id);
        return;
    }
    // Runs on the system's timer thread: only hand the tick over, and only when none waits yet or the
    // one that waits is overdue.
    const DWORD now = GetTickCount();
    if (!timer->queued_.exchange(true)) {
        timer->overdue_ = kFirstOverdueMs;
        timer->Post(now);
    } else if (const DWORD overdue = timer->overdue_; now - timer->postedAt_ >= overdue) {
        timer->overdue_ = std::min(overdue * 2, kLastOverdueMs);
        timer->Post(now);
    }
}

void TMMTimer::Post(DWORD now) noexcept {
    postedAt_ = now;
    PostMessageW(window_.hwnd(), kTickMessage, serial_, ++posted_);
}

void TMMTimer::Tick(WPARAM serial, LPARAM number) {
    if (serial != serial_ || serial == 0) return;
    // One posted after it is on its way.
    if (number != posted_) return;
    if (running_) {
        // A modal loop inside OnTimer (a message box of a script) dispatched the next tick: keep it
        // waiting until the running one has returned.
        deferred_ = true;
        return;
    }
    queued_ = false;
    running_ = true;
    if (OnTimer) {
        try {
            OnTimer(this);
        } catch (...) {
            // Nothing may leave a window procedure; the owner's handler reports its own failures.
        }
    }
    running_ = false;
    if (deferred_) {
        deferred_ = false;
        if (serial_ != 0) {
            overdue_ = kFirstOverdueMs;
            Post(GetTickCount());
        } else {
            queued_ = false;
        }
    }
}

}  // namespace scripting
