#include "base/CallWatchdog.h"

#include <mmsystem.h>

#include <algorithm>

#include "base/LateLibrary.h"

namespace base {

namespace {
constexpr UINT kWatchdogMessage = WM_APP + 0x3A1;
constexpr WPARAM kPing = 0;
constexpr WPARAM kStop = 1;
constexpr std::chrono::milliseconds kLongestOverdue{32000};
}  // namespace

CallWatchdog::CallWatchdog(std::chrono::milliseconds limit, StuckHandler onStuck, std::chrono::milliseconds pingEvery)
    : onStuck_(std::move(onStuck)), pingEvery_(pingEvery),
      ping_(kWatchdogMessage, [this](WPARAM what, LPARAM) -> LRESULT { return OnMessage(what); }), limit_(limit) {}

// TIME_KILL_SYNCHRONOUS: a check under way ends first (the lock is not held here, which it waits for).
CallWatchdog::~CallWatchdog() {
    if (timer_) late::timeKillEvent(timer_);
}

void CallWatchdog::SetLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    limit_ = limit;
}

std::chrono::milliseconds CallWatchdog::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

GuardedCall ScriptHandlerCall(std::wstring script, std::wstring handler) {
    return {GuardedCall::Kind::ScriptHandler, std::move(script), std::move(handler)};
}

GuardedCall BuiltInCommandCall(std::wstring commandLine) {
    return {GuardedCall::Kind::BuiltInCommand, {}, std::move(commandLine)};
}

CallWatchdog::Scope::Scope(CallWatchdog* watchdog, GuardedCall call) : watchdog_(watchdog) {
    if (!watchdog_) return;
    bool guarded = false;
    {
        std::lock_guard lock(watchdog_->mutex_);
        outer_ = std::exchange(watchdog_->call_, std::move(call));
        watchdog_->callStart_ = Clock::now();
        ++watchdog_->serial_;
        ++watchdog_->depth_;
        // A request to stop the timer that was lost is made again once calls have ended.
        watchdog_->stopAsked_ = false;
        guarded = watchdog_->limit_.count() > 0;
    }
    // Calls that follow each other closely find the timer running; one that fails to start leaves
    // this call unguarded and is tried again at the next.
    if (guarded && !watchdog_->timer_) {
        const UINT period = static_cast<UINT>(watchdog_->pingEvery_.count());
        watchdog_->timer_ = late::timeSetEvent(period, period, &CallWatchdog::TimerCallback,
                                               reinterpret_cast<DWORD_PTR>(watchdog_),
                                               TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    }
}

CallWatchdog::Scope::~Scope() {
    if (!watchdog_) return;
    std::lock_guard lock(watchdog_->mutex_);
    --watchdog_->depth_;
    watchdog_->call_ = std::move(outer_);
    // Back in the outer call: its time runs from now, as the inner call handled the thread meanwhile.
    watchdog_->callStart_ = Clock::now();
    ++watchdog_->serial_;
}

void CALLBACK CallWatchdog::TimerCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<CallWatchdog*>(user)->Check();
}

// On the timer's thread, which also runs the engine's ticks: it never waits for the watched thread.
void CallWatchdog::Check() {
    std::unique_lock lock(mutex_);
    if (depth_ == 0) {
        // No call since the last check: the watched thread stops the timer, unless a call came first.
        if (checked_ == serial_ && !stopAsked_) {
            stopAsked_ = true;
            Post(kStop);
        }
        checked_ = serial_;
        return;
    }
    checked_ = 0;
    if (limit_.count() == 0) return;
    const auto now = Clock::now();
    if (!pingWaits_) {
        pingWaits_ = true;
        pingPosted_ = now;
        pingOverdue_ = 2 * pingEvery_;
        Post(kPing);
    } else if (now - pingPosted_ >= pingOverdue_) {
        pingPosted_ = now;
        pingOverdue_ = std::min(pingOverdue_ * 2, std::max(kLongestOverdue, 2 * pingEvery_));
        Post(kPing);
    }
    if (fired_ == serial_) return;
    if (now - std::max(callStart_, lastHandled_) < limit_) return;
    fired_ = serial_;
    const GuardedCall call = call_;
    lock.unlock();
    if (onStuck_) onStuck_(call);
}

void CallWatchdog::Post(WPARAM what) noexcept { PostMessageW(ping_.hwnd(), kWatchdogMessage, what, 0); }

// On the watched thread.
LRESULT CallWatchdog::OnMessage(WPARAM what) {
    std::unique_lock lock(mutex_);
    if (what == kPing) {
        lastHandled_ = Clock::now();
        pingWaits_ = false;
        return 1;
    }
    stopAsked_ = false;
    if (depth_ > 0 || !timer_) return 0;
    lock.unlock();
    // Not under the lock: the kill waits for a check under way, which takes it.
    late::timeKillEvent(std::exchange(timer_, 0));
    return 0;
}

}  // namespace base
