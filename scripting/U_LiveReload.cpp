#include "U_LiveReload.h"

#include "L_ScriptingUtils.h"
#include "U_ScriptManager.h"
#include "base/Automation.h"
#include "base/Text.h"

namespace scripting {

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

void ReloadForChanges(TScriptManager& manager, const base::FolderChanges& changes) {
    const TReloadPlan plan = PlanReload(changes, [&](const std::wstring& name) { return ListedFile(manager, name); });
    if (plan.empty()) return;
    try {
        manager.Log(L"Scripts folder changed.", 3, 0);
        if (plan.All) manager.LoadAll();
        else
            for (const std::wstring& name : plan.Scripts) manager.ReloadScript(name);
    } catch (const std::exception& e) {
        manager.Log(base::ErrorClassName(e) + L": " + base::ErrorMessage(e), 3, 0);
    }
}

}  // namespace scripting
