#include "tests/support/ManualTimers.h"

#include <algorithm>

namespace testing_support {

UINT_PTR ManualTimers::Set(UINT_PTR id, UINT periodMs) {
    // As the system does: periods below its minimum are raised to it, and an unknown id gets a new one.
    const UINT period = std::max<UINT>(periodMs, USER_TIMER_MINIMUM);
    if (!id || !timers_.contains(id)) id = nextId_++;
    timers_[id] = Entry{period, now_ + period};
    return id;
}

void ManualTimers::Kill(UINT_PTR id) noexcept { timers_.erase(id); }

void ManualTimers::Advance(std::chrono::milliseconds by) {
    const std::uint64_t end = now_ + static_cast<std::uint64_t>(by.count());
    while (true) {
        auto next = std::min_element(timers_.begin(), timers_.end(),
                                     [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (next == timers_.end() || next->second.due > end) break;
        now_ = next->second.due;
        next->second.due += next->second.period;
        Tick(next->first);  // may set and kill timers
    }
    now_ = std::max(now_, end);  // a tick may have advanced the clock itself
}

std::optional<UINT> ManualTimers::PeriodOf(UINT_PTR id) const {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return std::nullopt;
    return found->second.period;
}

}  // namespace testing_support
