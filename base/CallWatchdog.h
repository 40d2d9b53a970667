// A guard against calls that never return. While the thread that makes the guarded calls (the
// scripts' thread) is inside one, a multimedia timer checks on it (the system runs every multimedia
// timer of a process on its one timer thread, which the script engine's own timer uses already, so
// the guard adds no thread): when that thread has been inside one call for the time limit and has
// handled no message meanwhile, the stuck handler runs on the timer's thread with the call. The
// watchdog tells "busy" from "waiting" by posting pings to a message-only window of the watched
// thread: a call that waits in its own message box handles them and is never taken for stuck; an
// endless loop handles none. While no call runs there is no timer and nothing is pinged.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "base/MessageWindow.h"

namespace base {

// What a guarded call is: a script's handler, or a command the host evaluates itself (no script runs
// it, so none is switched off when it is stuck).
struct GuardedCall {
    enum class Kind { ScriptHandler, BuiltInCommand };
    Kind kind = Kind::ScriptHandler;
    std::wstring script;   // a script handler's file name ("loop.js")
    std::wstring handler;  // a script handler's name ("onUpdate", "global code"), or the command line
    bool operator==(const GuardedCall&) const = default;
};
GuardedCall ScriptHandlerCall(std::wstring script, std::wstring handler);
GuardedCall BuiltInCommandCall(std::wstring commandLine);

class CallWatchdog {
public:
    using StuckHandler = std::function<void(const GuardedCall& call)>;

    // Created on the watched thread, which owns the ping window. A limit of zero never fires.
    // pingEvery is how often the watchdog checks while a call runs; it bounds how late a stuck call is seen.
    CallWatchdog(std::chrono::milliseconds limit, StuckHandler onStuck,
                 std::chrono::milliseconds pingEvery = std::chrono::milliseconds(250));
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;
    ~CallWatchdog();

    void SetLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds Limit() const;

    // Marks a guarded call on the watched thread for its lifetime. Calls nest (a script's box lets a
    // tick call another script): the innermost one is the one described, the time counts from it.
    class Scope {
    public:
        Scope(CallWatchdog* watchdog, GuardedCall call);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        CallWatchdog* watchdog_;
        GuardedCall outer_;
    };

private:
    using Clock = std::chrono::steady_clock;
    static void CALLBACK TimerCallback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void Check();
    LRESULT OnMessage(WPARAM what);
    void Post(WPARAM what) noexcept;

    StuckHandler onStuck_;
    const std::chrono::milliseconds pingEvery_;
    MessageWindow ping_;
    // The watched thread's own: the timer runs from the first call on until a check finds no call
    // since the one before, which asks that thread to stop it.
    UINT timer_ = 0;

    mutable std::mutex mutex_;
    std::chrono::milliseconds limit_;
    int depth_ = 0;
    unsigned long long serial_ = 0;  // of the current innermost call, so one call fires once
    unsigned long long fired_ = 0;
    unsigned long long checked_ = 0;  // the serial at the last check without a call
    GuardedCall call_;
    Clock::time_point callStart_{};
    Clock::time_point lastHandled_{};
    // One ping waits at a time; one that waits long (a box that ends as it takes a message drops
    // that message) is posted again, after twice as long each time while the thread stays busy.
    bool pingWaits_ = false;
    Clock::time_point pingPosted_{};
    std::chrono::milliseconds pingOverdue_{};
    bool stopAsked_ = false;
};

}  // namespace base
