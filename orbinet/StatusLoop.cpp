#include "StatusLoop.h"

#include "App.h"
#include "base/Automation.h"
#include "base/DeferredEnd.h"
#include "base/Handles.h"
#include "base/StartAgain.h"
#include "base/StuckScript.h"
#include "base/Text.h"
#include "base/modError.h"
#include "base/Paths.h"
#include "modMessageBeep.h"

namespace orbinet {

namespace {
// Both letters shorten the tick period, but only the capital one leads to an evaluation, a
// script's assist handler and a reply.
constexpr short kCommandAssist = 'Y';
constexpr short kCommandAssistKey = 'y';
// 'T' and 'U' go out through WriteVesp as the whole answer; 's' accompanies an error text in
// WriteVespError.
constexpr short kReplyTrue = 'T';
constexpr short kReplyFalse = 'U';
constexpr short kReplyText = 's';

// Holds a value for one scope and clears it at the end: the busy flag for one tick or load (a tick falling
// due meanwhile is skipped), the running script for one load or handler call.
template <typename T>
class ScopedValue {
public:
    // The end of the scope resets the slot to T{}, not to its earlier value, so two of these must
    // not be nested on one slot: the inner one would clear busy_ while the outer work still runs.
    ScopedValue(T& slot, T value) : slot_(slot) { slot_ = value; }
    ~ScopedValue() { slot_ = T{}; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& slot_;
};

// An unknown code gives an empty text, which CheckStatus still logs as a line of its own.
std::wstring StatusText(long code) {
    switch (code) {
    case 0: return L"OK";
    case -8: return L"Unable to load PSAPI libraries...";
    case -3: return L"Quandrel not running!";
    case -2: return L"Quandrel not found!";
    case -1: return L"No vesp.dat found!";
    default: return L"";
    }
}

}  // namespace

StatusLoop::StatusLoop(LoopView& view, ComponentFactory createComponent, std::wstring programFolder,
                       std::wstring objectName)
    : view_(view), createComponent_(std::move(createComponent)), programFolder_(std::move(programFolder)),
      objectName_(std::move(objectName)),
      settings_(base::WithTrailingBackslash(programFolder_) + objectName_ + L".ini") {}

StatusLoop::~StatusLoop() {
    watch_.reset();
    // Scripts hold the component; they go first.
    scripts_.clear();
}

void StatusLoop::StartWatching() {
    watch_ = std::make_unique<base::ScriptsWatch>(
        scriptsPath_, &settings_, &inHand_,
        base::ScriptsWatch::Hooks{[this](const std::wstring& line) { view_.AddLog(line, 1); }, OnGuardLog,
                                  [this](const base::FolderChanges&) {
                                      // Inside a script's box the load follows the outermost call.
                                      if (ended_) return;
                                      view_.AddLog(L"Scripts folder changed.", 0);
                                      LoadScripts();
                                  }});
}

void StatusLoop::Start() {
    view_.AddLog(L"Initializing VespCOM...", 0);
    status_ = createComponent_();
    lastStatus_ = 0x1000000;
    CheckStatus();
    status_->ReadVesp();
    lastSequence_ = status_->SequenceNumber();
    lastWindow_ = status_->QuandHWND();
    // Started again by the guard: the command the old copy was stuck in is answered once, unless a newer
    // status came meanwhile (the start status is taken as seen, so it would never be answered otherwise).
    if (lastStatus_ == 0)
        base::AnswerHeldStatus(lastSequence_, lastWindow_,
                               [this](const std::wstring& text) { status_->WriteVespError(kReplyText, text); });
    scriptsPath_ = base::WithTrailingBackslash(programFolder_) + L"Scripts\\";
    view_.ShowCurrent(*status_);
    StartWatching();
    LoadScripts();
    // The guard switched a script off and started this copy: the log tells once.
    if (const std::optional<std::wstring> notice = base::TakeRestartNotice()) view_.AddLog(*notice, 0);
    view_.KeepOnTop();
}

// A lasting state is logged once, when its code first differs from the last one, while the pause
// button is set at each call.
bool StatusLoop::CheckStatus() {
    const long code = status_->LogVesp();
    if (code != lastStatus_) {
        view_.AddLog(L"Reading vesp.dat...", 0);
        view_.AddLog(StatusText(code), 1);
        lastStatus_ = code;
    }
    view_.EnablePause(code == 0);
    return code == 0;
}

void StatusLoop::LoadScripts() {
    // F5 inside a script's box: the scripts stand on the stack, so the load follows the outermost call.
    if (busy_) return loadWait_.Request();
    const base::HandlerScope handler;  // what waits meanwhile runs once this has returned
    ScopedValue<bool> busy(busy_, true);
    // Changes from now on are compared with what this load reads.
    if (watch_) watch_->Relist();
    view_.AddLog(L"Loading scripts from \"" + scriptsPath_ + L"\"...", 0);
    view_.ClearScriptList();
    view_.DisableConsole();
    scripts_.clear();
    switchedOn_.clear();

    std::vector<std::wstring> names;
    Step([&] {
        WIN32_FIND_DATAW found;
        base::UniqueFind find(::FindFirstFileW((scriptsPath_ + L"*.*").c_str(), &found));
        if (!find) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES) return;
            base::RaiseApiError(error, L"FindFirstFile");
        }
        do {
            constexpr DWORD kNotListed = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
            if (!(found.dwFileAttributes & kNotListed)) names.emplace_back(found.cFileName);
        } while (::FindNextFileW(find.get(), &found));
    });

