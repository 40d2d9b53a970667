// The main window of Corvel: the loaded scripts with what each offers, its output and source,
// the host's current status and the engine's log, with the commands to pause, reload, add script
// files, keep on top and hide to the notification area. The form is the engine's only listener.
// What each pane shows is decided by its own class (TScriptListPane, TScriptPages, TInformationPane,
// TOutputPane, TStatusPane, TLogPane); the form creates, lays out and wires them.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ControlSwitch.h"
#include "base/DeferredEnd.h"
#include "base/Handles.h"
#include "base/ImageList.h"
#include "base/LogFile.h"
#include "base/Menu.h"
#include "base/ShellOpen.h"
#include "base/TrayIcon.h"
#include "base/TrayNotices.h"
#include "base/Window.h"
#include "corvel/CatchUpPacer.h"
#include "corvel/EngineLink.h"
#include "corvel/InformationPane.h"
#include "corvel/LogPane.h"
#include "corvel/MainLayout.h"
#include "corvel/OutputPane.h"
#include "corvel/ScriptListPane.h"
#include "corvel/ScriptPages.h"
#include "corvel/Splitter.h"
#include "corvel/StatusPane.h"

namespace corvel {

inline constexpr wchar_t kApplicationTitle[] = L"Script Host Yarv";
inline constexpr wchar_t kMainFormClass[] = L"TfrmMain";
// The notification icon's callback message.
inline constexpr UINT kTrayMessage = WM_USER + 1;

// Indices into imlMain.
namespace image {
inline constexpr int kCut = 0, kCopy = 1, kPaste = 2, kUndo = 3, kDelete = 5, kPause = 6, kResume = 7, kOpen = 9,
                     kExit = 11, kTopmost = 12, kInformation = 13, kOutput = 14, kCode = 15, kRefresh = 18,
                     kShow = 19, kHide = 20, kEdit = 21, kNone = -1;
}

class TfrmMain : public base::Window {
public:
    struct TOptions {
        EngineFactory CreateEngine;
        bool Show = true;                  // false: "/hide", only the icon is shown
        std::wstring ProgramFolder;        // empty: the folder of the program file
        base::TrayIcon::ShellNotify TrayShell;  // null: the shell's own Shell_NotifyIconW
        DWORD TrayRetryDelayMs = 500;           // between refused icon adds
        bool EndsProgram = true;           // closing the window posts WM_QUIT
        std::shared_ptr<base::LogFile> Log;  // what "Open log" opens; null: no log file
        base::ShellOpener OpenPath;          // null: base::ShellOpen
        base::ShellOpener EditPath;          // null: base::ShellEdit
        std::wstring RunValueName = L"Corvel";  // the Run value of "Start with Windows"
        std::wstring ProgramPath;               // what that value starts; empty: the program file
        // Called with the window as soon as it exists, before the engine loads the scripts (a
        // second start during a long load finds the window through it).
        std::function<void(HWND)> Created;
    };

    // Creates the window, starts the engine and runs FormCreate; raises the error any of them reports.
    explicit TfrmMain(TOptions options);
    ~TfrmMain() override;

    // Keyboard shortcuts and dialog keys; true when the message was handled.
    bool PreTranslate(MSG& message);
    // The controls Tab moves through, as the window lays them out: the script list, the tab
    // control, its open page, the status list, the log.
    std::vector<HWND> TabOrder() const;

    // The handlers carry the form's names (control or action, then event), so that each is found
    // from the control it serves; the form's own work below them is named for what it does.
    void FormCreate();
    void lsvScriptsSelectItem(int item, bool selected);
    void lsvScriptsItemChecked(int item);
    void pgcScriptChange();
    void actPauseResumeExecute();
    void actFileRefreshExecute();
    bool actFileOpenOpenDialogCanClose(HWND dialog, const std::vector<std::wstring>& files);
    void actFileOpenAccept(const std::vector<std::wstring>& files);
    void actHideShowExecute();
    // A second start of the program asked for this one: shown (also from the notification area), in front.
    void ShowFromSecondInstance();
    // "/pause" and "/resume" of a second start: as Pause/Resume, when it is not in that state already.
    void PauseFromSecondStart(bool pause);
    void actWindowTopmostExecute();
    void TrayIconDblClick();
    void pumTrayPopup();
    void mnuHelpAboutClick();
    // File menu: the log file in the user's editor, the scripts folder in the file manager.
    void mnuFileOpenLogClick();
    void mnuFileOpenScriptsClick();
    // The selected script in the user's editor.
    void actFileEditExecute();
    // "Start with Windows" turned over from what the registry holds.
    void mnuAutostartClick();
    // A double click on a log line that names a script's line: that script, its code, the caret there.
    void lbxLogDblClick(int line);
    void VespLog(ScriptRef script, const std::wstring& text, unsigned char level, int indent);
    void ScriptHostPropertyChanged(const std::wstring& name);

