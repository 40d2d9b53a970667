#include "base/ThreadTimer.h"

#include <stdexcept>

#include "base/DeferredEnd.h"

#include "base/WinError.h"

namespace base {

namespace {

class SystemTimerSource final : public TimerSource {
public:
    UINT_PTR Set(UINT_PTR id, UINT periodMs) override {
        const UINT_PTR given = ::SetTimer(nullptr, id, periodMs, &SystemTimerSource::Proc);
        if (!given) ThrowLastError(L"SetTimer");
        // Setting a thread timer again under its id replaces it; a system that hands out a new id
        // instead must not leave the old one running.
        if (id && given != id) ::KillTimer(nullptr, id);
        return given;
    }
    void Kill(UINT_PTR id) noexcept override { ::KillTimer(nullptr, id); }

private:
    // Thread timers fire on the thread that set them, so the thread's own source finds the owner.
    static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) noexcept { SystemTimers().Tick(id); }
};

class WindowTimerSource final : public TimerSource {
public:
    UINT_PTR Set(UINT_PTR id, UINT periodMs) override {
        const HWND window = Window();
        if (!id) id = nextId_++;
        // Setting a window's timer again under its id replaces it.
        if (!::SetTimer(window, id, periodMs, nullptr)) ThrowLastError(L"SetTimer");
        return id;
    }
    void Kill(UINT_PTR id) noexcept override {
        if (window_) ::KillTimer(window_, id);
    }

private:
    static constexpr wchar_t kClassName[] = L"base.WindowTimers";

    HWND Window() {
        if (window_) return window_;
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &WindowTimerSource::Proc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.lpszClassName = kClassName;
            return ::RegisterClassW(&wc);
        }();
        if (!atom) ThrowLastError(L"RegisterClassW");
        // Destroyed by the system with its thread.
        window_ = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
        if (!window_) ThrowLastError(L"CreateWindowExW");
        return window_;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
        if (message != WM_TIMER) return ::DefWindowProcW(window, message, wParam, lParam);
        WindowTimers().Tick(wParam);
        return 0;
    }

    HWND window_ = nullptr;
    UINT_PTR nextId_ = 1;
};

}  // namespace

TimerSource& WindowTimers() {
    // Never destroyed, like SystemTimers.
    thread_local WindowTimerSource* source = new WindowTimerSource;
    return *source;
}

TimerSource& SystemTimers() {
    // Never destroyed: timers held by objects with static lifetime stop after thread-locals are gone.
    thread_local SystemTimerSource* source = new SystemTimerSource;
    return *source;
}

void TimerSource::Tick(UINT_PTR id) noexcept {
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        Kill(id);  // a tick queued before its owner went away
        return;
    }
    ThreadTimer::Fire(found->second->handlers_);
}

void ThreadTimer::Start(UINT periodMs, TickHandler onTick, ErrorHandler onError) {
    auto handlers = std::make_shared<Handlers>();
    handlers->onTick = std::move(onTick);
    handlers->onError = std::move(onError);
    const UINT_PTR id = source_.Set(id_, periodMs);
    handlers_ = std::move(handlers);
    period_ = periodMs;
    Rekey(id);
}

void ThreadTimer::Restart() {
    if (id_) Rekey(source_.Set(id_, period_));
}

void ThreadTimer::Stop() noexcept {
    if (!id_) return;
    source_.Kill(id_);
    source_.timers_.erase(id_);
    id_ = 0;
    handlers_.reset();
}

void ThreadTimer::Rekey(UINT_PTR id) noexcept {
    if (id_ != id) {
        if (id_) source_.timers_.erase(id_);
        id_ = id;
    }
    source_.timers_[id_] = this;
}

void ThreadTimer::Fire(std::shared_ptr<Handlers> handlers) noexcept {
    if (!handlers || handlers->ticking || !handlers->onTick) return;
    // A thread timer's tick reaches no window procedure: it is a handler of its own.
    const HandlerScope handler;
    handlers->ticking = true;
    auto report = [&handlers](const std::exception& error) noexcept {
        if (!handlers->onError) return;
        try {
            handlers->onError(error);
        } catch (...) {
            // The error handler is the last place an error can go.
        }
    };
    try {
        handlers->onTick();
    } catch (const std::exception& error) {
        report(error);
    } catch (...) {
        report(std::runtime_error("Unknown error in a timer tick"));
    }
    handlers->ticking = false;
}

}  // namespace base