    if (names.empty()) {
        view_.AddLog(L"No scripts found.", 1);
        view_.AddScriptEntry(kNoScripts, -1);
        return;
    }
    scripts_.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        view_.AddLog(L"Loading " + names[i], 1);
        view_.SetConsoleText(L"");
        scripts_.push_back(std::make_unique<clsScript>(static_cast<ScriptListener*>(this), objectName_));
        clsScript& script = *scripts_.back();
        // Switched off: none of its code runs, so a script that never returned from its global code
        // cannot stop the program again.
        switchedOn_.push_back(settings_.ScriptSwitchedOn(names[i]));
        if (switchedOn_.back()) {
            ScopedValue<clsScript*> running(running_, &script);
            script.SetStatusComponent(status_.get());
            script.SetWatchdog(watch_ ? watch_->Watchdog() : nullptr);
            Step([&] { script.Load(scriptsPath_ + names[i]); });
        }
        view_.AddScriptEntry(script.Name().empty() ? names[i] : script.Name(), static_cast<int>(i));
        if (!switchedOn_.back()) view_.AddLog(L"Switched off in " + objectName_ + L".ini", 2);
    }
}

void StatusLoop::Tick() {
    if (busy_ || ended_ || !status_) return;
    const base::HandlerScope handler;  // what waits meanwhile runs once this has returned
    ScopedValue<bool> busy(busy_, true);
    Step([&] {
        if (status_->VespOpen() == 0 || lastStatus_ != 0) CheckStatus();
    });
    long open = 0;
    Step([&] { open = status_->VespOpen(); });
    if (open == 0) return;
    Step([&] { status_->ReadVesp(); });
    short sequence = 0;
    long window = 0, command = 0;
    Step([&] {
        sequence = status_->SequenceNumber();
        window = status_->QuandHWND();
    });
    if (sequence == lastSequence_ && window == lastWindow_) return;

    Step([&] { view_.ShowCurrent(*status_); });
    Step([&] {
        command = status_->QuandCommand();
        if (command == kCommandAssistKey || command == kCommandAssist)
            view_.SetTickPeriod(kAssistTickPeriod);
        else if (view_.TickPeriod() == kAssistTickPeriod)
            view_.SetTickPeriod(kTickPeriod);
    });
    bool replied = false;
    std::optional<base::StatusInHand::Scope> inHand;
    if (command == kCommandAssist) {
        inHand.emplace(inHand_, sequence, window);
        Step([&] {
            const std::wstring assist = status_->AssistCommand();
            if (const auto parts = SplitEvalCommand(assist)) replied = EvaluateAssist(assist, *parts);
        });
    }
    if (!replied) replied = RunScripts();
    lastSequence_ = sequence;
    lastWindow_ = window;
}

