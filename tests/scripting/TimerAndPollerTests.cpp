// The log emitter, the multimedia timer and the status poller over a fake status component.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeVesp.h"
#include "tests/support/TestSupport.h"
#include "base/CallWatchdog.h"
#include "base/Com.h"
#include "scripting/L_MMTimer.h"
#include "scripting/U_VespPoller.h"

using namespace scripting;
using namespace scripting_tests;
using namespace std::chrono_literals;
using testing_support::PumpFor;
using testing_support::Clock;
using testing_support::WaitUntil;

// A child whose OnLog is the owner's forwarder reports through the owner's handler. The sender
// must remain the child, or the receiver could not tell which part logged the line.
TEST(LogEmitter, ForwardedMessagesLeaveThroughTheOwnerWithTheChildAsSender) {
    TLogEmitter owner, child, silent;
    silent.Log(L"nobody listens", 3, 0);  // no OnLog: nothing happens, nothing fails
    TLogEmitter* sender = nullptr;
    std::wstring text;
    owner.OnLog = [&](TLogEmitter* s, const std::wstring& t, uint8_t level, int32_t indent) {
        sender = s;
        text = t + L"/" + std::to_wstring(level) + L"/" + std::to_wstring(indent);
    };
    child.OnLog = owner.Forwarder();
    child.Log(L"hello", 1, 2);
    EXPECT_EQ(sender, &child);
    EXPECT_EQ(text, L"hello/1/2");
}

// Ticks are delivered while the creating thread pumps messages. The handler therefore runs on that
// thread and can change plain variables such as ticks without a lock.
TEST(MMTimer, TicksArriveOnTheCreatingThreadAndRestartWithNewValues) {
    TMMTimer timer;
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 100u);
    EXPECT_EQ(timer.Resolution(), 10u);
    int ticks = 0;
    DWORD thread = 0;
    timer.OnTimer = [&](TMMTimer* sender) {
        EXPECT_EQ(sender, &timer);
        thread = GetCurrentThreadId();
        ++ticks;
    };
    timer.SetInterval(5);  // disabled: stored, nothing starts
    PumpFor(60ms);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(thread, GetCurrentThreadId());
    // A long period set while running: the next tick is one new period away.
    timer.SetInterval(60000);
    const int before = ticks;
    PumpFor(100ms);
    EXPECT_EQ(ticks, before);
    timer.SetEnabled(false);
}

// A handler that pumps messages gives later ticks a chance to enter it again. The timer must hold
// them back and deliver at most one afterwards.
TEST(MMTimer, TicksNeverOverlapAndMergeWhileOneRuns) {
    TMMTimer timer;
    int ticks = 0, depth = 0, deepest = 0;
    timer.OnTimer = [&](TMMTimer*) {
        ++ticks;
        // depth goes up on entry and down on exit, so deepest would reach 2 as soon as a tick ran
        // inside another.
        deepest = std::max(deepest, ++depth);
        // The first tick pumps messages the way a script's message box does, for many periods.
        if (ticks == 1) PumpFor(150ms);
        --depth;
    };
    timer.SetInterval(2);
    timer.SetResolution(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 1 && depth == 0; }));
    EXPECT_EQ(deepest, 1);
    // Dozens of periods passed during the first tick; they were merged into at most one.
    EXPECT_LE(ticks, 2);
    // Merging must not stall the timer: ticks have to go on arriving after the long one has ended.
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 5; }));
    EXPECT_EQ(deepest, 1);
}

// A modal loop may take a tick from the queue and dispatch nothing (a box that closes while it retrieves
// a message drops that message): the timer must not wait for that tick for good.
TEST(MMTimer, TicksGoOnAfterALoopDroppedTheOneThatWaited) {
    TMMTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TMMTimer*) { ++ticks; };
    timer.SetInterval(5);
    timer.SetResolution(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
    // Takes messages without dispatching them until the timer's tick was among them.
    ASSERT_TRUE(testing_support::DropOneAppMessage());
    const int before = ticks;
    EXPECT_TRUE(WaitUntil([&] { return ticks >= before + 3; }));
}

TEST(MMTimer, NoTickAfterDestructionEvenWhenOneWasPosted) {
    // ticks lives outside the block so that the handler's reference stays valid and the count can
    // be read after the timer is gone.
    int ticks = 0;
    {
        TMMTimer timer;
        timer.OnTimer = [&](TMMTimer*) { ++ticks; };
        timer.SetInterval(1);
        timer.SetResolution(1);
        timer.SetEnabled(true);
        ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
        // Not pumping: the timer thread posts the next tick, which is still queued at destruction.
        Sleep(20);
    }
    const int atDestruction = ticks;
    // Pumping now would deliver a message left over from the timer, so an unchanged count shows
    // that it no longer leads to a tick.
    PumpFor(50ms);
    EXPECT_EQ(ticks, atDestruction);
}

// The guard checks from the system's one multimedia timer thread, which runs the engine's timer too:
// whatever the engine does with its own timer during a call, a call that never returns is seen, once,
// and the engine's ticks go on once the call is over.
enum class EngineTimerDuringCall { Fast, Stopped, PeriodChanged };

