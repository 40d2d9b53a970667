// The live reload of a script host: a burst of changes to the files of the scripts folder (the host's
// base::ScriptsWatch tells them) reloads what it touched, once no script call runs (the manager's rule).
// Which reload a change asks for is a plain function apart, for tests.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/FolderWatcher.h"

namespace scripting {

class TScriptManager;

// What the host knows of a file of the scripts folder.
enum class TListedFile { NotScript, Unlisted, Script, Library, NotLoaded };

struct TReloadPlan {
    bool All = false;                  // every script, as the user's reload does
    std::vector<std::wstring> Scripts;  // else these scripts, each on its own
    bool empty() const noexcept { return !All && Scripts.empty(); }
};

// A changed script reloads alone; a changed library (the scripts hold its code), a new or a removed
// script file reloads all; files of no script language and scripts only listed (switched off, not
// loaded) change nothing.
TReloadPlan PlanReload(const base::FolderChanges& changes, const std::function<TListedFile(const std::wstring&)>& kindOf);

// What the manager holds of a file name.
TListedFile ListedFile(const TScriptManager& manager, const std::wstring& name);

// Logs the change and runs the reload the plan of the changes asks for; a failure is logged.
void ReloadForChanges(TScriptManager& manager, const base::FolderChanges& changes);

}  // namespace scripting