bool StatusLoop::EvaluateAssist(const std::wstring& command, const EvalCommand& parts) {
    const auto host = CreateScriptControl();
    const size_t p = parts.SpacePosition;
    const std::wstring language(parts.Language);
    if (FAILED(host->put_Language(base::Bstr(language).get()))) {
        // Answered like any failed eval, with the language named; the scripts still get the command.
        const std::wstring description = L"Unknown script language \"" + language + L"\"";
        status_->WriteVespError(kReplyText, description);
        BeepWarning();
        view_.AddLog(command + L"(" + status_->NewFilename() + L") >> Error: " + description, 0);
        return false;
    }
    base::CheckHr(host->AddObject(base::Bstr(L"vesp").get(), status_->Object(), VARIANT_FALSE),
                  L"ScriptControl.AddObject");
    const auto globals = PublishScriptGlobals(status_.get());
    base::CheckHr(host->AddObject(base::Bstr(objectName_).get(), globals.get(), VARIANT_TRUE),
                  L"ScriptControl.AddObject");

    base::Variant result;
    HRESULT hr = S_OK;
    {
        // Guarded like a handler; with no script to switch off, a stuck one only restarts the program.
        const base::CallWatchdog::Scope guarded(watch_ ? watch_->Watchdog() : nullptr, base::BuiltInCommandCall(command));
        hr = host->Eval(base::Bstr(std::wstring(parts.Code)).get(), result.put());
    }
    if (FAILED(hr)) {
        const ScriptErrorInfo error = ReadScriptError(host.get());
        if (error.Number != 0) {
            if (error.Column > 0)
                status_->WriteVespError(kReplyText, error.Description + L" (at position " +
                                                        std::to_wstring(static_cast<long>(p) + error.Column) + L")");
            else
                status_->WriteVespError(kReplyText, error.Description);
            view_.ShowScriptError(error);
        } else {
            const std::wstring description = base::SystemMessage(static_cast<DWORD>(hr));
            status_->WriteVespError(kReplyText, description);
            BeepWarning();
            view_.AddLog(command + L"(" + status_->NewFilename() + L") >> Error: " + description, 0);
        }
        // Answered, though the scripts run on: a script stuck now leaves nothing to answer.
        inHand_.Answered();
        return false;
    }
    bool replied = false;
    if (!IsEmptyOrNull(*result.get())) {
        bool differs = true;
        try {
            differs = DiffersFromEmpty(*result.get());
        } catch (const std::exception& e) {
            Report(e);  // an object (a JScript date too): no value to compare, counts as true like a handler result
        }
        status_->WriteVesp(differs ? kReplyTrue : kReplyFalse);
        replied = true;
    }
    view_.AddLog(command + L" (" + status_->NewFilename() + L") >> [" + TypeName(*result.get()) + L"] " +
                     ValueText(*result.get()),
                 0);
    return replied;
}

bool StatusLoop::RunScripts() {
    bool replied = false;
    for (size_t i = 0; i < scripts_.size() && !replied; ++i) {
        if (!SwitchedOn(i)) continue;
        clsScript& script = *scripts_[i];
        ScopedValue<clsScript*> running(running_, &script);
        Step([&] {
            if (view_.ConsoleTabSelected()) view_.ShowOutput(script);
        });
        Step([&] {
            if (status_->QuandCommand() == kCommandAssist && script.CanAssist()) {
                const base::Variant result = script.DoAssist();
                if (!IsEmptyOrNull(*result.get())) {
                    bool truth = true;
                    try {
                        truth = HandlerTruth(*result.get());
                    } catch (const std::exception& e) {
                        Report(e);  // no truth value: counts as true
                    }
                    status_->WriteVesp(truth ? kReplyTrue : kReplyFalse);
                    replied = true;
                }
                view_.AddLog(script.Name() + L": " + status_->AssistCommand() + L"(" + status_->NewFilename() +
                                 L") >> [" + TypeName(*result.get()) + L"] " + ValueText(*result.get()),
                             0);
            } else if (script.CanUpdate()) {
                script.DoUpdate();
            }
        });
    }
    return replied;
}

// The timer's own state is the record of the pause; the caption names what the next click will do.
void StatusLoop::PauseResume() {
    if (view_.TickEnabled()) {
        view_.EnableTick(false);
        view_.SetPauseCaption(L"&Resume");
    } else {
        view_.SetPauseCaption(L"&Pause");
        view_.EnableTick(true);
    }
}

// ended_ is set first, so a tick, reload or second call arriving during the close returns early.
// status_ is null if start-up failed before creating it.
void StatusLoop::End() {
    if (ended_) return;
    ended_ = true;
    view_.EnableTick(false);
    if (status_) status_->CloseVesp();
}

// The placeholder's -1 and outdated indexes give null. The script stays owned by scripts_ and
// lives until the next load.
clsScript* StatusLoop::Script(int index) const noexcept {
    return index >= 0 && static_cast<size_t>(index) < scripts_.size() ? scripts_[index].get() : nullptr;
}

// running_ is null outside a load or handler call, so errors a script raises at other times are
// not shown through this path.
void StatusLoop::ScriptError(clsScript& sender, const ScriptErrorInfo& error) {
    if (&sender == running_) view_.ShowScriptError(error);
}

void StatusLoop::Error(clsScript& sender, const CallFailure& error) {
    if (&sender == running_) view_.ShowCallError(error);
}

void StatusLoop::OutputChanged(clsScript& sender) {
    if (view_.ConsoleTabSelected()) view_.ShowOutput(sender);
}

// Variables set inside a failed step keep their earlier values, so callers initialise them first.
// Exceptions not derived from std::exception pass through.
void StatusLoop::Step(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        Report(e);
    }
}

void StatusLoop::Report(const std::exception& error) {
    BeepError();
    view_.AddLog(ErrorLogLine(error), 0);
}

}  // namespace orbinet