class GuardBesideTheEngineTimer : public ::testing::TestWithParam<EngineTimerDuringCall> {};

TEST_P(GuardBesideTheEngineTimer, AStuckCallIsSeenWhateverTheEngineTimerDoes) {
    TMMTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TMMTimer*) { ++ticks; };
    timer.SetInterval(3);  // the fast phase
    timer.SetResolution(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    std::atomic<int> fired{0};
    base::CallWatchdog watchdog(300ms, [&](const base::GuardedCall&) { ++fired; }, 50ms);
    {
        const base::CallWatchdog::Scope call(&watchdog, base::ScriptHandlerCall(L"loop.js", L"onUpdate"));
        switch (GetParam()) {
        case EngineTimerDuringCall::Fast: break;
        case EngineTimerDuringCall::Stopped: timer.SetEnabled(false); break;  // paused
        case EngineTimerDuringCall::PeriodChanged: timer.SetInterval(250); break;  // at rest
        }
        // Busy, as an endless script loop is, until the guard has fired and a while after.
        const auto end = Clock::now() + testing_support::kDefaultDeadline;
        while (fired == 0 && Clock::now() < end) {
        }
        const auto after = Clock::now() + 400ms;
        while (Clock::now() < after) {
        }
    }
    EXPECT_EQ(fired.load(), 1);
    timer.SetInterval(3);
    timer.SetEnabled(true);
    const int before = ticks;
    EXPECT_TRUE(WaitUntil([&] { return ticks >= before + 3; }));
}

INSTANTIATE_TEST_SUITE_P(EngineTimer, GuardBesideTheEngineTimer,
                         ::testing::Values(EngineTimerDuringCall::Fast, EngineTimerDuringCall::Stopped,
                                           EngineTimerDuringCall::PeriodChanged),
                         [](const auto& info) {
                             switch (info.param) {
                             case EngineTimerDuringCall::Fast: return std::string("Fast");
                             case EngineTimerDuringCall::Stopped: return std::string("Stopped");
                             default: return std::string("PeriodChanged");
                             }
                         });

// Shared setup for the poller tests. Member order matters: COM is initialised first and released
// last, and the fake component must exist before the poller, whose constructor argument comes from
// it. The tests mostly call Poll themselves, and as nothing pumps messages between those calls,
// timer ticks do not mix in.
class PollerTest : public ::testing::Test {
protected:
    PollerTest() {
        poller_.OnLog = [this](TLogEmitter*, const std::wstring& text, uint8_t, int32_t) { log_.push_back(text); };
        poller_.OnUpdate = [this](TVespPoller*) { ++updates_; };
    }
    base::ComInit com_{COINIT_APARTMENTTHREADED};
    FakeVesp vesp_;
    TVespPoller poller_{vesp_.Publish()};
    std::vector<std::wstring> log_;
    int updates_ = 0;
};

// The timer runs from activation on, but Active stays false until the host is found. Repeated
// polls with the same code add no log line, so the log holds the opening line and a single
// complaint.
TEST_F(PollerTest, RetriesAnAbsentHostLoggingOnlyChangesAndStopsWhenDeactivated) {
    vesp_.LogVespCode = -3;
    poller_.SetActive(true);
    EXPECT_TRUE(poller_.Timer().Enabled());
    EXPECT_FALSE(poller_.Active());
    poller_.Poll();
    poller_.Poll();
    EXPECT_EQ(log_, (std::vector<std::wstring>{L"Reading Vesp.dat...", L"Quandrel not running!"}));
    EXPECT_EQ(updates_, 0);

    vesp_.LogVespCode = 0;
    vesp_.Live.SequenceNumber = 7;
    poller_.Poll();
    EXPECT_EQ(log_.back(), L"OK");
    EXPECT_EQ(updates_, 1);  // the first status read after the host appeared
    poller_.Poll();
    // The sequence number is still 7, so the same status is not reported twice.
    EXPECT_EQ(updates_, 1);
    EXPECT_TRUE(poller_.Active());

    // With the component closed and the host absent again, a poller still at work would have to
    // call LogVesp, and the call count would show it.
    vesp_.LogVespCode = -1;
    vesp_.Open = false;
    poller_.SetActive(false);
    const int calls = vesp_.LogVespCalls;
    PumpFor(300ms);
    EXPECT_EQ(vesp_.LogVespCalls, calls);
    for (int code : {-1, -2, -3, -8, 0, 5}) EXPECT_NE(std::wstring(StatusText(code)), L"");
    EXPECT_EQ(std::wstring(StatusText(-8)), L"Unable to load PSAPI libraries.");
    // A code without a text of its own falls back to a general message, so callers never get an
    // empty text for it.
    EXPECT_EQ(std::wstring(StatusText(42)), L"Unexpected error");
}

