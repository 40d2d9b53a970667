// A guard against calls that never return. A thread of its own watches the thread that makes the
// guarded calls (the scripts' thread): when that thread has been inside one call for the time limit
// and has handled no message meanwhile, the stuck handler runs on the watchdog's thread with the
// call. The watchdog tells "busy" from "waiting" by pinging a message-only window of the
// watched thread: a call that waits in its own message box handles the pings and is never taken for
// stuck; an endless loop handles none. While no call runs the watchdog sleeps and pings nothing.
#pragma once
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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
    // pingEvery is how often the watchdog asks while a call runs; it bounds how late a stuck call is seen.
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
    void Run();
    void Handled();

    StuckHandler onStuck_;
    const std::chrono::milliseconds pingEvery_;
    MessageWindow ping_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::milliseconds limit_;
    int depth_ = 0;
    unsigned long long serial_ = 0;  // of the current innermost call, so one call fires once
    unsigned long long fired_ = 0;
    GuardedCall call_;
    std::chrono::steady_clock::time_point callStart_{};
    std::chrono::steady_clock::time_point lastHandled_{};
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace base
