#include "corvel/CatchUpPacer.h"

namespace corvel {

bool TCatchUpPacer::Reported(Clock::time_point now) {
    last_ = now;
    if (first_) return false;
    first_ = now;
    return true;
}

bool TCatchUpPacer::Due(Clock::time_point now) const {
    return first_ && (now - last_ >= kQuiet || Overdue(now));
}

bool TCatchUpPacer::Overdue(Clock::time_point now) const { return first_ && now - *first_ >= kMostLag; }

}  // namespace corvel