    // The form's own work.
    void FillScriptList();
    void FillStatusList();
    // Brings the log and the status list up to what the engine reported, all at once.
    void CatchUp();
    // One slice of catching up (see TCatchUpPacer), from the message loop so that no tick's reply is
    // held up by drawing; what is left follows in another once the messages waiting have gone.
    void CatchUpSlice();
    // Catches up when the reports waiting are due (from the catch-up timer).
    void CatchUpIfDue();
    // Runs an action as its menu item, toolbar button or shortcut does (check actions toggle first).
    void Execute(UINT command);
    // An Edit action on a text control (Execute gives it the focused control); nothing for another.
    void EditCommand(UINT id, HWND target);

    // What tests and the handlers look at.
    TEngineLink& Engine() const { return *engine_; }
    HWND lsvScripts() const { return scriptList_ ? scriptList_->hwnd() : nullptr; }
    HWND vleInformation() const { return information_->hwnd(); }
    HWND pgcScript() const { return pages_->hwnd(); }
    HWND mmoConsole() const { return output_->mmoConsole(); }
    HWND mmoCode() const { return output_->mmoCode(); }
    HWND lsvStatus() const { return statusPane_->hwnd(); }
    HWND lbxLog() const { return logPane_->hwnd(); }
    HWND tbrMain() const { return tbrMain_; }
    HMENU pumTray() const { return pumTray_.get(); }
    HMENU mnuMain() const { return mnuMain_; }
    const base::TrayIcon* TrayIcon() const { return trayIcon_.get(); }
    const std::wstring& TrayTip() const noexcept { return trayTip_; }
    bool Paused() const noexcept { return paused_; }
    bool Topmost() const noexcept { return topmost_; }
    bool GroupView() const noexcept { return scriptList_->GroupView(); }
    // The script an item of lsvScripts carries, or null (a group's header item).
    ScriptRef ScriptOfItem(int item) const;
    // The pages whose tabs are shown, in tab order, and the active one.
    std::vector<TPage> VisiblePages() const;
    TPage ActivePage() const;
    void SelectPage(TPage page);
    std::wstring PauseResumeCaption() const { return pauseCaption_; }
    std::wstring PauseResumeHint() const { return pauseHint_; }
    int PauseResumeImage() const noexcept { return paused_ ? image::kResume : image::kPause; }
    std::wstring HideShowCaption() const { return hideShowCaption_; }
    int HideShowImage() const noexcept { return hideShowImage_; }
    std::wstring ScriptsFolder() const { return scriptsFolder_; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;

private:
    // The panes the engine's listeners fill: the script list, the status list, the log.
    void CreateEnginePanes();
    void CreateControls();
    // The engine starts before the other controls are made; until then only its panes exist.
    bool ControlsMade() const noexcept { return information_ != nullptr; }
    void CreateMenus();
    void CreateToolbar();
    void ApplyDpi(UINT dpi);
    void LoadImages();
    void Relayout();
    void ShowTrayIcon();
    // Makes the engine with the form as its listener and sets it active: the scripts load.
    void StartEngine();
    void ReleaseEngine() noexcept;
    // Empties the script list, runs load, lists the scripts again.
    void ReloadScriptList(const std::function<void()>& load);
    void UpdatePauseResumeControls();
    LRESULT OnNotify(NMHDR* header);
    void OnScriptsItemChanged(const NMLISTVIEW& change);
    void OnCommand(UINT id, UINT code, HWND control);
    void UpdateEditCommands();
    // The commands on the selected script: Edit is there while a script is selected.
    void UpdateScriptCommands();
    // The checks of "Start with Windows" as the registry holds it now.
    void UpdateAutostartChecks();
    void ShowOpenDialog();
    void PopupTrayMenu();
    int ImageOfCommand(UINT id) const;
    void MeasureMenuItem(MEASUREITEMSTRUCT* item);
    void DrawMenuItem(const DRAWITEMSTRUCT* item);
    void ScheduleCatchUp();
    void PostCatchUp();
    void BeginSplit(int which);
    void DragSplit(int which, int delta);

    TOptions options_;
    std::unique_ptr<TEngineLink> engine_;
    std::wstring scriptsFolder_;
    UINT dpi_ = 96;

    HWND tbrMain_ = nullptr;
    std::unique_ptr<TScriptListPane> scriptList_;
    std::unique_ptr<TScriptPages> pages_;
    std::unique_ptr<TInformationPane> information_;
    std::unique_ptr<TOutputPane> output_;
    HWND grbStatus_ = nullptr;
    std::unique_ptr<TStatusPane> statusPane_;
    std::unique_ptr<TLogPane> logPane_;
    HWND lastFocus_ = nullptr;  // the control to give the focus back to
    std::unique_ptr<TSplitter> splScriptContent_, splScriptStatus_, splStatusLog_;
    HMENU mnuMain_ = nullptr;  // owned by the window
    base::PopupMenu pumTray_;
    base::UniqueAccel accelerators_;         // with the edit keys, while a text control has the focus
    base::UniqueAccel generalAccelerators_;  // without them
    std::unique_ptr<base::ImageList> imlMain_;
    int aboutImage_ = image::kNone;
    base::UniqueGdi font_, codeFont_, boldFont_;
    base::UniqueHicon icon_, smallIcon_;
    std::unique_ptr<base::TrayIcon> trayIcon_;
    std::unique_ptr<base::TrayNotices> notices_;  // balloons on trayIcon_
    std::wstring trayTip_ = kApplicationTitle;

    TPaneSizes panes_{};
    TPaneSizes dragStart_{};
    TCatchUpPacer pacer_;
    base::UniqueTimer catchUpTimer_;  // runs while reports wait
    bool catchUpPosted_ = false;      // a slice of the catch-up is posted
    bool paused_ = false;
    bool topmost_ = true;
    bool shown_ = false;
    std::wstring pauseCaption_ = L"&Pause";
    std::wstring pauseHint_ = L"Temporarily stop reading vesp.dat";
    std::wstring hideShowCaption_ = L"&Hide";
    int hideShowImage_ = image::kHide;
    // Closing waits for a tick or a box under way: they stand on the window and its engine.
    base::DeferredEnd end_{[this] { Destroy(); }};
    // The switches of a second start, outside any handler.
    base::DeferredCommands commands_{{
        .Show = [this] { ShowFromSecondInstance(); },
        .Hide = [this] { if (::IsWindowVisible(hwnd())) actHideShowExecute(); },
        .Pause = [this] { PauseFromSecondStart(true); },
        .Resume = [this] { PauseFromSecondStart(false); },
        .Reload = [this] { actFileRefreshExecute(); },
        .Exit = [this] { end_.Request(); },
    }};
};

// The switches Corvel takes: "/hide" only as written, the others in any letter case.
inline constexpr base::ControlSwitch kSwitches[] = {
    {L"hide", base::ControlCommand::Hide, true},
    {L"show", base::ControlCommand::Show},
    {L"pause", base::ControlCommand::Pause},
    {L"resume", base::ControlCommand::Resume},
    {L"reload", base::ControlCommand::Reload},
    {L"exit", base::ControlCommand::Exit},
};

// The folder of the program file with a trailing delimiter, followed by "Scripts\".
std::wstring ScriptsFolderOf(const std::wstring& programFolder);

// "/hide" as the first argument (exactly, case-sensitive) starts with only the icon shown.
bool StartsHidden(const std::vector<std::wstring>& arguments);

}  // namespace corvel
