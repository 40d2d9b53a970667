#include "base/CallWatchdog.h"

namespace base {

namespace {
constexpr UINT kPing = WM_APP + 0x3A1;
}  // namespace

CallWatchdog::CallWatchdog(std::chrono::milliseconds limit, StuckHandler onStuck, std::chrono::milliseconds pingEvery)
    : onStuck_(std::move(onStuck)), pingEvery_(pingEvery), ping_(kPing, [this](WPARAM, LPARAM) -> LRESULT {
          Handled();
          return 1;
      }),
      limit_(limit) {
    thread_ = std::thread([this] { Run(); });
}

CallWatchdog::~CallWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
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
    bool first = false;
    {
        std::lock_guard lock(watchdog_->mutex_);
        outer_ = std::exchange(watchdog_->call_, std::move(call));
        watchdog_->callStart_ = std::chrono::steady_clock::now();
        ++watchdog_->serial_;
        first = watchdog_->depth_++ == 0;
    }
    // Only the idle watchdog waits without a time-out; later calls find it awake.
    if (first) watchdog_->wake_.notify_one();
}

CallWatchdog::Scope::~Scope() {
    if (!watchdog_) return;
    std::lock_guard lock(watchdog_->mutex_);
    --watchdog_->depth_;
    watchdog_->call_ = std::move(outer_);
    // Back in the outer call: its time runs from now, as the inner call handled the thread meanwhile.
    watchdog_->callStart_ = std::chrono::steady_clock::now();
    ++watchdog_->serial_;
}

void CallWatchdog::Handled() {
    std::lock_guard lock(mutex_);
    lastHandled_ = std::chrono::steady_clock::now();
}

void CallWatchdog::Run() {
    const HWND target = ping_.hwnd();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (depth_ == 0 || limit_.count() == 0) {
            wake_.wait(lock, [this] { return stop_ || (depth_ > 0 && limit_.count() > 0); });
            continue;
        }
        lock.unlock();
        // Answered at once by a thread that waits in any message loop; times out on a busy one
        // (a timed-out message is never delivered later).
        DWORD_PTR answer = 0;
        const auto sent = std::chrono::steady_clock::now();
        const bool answered =
            SendMessageTimeoutW(target, kPing, 0, 0, SMTO_NORMAL, static_cast<UINT>(pingEvery_.count()), &answer) != 0;
        lock.lock();
        if (stop_) break;
        if (answered) {
            // Pace the pings: a waiting thread answers at once.
            wake_.wait_until(lock, sent + pingEvery_, [this] { return stop_; });
            continue;
        }
        if (depth_ == 0 || fired_ == serial_) continue;
        const auto now = std::chrono::steady_clock::now();
        const auto since = std::max(callStart_, lastHandled_);
        if (now - since < limit_) continue;
        fired_ = serial_;
        const GuardedCall call = call_;
        lock.unlock();
        if (onStuck_) onStuck_(call);
        lock.lock();
    }
}

}  // namespace base
