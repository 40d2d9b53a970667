// The program's one window: the scripts with the output or code of the selected one, the fields of the
// host's current status, the log, the Pause button. It holds the status loop and implements its display
// operations; everything else the window does is wiring controls to the loop.
#pragma once
#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StatusLoop.h"
#include "modConsoleText.h"
#include "base/ControlSwitch.h"
#include "base/DeferredEnd.h"
#include "base/LogFile.h"
#include "base/Module.h"
#include "base/Handles.h"
#include "base/Window.h"

namespace orbinet {

// Control ids, also used by tests that read the window from outside.
enum ControlId : int {
    kIdPause = 101,
    kIdScripts = 102,
    kIdTabs = 103,
    kIdConsole = 104,
    kIdStatusFrame = 105,
    kIdCurrent = 106,
    kIdLog = 107,
};
inline constexpr wchar_t kMainWindowClass[] = L"OrbinetMainWindow";
inline constexpr size_t kMaxLogLines = 1024;
inline constexpr size_t kErrorTextShown = 100;
// The client area in design pixels: the controls and the 8-pixel margin they keep to the edges.
inline constexpr int kClientWidth = 8 + 705 + 8, kClientHeight = 256 + 209 + 8;

// One row of the status list.
struct CurrentRow {
    std::wstring Key, Caption, Value;
    bool Tooltip = false;  // the value is also the row's tooltip
};
std::vector<CurrentRow> CurrentRows(StatusComponent& status);

// The log line(s) of a message: one per "\r\n"-separated piece, each preceded by indent TABs.
std::vector<std::wstring> LogLines(const std::wstring& text, int indent);

class frmMain final : public base::Window, public LoopView {
public:
    // endsProgram: destroying the window ends the thread's message loop (WM_QUIT).
    explicit frmMain(bool endsProgram = true);
    ~frmMain() override;

    // Creates the window and its controls (not yet shown, the loop not started).
    void Create();
    // The form's load: the start-up of the loop, then the window is shown and the tick runs.
    // programFolder: where "Scripts", the settings and the log file are; empty: the program file's folder.
    void Start(StatusLoop::ComponentFactory createComponent, std::wstring programFolder = {});
    StatusLoop* Loop() const noexcept { return loop_.get(); }
    // The friend property the script globals read File and OtherFile from.
    orbinet::StatusComponent* StatusComponent() const noexcept { return loop_ ? loop_->Status() : nullptr; }

    HWND Control(ControlId id) const noexcept { return ::GetDlgItem(hwnd(), id); }
    // Every log line, tabs included, joined with "\r\n": the text dragged out of the log.
    std::wstring LogText() const;
    // One line per status row, caption TAB value, joined with "\r\n": the text dragged out of the status list.
    std::wstring CurrentText() const;
    std::wstring RowTooltip(int row) const;
    bool ConsoleEnabled() const noexcept { return consoleEnabled_; }

    // LoopView
    void AddLog(const std::wstring& text, int indent) override;
    void ShowCurrent(orbinet::StatusComponent& status) override;
    void ShowScriptError(const ScriptErrorInfo& error) override;
    void ShowCallError(const CallFailure& error) override;
    void ClearScriptList() override;
    void AddScriptEntry(const std::wstring& caption, int index) override;
    void SetConsoleText(const std::wstring& text) override;
    void ShowOutput(const clsScript& script) override;
    void DisableConsole() override;
    void EnablePause(bool enabled) override;
    void SetPauseCaption(const std::wstring& caption) override;
    bool ConsoleTabSelected() override;
    void KeepOnTop() override;
    bool TickEnabled() override { return tickEnabled_; }
    void EnableTick(bool enabled) override;
    UINT TickPeriod() override { return tickPeriod_; }
    void SetTickPeriod(UINT milliseconds) override;

    // Event handlers, named after control and event.
    void lstScripts_Click();
    void lstScripts_KeyUp(WPARAM key);
    void tsScript_Click();
    void cmdPause_Click();
    void lstLog_OLEStartDrag();
    void lvwCurrent_OLEStartDrag();
    void tmrReadVesp_Timer();
    // A second start without a switch: the running copy comes to the front.
    void ShowFromSecondStart();
    // "/pause" and "/resume" of a second start: as the Pause button, when it is not in that state already.
    void PauseFromSecondStart(bool pause);

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;
    void OnDestroyed() noexcept override;

private:
    // Every log line also goes to "Orbinet.log", in the folder the loop was given (the program's own).
    std::optional<base::LogFile> logFile_;
    void CreateControls();
    void MakeFonts(UINT dpi);
    // Moved to a monitor of another DPI: the suggested rectangle, the controls and fonts for it.
    void DpiChanged(WPARAM wParam, LPARAM lParam);
    clsScript* SelectedScript() const noexcept;
    void ShowSelectedScript();
    void EnableConsole();
    void ApplyConsole(const ConsoleChange& change);
    LRESULT OnNotify(const NMHDR& header);
    static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self) noexcept;

    std::unique_ptr<StatusLoop> loop_;
    base::UniqueGdi font_, consoleFont_;
    UINT dpi_ = base::kDesignDpi;
    std::vector<std::wstring> tooltips_;
    ConsoleText console_;
    std::deque<int> logWidths_;  // of the log lines, in order
    bool consoleEnabled_ = false;
    bool tickEnabled_ = false;
    UINT tickPeriod_ = kTickPeriod;
    base::UniqueTimer timer_;
    POINT logDragStart_{};
    bool logButtonDown_ = false;
    bool endsProgram_;
    base::DeferredEnd end_{[this] { Destroy(); }};
    // The switches of a second start, outside any handler.
    base::DeferredCommands commands_{{
        .Show = [this] { ShowFromSecondStart(); },
        .Pause = [this] { PauseFromSecondStart(true); },
        .Resume = [this] { PauseFromSecondStart(false); },
        .Reload = [this] { if (loop_) loop_->LoadScripts(); },
        .Exit = [this] { end_.Request(); },
    }};
};

// The switches Orbinet takes, in any letter case.
inline constexpr base::ControlSwitch kSwitches[] = {
    {L"pause", base::ControlCommand::Pause},
    {L"resume", base::ControlCommand::Resume},
    {L"reload", base::ControlCommand::Reload},
    {L"exit", base::ControlCommand::Exit},
};

}  // namespace orbinet
