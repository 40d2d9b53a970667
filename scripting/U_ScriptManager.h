// Finds the script files of the scripts folder, loads them in name order, sorts them into libraries
// and scripts, and creates the script controls they and the built-in commands run in.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "U_LogEmitter.h"
#include "U_Script.h"
#include "base/Automation.h"
#include "base/CallWatchdog.h"
#include "base/DeferredEnd.h"
#include "base/HostSettings.h"

namespace scripting {

inline constexpr wchar_t kScriptControlProgID[] = L"MSScriptControl.ScriptControl";

class TScriptManager : public TLogEmitter {
public:
    using TScriptList = std::vector<std::pair<std::wstring, std::unique_ptr<TScript>>>;

    explicit TScriptManager(std::wstring Folder);
    ~TScriptManager() override;

    // What frees or replaces scripts (LoadAll, ReloadScript, and SwitchScript when it loads) runs at
    // once while the engine stands on no script; asked for while it does (a script's box lets the
    // user's Refresh in, a handler is between two calls, a script's global code is loading), it
    // waits until that work has returned and with it the outermost handler on the thread. A waiting
    // LoadAll or ReloadScript reports its failure to the log; one run at once raises it.

    // Scripts switched off in the settings file are listed, not loaded: none of their code runs.
    void LoadAll();
    // Loads the script file Name (as listed) into a control of its own; when it compiles it takes the
    // old one's place and switch, else the old one stays and the log shows the error. False when
    // Name is no loaded script (nothing done).
    bool ReloadScript(const std::wstring& Name);
    // Wraps every LoadAll and ReloadScript as it runs: a front end that lists the scripts lets go of
    // them before reload() and lists them again after it. Unset: the reload runs alone.
    std::function<void(const std::function<void()>& reload)> OnReload;
    void Clear();
    // Libraries first, then scripts, each in loading order.
    int Count() const { return static_cast<int>(Libraries.size() + Scripts.size()); }
    // Raises std::out_of_range for an index outside 0 .. Count() - 1.
    TScript& Items(int Index) const;
    TScript* FindCommand(const std::wstring& Word) const;
    // PerScript: a new control holding the code of the libraries loaded so far. Otherwise the shared
    // control of the language for built-in commands, made on first use.
    base::Dispatch CreateEngine(const std::wstring& Language, bool PerScript);
    // Sets every script's Enabled from Settings ([Scripts], by file name); libraries stay on. LoadAll
    // runs it after loading; a reload of single scripts runs it after each load too.
    void ApplySwitches();
    // The user (or the guard) switches a script: Enabled, and the settings file when the state changed.
    void SwitchScript(TScript& Script, bool On);

    // The script error a failed call left in Control, with a text where the engine gave none: an
    // error that a library's code raised (a JScript library's `throw new SyntaxError(...)`) reaches
    // the calling script's control as a bare number, while the library's own control keeps its text;
    // else the system's text for the number.
    TScriptError ReadCallError(const base::Dispatch& Control) const;

    // Marks engine work that stands on the scripts (a load, a status update, a script call) for as
    // long as it lives: what would free scripts meanwhile waits (above). It is a handler scope too, so
    // what waits runs once the outermost handler on the thread has returned, where nothing of the
    // engine is on the stack.
    class TBusy {
    public:
        explicit TBusy(TScriptManager& Manager) : FManager(Manager) { ++FManager.BusyDepth; }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;
        ~TBusy() { --FManager.BusyDepth; }

    private:
        const base::HandlerScope FHandler;  // made first, so it ends after the depth is down again
        TScriptManager& FManager;
    };
    bool Busy() const noexcept { return BusyDepth > 0; }

    // Marks one script call (a handler, a command, global code at load) for the guard and as busy.
    class TCall {
    public:
        TCall(TScriptManager& Manager, base::GuardedCall Call) : FBusy(Manager), FScope(Manager.Watchdog, std::move(Call)) {}
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

    private:
        TBusy FBusy;
        base::CallWatchdog::Scope FScope;
    };

    const std::wstring Folder;
    TScriptList Scripts;
    TScriptList Libraries;
    std::map<std::wstring, base::Dispatch> Engines;
    // The host's settings file; null: every script is on and nothing is written.
    std::shared_ptr<const base::HostSettings> Settings;
    // Called with the script's name and a notice for the user when a script's file does not compile
    // or its global code fails, at the first load and at every reload.
    std::function<void(const std::wstring& Script, const std::wstring& Notice)> OnLoadFailed;
    // The host's guard; null: calls are not watched.
    base::CallWatchdog* Watchdog = nullptr;
    int BusyDepth = 0;
    // The script ReloadScript is replacing: its command words are free for the new version.
    const TScript* Replacing = nullptr;

private:
    // A change that waits until the engine stands on no script; scripts are named, not referred to,
    // as an earlier change may have freed them.
    struct TWaitingChange {
        enum class TKind { All, One, Switch } Kind;
        std::wstring Name;
        bool On = false;
    };
    // Holds the change until the engine stands on no script; only while Busy.
    void Wait(TWaitingChange Change);
    void RunWaiting() noexcept;
    void DoLoadAll();
    bool DoReloadScript(const std::wstring& Name);
    void DoSwitchScript(TScript& Script, bool On);
    // Through OnReload, as busy.
    void Wrapped(const std::function<void()>& Reload);

    std::vector<TWaitingChange> FWaiting;
    base::DeferredEnd FWaitingRun{[this] { RunWaiting(); }};
};

}  // namespace scripting
