// The live reload of a script host: the scripts folder is watched, and a burst of changes to its
// files reloads what it touched (once no script call runs: the manager's rule). Which reload a change asks for is a plain
// function apart, for tests.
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

// Whether folder is there, as a folder.
bool FolderExists(const std::wstring& folder);
// What the log says of a scripts folder that is not there.
std::wstring MissingFolderText(const std::wstring& folder);

// What the manager holds of a file name.
TListedFile ListedFile(const TScriptManager& manager, const std::wstring& name);

class TLiveReload {
public:
    // The folder may be missing: its scripts load when it is made. Raises WinError when the system
    // gives no watch at all. The reloads go through the manager, which holds them while a script call
    // runs and wraps them in its OnReload.
    explicit TLiveReload(TScriptManager& Manager);
    // A fresh listing to compare later changes with (after a reload the user asked for).
    void Relist();

private:
    void Changed();
    void Run(const TReloadPlan& plan);

    TScriptManager& FManager;
    base::FolderListing FListing;
    bool FPresent;  // whether the folder was there at the last change
    base::FolderWatcher FWatcher;
};

}  // namespace scripting
