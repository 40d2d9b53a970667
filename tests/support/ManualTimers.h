// Thread timers whose ticks the test delivers: a clock that moves only when the test advances it.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "base/ThreadTimer.h"

namespace testing_support {

class ManualTimers final : public base::TimerSource {
public:
    UINT_PTR Set(UINT_PTR id, UINT periodMs) override;
    void Kill(UINT_PTR id) noexcept override;

    // Moves the clock on and delivers every tick that falls due meanwhile, in time order.
    void Advance(std::chrono::milliseconds by);
    std::optional<UINT> PeriodOf(UINT_PTR id) const;
    size_t Count() const noexcept { return timers_.size(); }
    std::chrono::milliseconds Now() const noexcept { return std::chrono::milliseconds(now_); }

private:
    struct Entry {
        UINT period;
        std::uint64_t due;
    };
    std::map<UINT_PTR, Entry> timers_;
    std::uint64_t now_ = 0;
    UINT_PTR nextId_ = 1;
};

}  // namespace testing_support
