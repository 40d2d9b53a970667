#include "base/StuckScript.h"

#include <windows.h>

#include "base/Automation.h"
#include "base/LogFile.h"
#include "base/Module.h"
#include "base/StartAgain.h"
#include "base/Paths.h"

namespace base {

namespace {

// A command line may be as long as a status record allows; the texts show its start.
constexpr size_t kShownCommandLength = 80;

bool IsBuiltIn(const GuardedCall& call) noexcept { return call.kind == GuardedCall::Kind::BuiltInCommand; }

std::wstring ShownCommand(const GuardedCall& call) {
    const std::wstring& line = call.handler;
    return L"\"" + (line.size() > kShownCommandLength ? line.substr(0, kShownCommandLength) + L"..." : line) + L"\"";
}

std::wstring Within(const GuardedCall& call, unsigned seconds) {
    return L"its " + (call.handler.empty() ? std::wstring(L"call") : call.handler) + L" did not return within " +
           std::to_wstring(seconds) + L" s";
}

}  // namespace

std::wstring StuckScriptLogLine(const GuardedCall& call, unsigned seconds) {
    if (IsBuiltIn(call))
        return L"Built-in command " + ShownCommand(call) + L" stopped responding: it did not return within " +
               std::to_wstring(seconds) + L" s. The program starts again.";
    return L"Script " + call.script + L" stopped responding: " + Within(call, seconds) +
           L". It is switched off and the program starts again.";
}

std::wstring StuckScriptNotice(const GuardedCall& call, unsigned seconds) {
    if (IsBuiltIn(call))
        return L"Built-in command " + ShownCommand(call) + L" did not return within " + std::to_wstring(seconds) +
               L" s; the program was started again.";
    return L"Script " + call.script + L" was switched off: " + Within(call, seconds) + L".";
}

std::wstring StuckScriptReply(const GuardedCall& call, unsigned seconds) {
    if (IsBuiltIn(call))
        return L"Built-in command " + ShownCommand(call) + L": it did not return within " + std::to_wstring(seconds) +
               L" s";
    return L"Script " + call.script + L": " + Within(call, seconds);
}

StatusInHand::Scope::Scope(StatusInHand& hand, long sequence, long window) : hand_(hand) {
    std::lock_guard lock(hand_.mutex_);
    hand_.held_ = HeldStatus{sequence, window, {}};
}

StatusInHand::Scope::~Scope() { hand_.Answered(); }

void StatusInHand::Answered() {
    std::lock_guard lock(mutex_);
    held_.reset();
}

std::optional<HeldStatus> StatusInHand::Held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void AnswerHeldStatus(long sequence, long window, const std::function<void(const std::wstring& text)>& reply) {
    const std::optional<HeldStatus> held = TakeHeldStatus();
    if (held && held->sequence == sequence && held->window == window) reply(held->reply);
}

void TakeOverFromStuckCopy() {
    WaitForPredecessor([](const std::wstring& line) { LogFile(ModulePath()).Write(line); });
}

void EndStuckHost(const GuardedCall& call, unsigned seconds, const HostSettings& settings,
                  const std::function<void(const std::wstring&)>& log, const StatusInHand* inHand) noexcept {
    const auto write = [&](const std::wstring& line) {
        try {
            if (log) log(line);
        } catch (...) {
            // The log must not keep the host from ending.
        }
    };
    try {
        write(StuckScriptLogLine(call, seconds));
        HandOver next;
        next.notice = StuckScriptNotice(call, seconds);
        next.stoppedScripts = StoppedScripts();
        if (!IsBuiltIn(call)) {
            const std::wstring& file = call.script;
            // Handed over whether or not it is stored: the new process never loads it again in this run.
            next.stoppedScripts.push_back(file);
            try {
                settings.SetScriptSwitch(file, false);
            } catch (const std::exception& e) {
                std::wstring why = ErrorMessage(e);
                while (!why.empty() && (why.back() == L'.' || why.back() == L' ')) why.pop_back();
                const std::wstring line = why + L". It stays off until the program ends.";
                write(line);
                next.notice += L" " + line;
            }
        }
        if (inHand) {
            if (std::optional<HeldStatus> held = inHand->Held()) {
                held->reply = StuckScriptReply(call, seconds);
                next.held = std::move(held);
            }
        }
        // The budget: starts again of this run within the period, this one included.
        const ULONGLONG now = GetTickCount64();
        for (ULONGLONG start : EarlierStarts())
            if (now - start < kRestartBudgetPeriodMs) next.starts.push_back(start);
        if (next.starts.size() >= kRestartBudget) {
            const std::wstring line = L"The program was started again " + std::to_wstring(next.starts.size()) +
                                      L" times within " + std::to_wstring(kRestartBudgetPeriodMs / 60000) +
                                      L" minutes because scripts stopped responding; it stays ended. Switch the "
                                      L"scripts off or mend them, then start it again.";
            write(line);
            const std::wstring text = StuckScriptLogLine(call, seconds) + L"\r\n\r\n" + line;
            const std::wstring caption = ProgramName();
            ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
        } else {
            next.starts.push_back(now);
            StartAgain(next);
        }
    } catch (const std::exception& e) {
        try {
            write(L"The program could not start again: " + ErrorMessage(e));
        } catch (...) {
        }
    }
    ::TerminateProcess(::GetCurrentProcess(), kStuckExitCode);
    ::ExitProcess(kStuckExitCode);
}

}  // namespace base
