// What a script host does when the guard finds a script call that never returns: the scripts' thread
// is lost, so the host switches the script off, starts again without it, and ends. The texts are
// apart so that tests read them.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/CallWatchdog.h"
#include "base/HostSettings.h"
#include "base/StartAgain.h"

namespace base {

// The log line of the old process.
std::wstring StuckScriptLogLine(const GuardedCall& call, unsigned seconds);
// What the new process tells the user once.
std::wstring StuckScriptNotice(const GuardedCall& call, unsigned seconds);
// The answer the new process gives the assist command the old one was stuck in.
std::wstring StuckScriptReply(const GuardedCall& call, unsigned seconds);

// The assist command a host is handling and has not answered yet, as the guard's thread may read it.
class StatusInHand {
public:
    // Marks the status for the scope's lifetime.
    class Scope {
    public:
        Scope(StatusInHand& hand, long sequence, long window);
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        StatusInHand& hand_;
    };
    // The command was answered: nothing is left to hand over.
    void Answered();
    std::optional<HeldStatus> Held() const;

private:
    mutable std::mutex mutex_;
    std::optional<HeldStatus> held_;
};

// In the new process, once its start status is taken as seen: when that is the status the old process
// was stuck in (no newer one came), reply answers it with the guard's text.
void AnswerHeldStatus(long sequence, long window, const std::function<void(const std::wstring& text)>& reply);

// A script host's first step: when the guard started it, waits for the old copy to end (for as long as
// it takes; the program's log tells when that takes long), before the host takes its one-instance lock.
void TakeOverFromStuckCopy();

// How often the guard starts a host again before it leaves it ended.
inline constexpr size_t kRestartBudget = 3;
inline constexpr ULONGLONG kRestartBudgetPeriodMs = 10 * 60 * 1000;

// On the thread the guard checks from (the multimedia timer's): writes the log line, records the
// script as switched off in settings (a built-in command switches nothing off; a switch that cannot be
// stored is logged and the script handed to the new process all the same), starts this program again with the notice and the command in hand,
// and ends the process (TerminateProcess: the scripts' thread cannot be stopped otherwise). A host
// started again kRestartBudget times within the period stays ended and says so in the log and a box.
// log must be safe to call from that thread.
[[noreturn]] void EndStuckHost(const GuardedCall& call, unsigned seconds, const HostSettings& settings,
                               const std::function<void(const std::wstring&)>& log,
                               const StatusInHand* inHand = nullptr) noexcept;

// The exit code of a host that ended itself this way: none that abort() (3), a crash or a program's own
// error gives.
inline constexpr unsigned kStuckExitCode = 0x5C;

}  // namespace base
