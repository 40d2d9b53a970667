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
#include "base/HostSettings.h"

namespace scripting {

inline constexpr wchar_t kScriptControlProgID[] = L"MSScriptControl.ScriptControl";

class TScriptManager : public TLogEmitter {
public:
    using TScriptList = std::vector<std::pair<std::wstring, std::unique_ptr<TScript>>>;

    explicit TScriptManager(std::wstring Folder);
    ~TScriptManager() override;

    // Scripts switched off in the settings file are listed, not loaded: none of their code runs.
    void LoadAll();
    // Loads the script file Name (as listed) into a control of its own; when it compiles it takes the
    // old one's place and switch, else the old one stays and the log shows the error. False when
    // Name is no loaded script (nothing done).
    bool ReloadScript(const std::wstring& Name);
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

    // Marks one script call (a handler, a command, global code at load) for the guard and for
    // whatever must wait until no call runs.
    class TCall {
    public:
        TCall(TScriptManager& Manager, std::wstring What)
            : FManager(Manager), FScope(Manager.Watchdog, std::move(What)) { ++FManager.CallDepth; }
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;
        ~TCall() { --FManager.CallDepth; }

    private:
        TScriptManager& FManager;
        base::CallWatchdog::Scope FScope;
    };
    bool InCall() const noexcept { return CallDepth > 0; }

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
    int CallDepth = 0;
    // The script ReloadScript is replacing: its command words are free for the new version.
    const TScript* Replacing = nullptr;
};

}  // namespace scripting
