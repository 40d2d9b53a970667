/*
 * Pins down when a ThreadTimer runs its handler and when it must not. Most tests hand the timer a
 * ManualTimers object, whose time moves only through Advance, so ticks can be counted exactly; it
 * is declared before the timers and so outlives them. The last test uses the system's timers
 * instead and has to pump messages, because their ticks arrive through the message loop. Handlers
 * report through local variables captured by reference.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "tests/support/ManualTimers.h"
#include "tests/support/TestSupport.h"
#include "base/ThreadTimer.h"

using namespace base;
using namespace std::chrono_literals;
using testing_support::ManualTimers;

static_assert(!std::is_copy_constructible_v<ThreadTimer> && !std::is_move_constructible_v<ThreadTimer>,
              "a timer hands its owner's this to the tick");

TEST(ThreadTimer, TicksAtItsPeriodUntilStoppedAndRestartShiftsThePhase) {
    ManualTimers timers;
    ThreadTimer timer(timers);
    int ticks = 0;
    timer.Start(50, [&] { ++ticks; });
    EXPECT_TRUE(timer.Running());
    EXPECT_EQ(timers.PeriodOf(timer.id()), 50u);
    timers.Advance(160ms);
    EXPECT_EQ(ticks, 3);  // at 50, 100, 150

    timers.Advance(30ms);  // 190: the next one would be at 200
    timer.Restart();       // now due at 240
    // 190 + 45 = 235, which is past the old due time of 200 but short of the new one at 240.
    timers.Advance(45ms);
    EXPECT_EQ(ticks, 3);
    timers.Advance(5ms);
    EXPECT_EQ(ticks, 4);

    timer.Stop();
    timers.Advance(1s);
    EXPECT_EQ(ticks, 4);
    // Stopping also takes the timer out of the source, not just out of use.
    EXPECT_EQ(timers.Count(), 0u);
    EXPECT_FALSE(timer.Running());
}

TEST(ThreadTimer, ErrorsOfATickGoToItsHandlerAndTheTimerGoesOn) {
    ManualTimers timers;
    ThreadTimer timer(timers);
    int ticks = 0;
    std::vector<std::string> errors;
    timer.Start(
        10,
        [&] {
            if (++ticks == 1) throw std::runtime_error("first");
            // An int is no std::exception, yet the handler takes only that type, so the timer has
            // to wrap it and supply some text.
            if (ticks == 2) throw 42;
        },
        [&](const std::exception& e) { errors.push_back(e.what()); });
    timers.Advance(30ms);
    // Ticks at 10, 20 and 30: neither of the two errors stopped the timer.
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "first");
    EXPECT_FALSE(errors[1].empty());
}

TEST(ThreadTimer, ATickMayDestroyItsOwnTimer) {
    ManualTimers timers;
    auto timer = std::make_unique<ThreadTimer>(timers);
    int ticks = 0;
    timer->Start(10, [&] {
        ++ticks;
        // The running handler may go with its timer, so the count is raised first and no capture
        // is touched afterwards.
        timer.reset();
    });
    // Time enough for ten ticks, of which only the first may happen.
    timers.Advance(100ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timers.Count(), 0u);
}

// A modal loop inside a tick lets the loop deliver ticks: the busy timer's are dropped, others run.
TEST(ThreadTimer, TicksNeverNest) {
    // The first busy tick comes at 10 and advances the clock from inside itself to 110. Its own
    // ticks due in that time are lost, not saved up.
    ManualTimers timers;
    ThreadTimer busy(timers), other(timers);
    int busyTicks = 0, otherTicks = 0, depth = 0, deepest = 0;
    busy.Start(10, [&] {
        ++busyTicks;
        ++depth;
        // The deepest level is kept, since depth is back at 0 by the time the test looks.
        deepest = std::max(deepest, depth);
        if (busyTicks == 1) timers.Advance(100ms);  // the "message box"
        --depth;
    });
    other.Start(25, [&] { ++otherTicks; });
    timers.Advance(10ms);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(busyTicks, 1);
    EXPECT_EQ(otherTicks, 4);  // at 25, 50, 75, 100
    // Once the handler has returned the timer works again, and one more period brings exactly one
    // tick.
    timers.Advance(10ms);
    EXPECT_EQ(busyTicks, 2);
}

TEST(ThreadTimer, SystemTimersTickThroughTheMessageLoop) {
    ThreadTimer timer;
    int ticks = 0;
    timer.Start(15, [&] { ++ticks; });
    EXPECT_TRUE(SystemTimers().Owns(timer.id()));
    // Real time is inexact, so the test waits for at least three ticks instead of an exact number.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return ticks >= 3; }));
    const UINT_PTR id = timer.id();
    timer.Restart();
    // Restarting keeps the identifier, so whatever looks the timer up by it still finds it.
    EXPECT_EQ(timer.id(), id);
    timer.Stop();
    EXPECT_FALSE(SystemTimers().Owns(id));
    // More than three ticks may have come by now, so the count is read after Stop and compared
    // with later readings.
    const int stopped = ticks;
    testing_support::PumpFor(100ms);
    EXPECT_EQ(ticks, stopped);
    SystemTimers().Tick(id);  // a tick queued before the stop finds nobody
    EXPECT_EQ(ticks, stopped);
}
