// Thread timers with owners: each ThreadTimer is found by its id when the system's tick arrives,
// so no unit keeps a registry of its own. Ticks come from a TimerSource: the system's thread
// timers, or in tests a source whose ticks the test delivers itself.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>

namespace base {

class ThreadTimer;

class TimerSource {
public:
    // Starts a periodic timer; with the id of a running timer, starts its period anew from now.
    // Returns the timer's id. Raises WinError when the timer cannot be made.
    virtual UINT_PTR Set(UINT_PTR id, UINT periodMs) = 0;
    virtual void Kill(UINT_PTR id) noexcept = 0;
    // One tick of the timer with that id, as the system delivers it; an id nobody owns is killed.
    void Tick(UINT_PTR id) noexcept;
    // Whether a live ThreadTimer owns the id.
    bool Owns(UINT_PTR id) const noexcept { return timers_.contains(id); }

protected:
    TimerSource() = default;
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;
    ~TimerSource() = default;

private:
    friend class ThreadTimer;
    std::unordered_map<UINT_PTR, ThreadTimer*> timers_;
};

// The calling thread's system timers (SetTimer without a window); their ticks arrive through this
// thread's message loop, also while a modal box or menu runs.
TimerSource& SystemTimers();
// The calling thread's timers on a hidden message-only window. Cheaper per tick than SystemTimers:
// a window's WM_TIMER goes straight to its procedure, where a thread timer's message makes the
// dispatcher check its timer procedure with the window system first.
TimerSource& WindowTimers();

// A periodic timer owned by one object. It hands its owner's `this` to the tick, so it is neither
// copyable nor movable. A tick that arrives while the previous one still runs (a modal box inside
// a tick lets the loop run) is dropped: ticks never nest. The tick handler may destroy the timer.
class ThreadTimer {
public:
    using TickHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const std::exception&)>;

    explicit ThreadTimer(TimerSource& source = SystemTimers()) noexcept : source_(source) {}
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() { Stop(); }

    // Starts (or replaces) the timer. Nothing a tick raises leaves it: onError gets it, and without
    // onError it is dropped. Raises WinError when the timer cannot be made.
    void Start(UINT periodMs, TickHandler onTick, ErrorHandler onError = nullptr);
    // Starts the period anew from now, keeping the id; several timers restarted together tick together.
    void Restart();
    void Stop() noexcept;

    bool Running() const noexcept { return id_ != 0; }
    UINT_PTR id() const noexcept { return id_; }
    UINT period() const noexcept { return period_; }

private:
    friend class TimerSource;
    struct Handlers {
        TickHandler onTick;
        ErrorHandler onError;
        bool ticking = false;
    };
    static void Fire(std::shared_ptr<Handlers> handlers) noexcept;
    void Rekey(UINT_PTR id) noexcept;

    TimerSource& source_;
    UINT_PTR id_ = 0;
    UINT period_ = 0;
    // Shared with a running tick, so that the tick may destroy its own timer.
    std::shared_ptr<Handlers> handlers_;
};

}  // namespace base
