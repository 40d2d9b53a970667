// The working core of the program: start-up, loading the scripts of the "Scripts" folder and the tick that
// reads the host's status, evaluates "eval" assist commands itself and runs the scripts' handlers.
// Everything it shows goes through LoopView, which the main window implements (and tests fake).
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StatusComponent.h"
#include "base/DeferredEnd.h"
#include "base/Com.h"
#include "base/ThreadTimer.h"
#include "base/HostSettings.h"
#include "base/ScriptsWatch.h"
#include "base/StuckScript.h"
#include "clsScript.h"
#include "modEvalCommand.h"
#include "modValueText.h"

namespace orbinet {

inline constexpr UINT kTickPeriod = 125;      // ms
inline constexpr UINT kAssistTickPeriod = 50;  // ms, while the host runs an assist command
inline constexpr wchar_t kNoScripts[] = L"(no scripts found)";

// The display and timer operations the loop needs from its window.
class LoopView {
public:
    virtual void AddLog(const std::wstring& text, int indent) = 0;
    virtual void ShowCurrent(StatusComponent& status) = 0;
    virtual void ShowScriptError(const ScriptErrorInfo& error) = 0;
    // The running script's Error event: the window comes to the front and logs it.
    virtual void ShowCallError(const CallFailure& error) = 0;
    virtual void ClearScriptList() = 0;
    // index -1: the placeholder entry, which carries no script.
    virtual void AddScriptEntry(const std::wstring& caption, int index) = 0;
    virtual void SetConsoleText(const std::wstring& text) = 0;
    // The script's Output in the console, as it stands now; shown again and again as it grows.
    virtual void ShowOutput(const clsScript& script) = 0;
    virtual void DisableConsole() = 0;
    virtual void EnablePause(bool enabled) = 0;
    virtual void SetPauseCaption(const std::wstring& caption) = 0;
    virtual bool ConsoleTabSelected() = 0;
    virtual void KeepOnTop() = 0;
    virtual bool TickEnabled() = 0;
    virtual void EnableTick(bool enabled) = 0;
    virtual UINT TickPeriod() = 0;
    virtual void SetTickPeriod(UINT milliseconds) = 0;

protected:
    ~LoopView() = default;
};

class StatusLoop final : private ScriptListener {
public:
    using ComponentFactory = std::function<std::unique_ptr<StatusComponent>()>;

    // programFolder: the folder of the program file; objectName: its file name without extension.
    StatusLoop(LoopView& view, ComponentFactory createComponent, std::wstring programFolder,
               std::wstring objectName);
    ~StatusLoop();
    StatusLoop(const StatusLoop&) = delete;
    StatusLoop& operator=(const StatusLoop&) = delete;

    // Start-up after the single-instance test; a failure escapes (the program ends with a message).
    void Start();
    bool CheckStatus();
    void LoadScripts();
    void Tick();
    void PauseResume();
    // The window closes: the component is closed.
    void End();

    // True while a tick or a load runs (a box a script opened may be pumping messages meanwhile).
    // A load asked for then (F5, a change of the scripts folder) waits until it has returned.
    bool Busy() const noexcept { return busy_; }
    StatusComponent* Status() const noexcept { return status_.get(); }
    const std::wstring& ScriptsPath() const noexcept { return scriptsPath_; }
    // The script of a list entry's index, or null.
    clsScript* Script(int index) const noexcept;
    size_t ScriptCount() const noexcept { return scripts_.size(); }
    // False for a script switched off in the settings file at its load: none of its handlers runs.
    bool SwitchedOn(size_t index) const noexcept { return index < switchedOn_.size() && switchedOn_[index]; }
    // "<program>.ini" beside the program.
    const base::HostSettings& Settings() const noexcept { return settings_; }

    // Set before Start: the guard's last line, written on the thread the guard checks from (the loop's thread
    // is stuck then), so it must not touch a window.
    std::function<void(const std::wstring& line)> OnGuardLog;

private:
    void ScriptError(clsScript& sender, const ScriptErrorInfo& error) override;
    void Error(clsScript& sender, const CallFailure& error) override;
    void OutputChanged(clsScript& sender) override;

    // Runs one step; an error it raises is reported (error beep and log line) and the work goes on.
    void Step(const std::function<void()>& step);
    void Report(const std::exception& error);
    bool EvaluateAssist(const std::wstring& command, const EvalCommand& parts);
    bool RunScripts();
    // At start: the guard with the settings' time limit, and the watch on the scripts folder.
    void StartWatching();

    LoopView& view_;
    ComponentFactory createComponent_;
    std::wstring programFolder_, objectName_;
    std::unique_ptr<StatusComponent> status_;
    long lastStatus_ = 0x1000000;
    short lastSequence_ = 0;
    long lastWindow_ = 0;
    std::wstring scriptsPath_;
    std::vector<std::unique_ptr<clsScript>> scripts_;
    std::vector<bool> switchedOn_;  // one per script, read after each load
    base::HostSettings settings_;
    // The assist command under way, for the guard to hand over when a call on it never returns.
    base::StatusInHand inHand_;
    clsScript* running_ = nullptr;
    bool busy_ = false;
    bool ended_ = false;
    std::unique_ptr<base::ScriptsWatch> watch_;
    // Asked for while a tick or a load runs: carried out once the outermost handler has returned.
    base::DeferredEnd loadWait_{[this] { LoadScripts(); }};
};

}  // namespace orbinet
