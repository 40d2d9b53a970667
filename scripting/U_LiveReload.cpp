#include "U_LiveReload.h"

#include "L_ScriptingUtils.h"
#include "U_ScriptManager.h"
#include "base/Automation.h"
#include "base/Text.h"

namespace scripting {

bool FolderExists(const std::wstring& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring MissingFolderText(const std::wstring& folder) {
    return L"The scripts folder \"" + folder + L"\" does not exist; its scripts are loaded when it is made.";
}

TReloadPlan PlanReload(const base::FolderChanges& changes, const std::function<TListedFile(const std::wstring&)>& kindOf) {
    TReloadPlan plan;
    for (const std::wstring& name : changes.added)
        if (kindOf(name) != TListedFile::NotScript) plan.All = true;
    for (const std::wstring& name : changes.removed) {
        const TListedFile kind = kindOf(name);
        if (kind != TListedFile::NotScript && kind != TListedFile::Unlisted) plan.All = true;
    }
    for (const std::wstring& name : changes.changed) {
        switch (kindOf(name)) {
        case TListedFile::Script: plan.Scripts.push_back(name); break;
        case TListedFile::Library:
        case TListedFile::Unlisted: plan.All = true; break;
        default: break;
        }
    }
    if (plan.All) plan.Scripts.clear();
    return plan;
}

TListedFile ListedFile(const TScriptManager& manager, const std::wstring& name) {
    if (GetScriptLanguage(name).empty()) return TListedFile::NotScript;
    for (const auto& [listed, script] : manager.Libraries)
        if (base::EqualsNoCase(listed, name)) return TListedFile::Library;
    for (const auto& [listed, script] : manager.Scripts)
        if (base::EqualsNoCase(listed, name)) return script->Loaded ? TListedFile::Script : TListedFile::NotLoaded;
    return TListedFile::Unlisted;
}

TLiveReload::TLiveReload(TScriptManager& Manager)
    : FManager(Manager),
      FListing(base::ListFolder(Manager.Folder)),
      FPresent(FolderExists(Manager.Folder)),
      FWatcher(Manager.Folder, [this] { Changed(); }) {}

void TLiveReload::Relist() { FListing = base::ListFolder(FManager.Folder); }

void TLiveReload::Changed() {
    // A notification inside a script's box: the manager holds the reload until the call has returned.
    base::FolderListing listing = base::ListFolder(FManager.Folder);
    const base::FolderChanges changes = base::CompareListings(FListing, listing);
    FListing = std::move(listing);
    const bool present = FolderExists(FManager.Folder);
    if (FPresent && !present) FManager.Log(MissingFolderText(FManager.Folder), 3, 0);
    FPresent = present;
    const TReloadPlan plan =
        PlanReload(changes, [this](const std::wstring& name) { return ListedFile(FManager, name); });
    if (!plan.empty()) Run(plan);
}

void TLiveReload::Run(const TReloadPlan& plan) {
    try {
        FManager.Log(L"Scripts folder changed.", 3, 0);
        if (plan.All) FManager.LoadAll();
        else
            for (const std::wstring& name : plan.Scripts) FManager.ReloadScript(name);
    } catch (const std::exception& e) {
        FManager.Log(base::ErrorClassName(e) + L": " + base::ErrorMessage(e), 3, 0);
    }
}

}  // namespace scripting
