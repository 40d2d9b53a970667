// When the window catches up with what the engine reported.
#pragma once
#include <chrono>
#include <optional>

namespace corvel {

// Each catch-up costs milliseconds of list box and list view calls under Wine, which a tick every
// 3 ms cannot spare without holding up the next reply. So reports are gathered while they keep
// coming: the window catches up once they pause for kQuiet (at once, as a person sees it, after a
// tick at the normal period, and always when a fast phase ends), and while they never pause, once
// the oldest has waited kMostLag. A catch-up goes in slices of at most kSlice each, the rest after
// the messages already waiting (the next tick first), so that no reply waits a period for it.
// The check timer runs only while reports wait; the longest lag is checked at each report too,
// since a stream of posted ticks holds back every timer message for as long as it lasts.
class TCatchUpPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kQuiet{30};
    static constexpr std::chrono::milliseconds kMostLag{500};
    static constexpr std::chrono::microseconds kSlice{1000};

    // A report arrived at now; true when none was waiting before it (the caller starts checking
    // Due, every kQuiet).
    bool Reported(Clock::time_point now);
    // Whether the window is to catch up at now: the reports paused, or the oldest is Overdue.
    bool Due(Clock::time_point now) const;
    // Whether the oldest report waiting has waited the longest lag at now.
    bool Overdue(Clock::time_point now) const;
    // The window caught up with everything reported.
    void CaughtUp() { first_.reset(); }
    bool Waiting() const { return first_.has_value(); }

private:
    std::optional<Clock::time_point> first_;  // the oldest report not caught up with
    Clock::time_point last_{};
};

}  // namespace corvel