// Activation takes the status it finds as already seen. After that a different window handle
// counts as a change even though the sequence number is still 3.
TEST_F(PollerTest, StatusCurrentAtActivationRaisesNoUpdateButANewWindowDoes) {
    vesp_.Live.SequenceNumber = 3;
    vesp_.Live.QuandHWND = 100;
    poller_.SetActive(true);
    poller_.Poll();
    EXPECT_EQ(updates_, 0);
    vesp_.Live.QuandHWND = 200;
    poller_.Poll();
    EXPECT_EQ(updates_, 1);
    poller_.SetActive(false);
}

// The last status seen survives the pause. The change is therefore noticed on resuming, and the
// second poll finds nothing new.
TEST_F(PollerTest, AStatusChangedWhilePausedRaisesOneUpdateAfterResuming) {
    poller_.SetActive(true);
    poller_.SetActive(false);
    vesp_.NewStatus('@');
    poller_.SetActive(true);
    poller_.Poll();
    poller_.Poll();
    EXPECT_EQ(updates_, 1);
    poller_.SetActive(false);
}

TEST_F(PollerTest, FastPhaseWhileTheHostWaitsForAnAnswer) {
    poller_.SetActive(true);
    struct Step {
        LONG command, ch;
        uint32_t interval;
    };
    // 'y' or 'Y' with 't' starts the fast phase of 3 ms. 'Y' with 'x' keeps a phase that is
    // already running but does not start one, which is why the last step, coming after 'a', stays
    // at 250.
    const Step steps[] = {{'y', 't', 3}, {'Y', 'x', 3}, {'@', 0, 250}, {'Y', 't', 3}, {'Y', 'x', 3}, {'a', 0, 250},
                          {'Y', 'x', 250}};
    for (const Step& s : steps) {
        vesp_.NewStatus(s.command, s.ch);
        poller_.Poll();
        EXPECT_EQ(poller_.Timer().Interval(), s.interval) << static_cast<char>(s.command) << static_cast<char>(s.ch);
        EXPECT_TRUE(poller_.Timer().Enabled());
    }
    poller_.SetActive(false);
}

TEST_F(PollerTest, AFailureInATickIsLoggedAndTheStatusHandledAgain) {
    poller_.SetActive(true);
    int calls = 0;
    poller_.OnUpdate = [&](TVespPoller*) {
        // The first call fails, so the status must not be marked as handled. The next poll hands
        // it over again, and the poll after that leaves the count at 2.
        if (++calls == 1) throw base::WinError(ERROR_ACCESS_DENIED, L"", L"handler broke");
    };
    vesp_.NewStatus('@');
    poller_.Poll();
    EXPECT_EQ(log_.back(), L"WinError while polling Vesp: handler broke");
    poller_.Poll();
    EXPECT_EQ(calls, 2);
    poller_.Poll();
    EXPECT_EQ(calls, 2);
    vesp_.FailRead = L"read refused";
    poller_.Poll();
    EXPECT_EQ(log_.back(), L"AutomationError while polling Vesp: read refused");
    poller_.SetActive(false);
}

// Numbers answer 't' for zero and 'u' for anything else, and invert swaps the two. Values of other
// types answer 'k', whatever they contain and whether or not invert is set.
TEST_F(PollerTest, WriteReplyLetters) {
    struct Case {
        base::Variant value;
        bool invert;
        wchar_t letter;
    };
    base::Variant r8;
    r8.get()->vt = VT_R8;
    r8.get()->dblVal = 0.0;
    base::Variant ui1;
    ui1.get()->vt = VT_UI1;
    ui1.get()->bVal = 3;
    // A date of 0 holds the same number as r8 above and still answers 'k', so the type decides and
    // not the stored value. The same goes for the string "0".
    base::Variant date;
    date.get()->vt = VT_DATE;
    date.get()->date = 0;
    const Case cases[] = {
        {base::Variant::FromInt(0), false, L't'},   {base::Variant::FromInt(5), false, L'u'},
        {base::Variant::FromInt(0), true, L'u'},    {base::Variant::FromInt(-1), true, L't'},
        {r8, false, L't'},                          {ui1, false, L'u'},
        {base::Variant::FromBool(true), false, L'k'}, {base::Variant::FromString(L"0"), false, L'k'},
        {base::Variant(), false, L'k'},             {base::Variant::Null(), true, L'k'},
        {date, false, L'k'},
    };
    for (const Case& c : cases) {
        // Clearing first lets the check below prove that each call writes exactly one reply, equal
        // to the letter it returns.
        vesp_.Replies.clear();
        EXPECT_EQ(poller_.WriteReply(*c.value.get(), c.invert), c.letter) << c.value.type();
        EXPECT_EQ(vesp_.Replies, std::vector<std::wstring>{std::wstring(1, c.letter)});
    }
}

TEST(Poller, DestructionClosesTheStatusComponent) {
    // com and fake outlive the inner block, so the poller can still close the component from its
    // destructor.
    base::ComInit com(COINIT_APARTMENTTHREADED);
    FakeVesp vesp;
    { TVespPoller poller(vesp.Publish()); }
    EXPECT_TRUE(vesp.Closed);
}
