#include "U_ScriptManager.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "L_ScriptingUtils.h"
#include "U_Globals.h"
#include "base/Handles.h"
#include "base/Text.h"
#include "base/Paths.h"

namespace scripting {

using base::Variant;

namespace {

std::wstring Lower(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring WithoutExtension(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

void FreeInReverse(TScriptManager::TScriptList& list) {
    while (!list.empty()) list.pop_back();
}

}  // namespace

TScriptManager::TScriptManager(std::wstring Folder) : Folder(std::move(Folder)) {}

TScriptManager::~TScriptManager() { Clear(); }

void TScriptManager::Clear() {
    // Later scripts hold the code of earlier libraries: free them in the opposite order of loading.
    FreeInReverse(Scripts);
    FreeInReverse(Libraries);
    Engines.clear();
}

TScript& TScriptManager::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    const size_t i = static_cast<size_t>(Index);
    return i < Libraries.size() ? *Libraries[i].second : *Scripts[i - Libraries.size()].second;
}

TScript* TScriptManager::FindCommand(const std::wstring& Word) const {
    for (const auto& [name, script] : Scripts)
        if (script.get() != Replacing && script->HandlesCommand(Word)) return script.get();
    return nullptr;
}

void TScriptManager::Wait(TWaitingChange Change) {
    // One full load stands for the loads asked for before it.
    if (Change.Kind == TWaitingChange::TKind::All)
        std::erase_if(FWaiting, [](const TWaitingChange& c) { return c.Kind != TWaitingChange::TKind::Switch; });
    FWaiting.push_back(std::move(Change));
    // Busy holds a handler scope: this waits for the outermost one to return.
    FWaitingRun.Request();
}

void TScriptManager::RunWaiting() noexcept {
    // Taken whole: a change may let a script run, whose box lets further requests in.
    std::vector<TWaitingChange> waiting;
    waiting.swap(FWaiting);
    for (TWaitingChange& change : waiting) {
        try {
            switch (change.Kind) {
            case TWaitingChange::TKind::All: Wrapped([this] { DoLoadAll(); }); break;
            case TWaitingChange::TKind::One: Wrapped([&] { DoReloadScript(change.Name); }); break;
            case TWaitingChange::TKind::Switch:
                for (auto& [name, script] : Scripts)
                    if (base::EqualsNoCase(name, change.Name)) {
                        SwitchScript(*script, change.On);
                        break;
                    }
                break;
            }
        } catch (const std::exception& e) {
            try {
                Log(base::ErrorClassName(e) + L": " + base::ErrorMessage(e), 3, 0);
            } catch (...) {
            }
        } catch (...) {
        }
    }
}

void TScriptManager::Wrapped(const std::function<void()>& Reload) {
    const TBusy busy(*this);
    if (OnReload) OnReload(Reload);
    else Reload();
}

void TScriptManager::LoadAll() {
    if (Busy()) return Wait({TWaitingChange::TKind::All, {}});
    Wrapped([this] { DoLoadAll(); });
}

void TScriptManager::DoLoadAll() {
    Clear();
    const std::wstring folder = base::WithTrailingBackslash(Folder);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    base::UniqueFind find(FindFirstFileW((folder + L"*.*").c_str(), &found));
    if (find) {
        do {
            constexpr DWORD kSkipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
            if (found.dwFileAttributes & kSkipped) continue;
            if (!GetScriptLanguage(found.cFileName).empty()) names.emplace_back(found.cFileName);
        } while (FindNextFileW(find.get(), &found));
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    for (const std::wstring& name : names) {
        // A script that never returned from its global code was switched off by the guard: loading
        // it would hang the host again at every start.
        const bool on = !Settings || Settings->ScriptSwitchedOn(name);
        if (on) Log(L"Loading " + name + L"...", 3, 0);
        auto script = std::make_unique<TScript>(*this, folder + name, on);
        if (on) Log(L"OK", 3, 1);
        TScript& loaded = *script;
        (loaded.IsLibrary() ? Libraries : Scripts).emplace_back(name, std::move(script));
        loaded.Enabled = on;
    }
    ApplySwitches();
}

bool TScriptManager::ReloadScript(const std::wstring& Name) {
    if (Busy()) {
        const bool listed = std::any_of(Scripts.begin(), Scripts.end(), [&](const auto& entry) {
            return base::EqualsNoCase(entry.first, Name) && entry.second->Loaded;
        });
        if (listed) Wait({TWaitingChange::TKind::One, Name});
        return listed;
    }
    bool done = false;
    Wrapped([&] { done = DoReloadScript(Name); });
    return done;
}

bool TScriptManager::DoReloadScript(const std::wstring& Name) {
    for (auto& [name, script] : Scripts) {
        if (!base::EqualsNoCase(name, Name) || !script->Loaded) continue;
        Log(L"Reloading " + name + L"...", 3, 0);
        // The new version registers the old one's command words again.
        Replacing = script.get();
        std::unique_ptr<TScript> fresh;
        try {
            fresh = std::make_unique<TScript>(*this, script->FileName);
        } catch (...) {
            Replacing = nullptr;
            throw;
        }
        Replacing = nullptr;
        if (fresh->GlobalCodeFailed) {
            Log(L"The new version does not load: " + name + L" keeps running as it was.", 3, 1);
            return true;
        }
        fresh->Enabled = script->Enabled;
        // The old control goes after the new one took its place: nothing can reach it half freed.
        std::swap(script, fresh);
        Log(L"OK", 3, 1);
        return true;
    }
    return false;
}

void TScriptManager::ApplySwitches() {
    for (auto& [name, script] : Scripts)
        script->Enabled = script->Loaded && (!Settings || Settings->ScriptSwitchedOn(name));
}

void TScriptManager::SwitchScript(TScript& Script, bool On) {
    if (Script.IsLibrary()) return;  // libraries cannot be switched off
    if (On && !Script.Loaded && Busy()) {
        for (const auto& [name, script] : Scripts)
            if (script.get() == &Script) return Wait({TWaitingChange::TKind::Switch, name, On});
        return;
    }
    DoSwitchScript(Script, On);
}

void TScriptManager::DoSwitchScript(TScript& Script, bool On) {
    const TBusy busy(*this);
    if (On && !Script.Loaded) {
        Log(L"Loading " + base::FileNamePart(Script.FileName) + L"...", 3, 0);
        Script.Reload();
        Log(L"OK", 3, 1);
    }
    const bool changed = Script.Enabled != On;
    Script.Enabled = On;
    if (!changed || !Settings) return;
    for (const auto& [name, script] : Scripts) {
        if (script.get() != &Script) continue;
        try {
            Settings->SetScriptSwitch(name, On);
        } catch (...) {
            // Not stored: the script stays as the file has it, and the list shows that.
            Script.Enabled = !On;
            throw;
        }
        return;
    }
}

TScriptError TScriptManager::ReadCallError(const base::Dispatch& Control) const {
    TScriptError error = ReadScriptError(Control);
    if (error.Number == 0 || !error.Description.empty()) return error;
    for (const auto& [name, library] : Libraries) {
        if (!library->Engine || library->Engine.get() == Control.get()) continue;
        TScriptError inner = ReadScriptError(library->Engine);
        // The same number: the library's error is the one that crossed; taken once.
        if (inner.Number != error.Number || inner.Description.empty()) continue;
        error.Description = std::move(inner.Description);
        if (error.Source.empty()) error.Source = std::move(inner.Source);
        ClearScriptError(library->Engine);
        return error;
    }
    error.Description = base::SystemMessage(static_cast<DWORD>(error.Number));
    return error;
}

base::Dispatch TScriptManager::CreateEngine(const std::wstring& Language, bool PerScript) {
    const std::wstring key = Lower(Language);
    if (!PerScript) {
        if (auto found = Engines.find(key); found != Engines.end()) return found->second;
    }
    base::Dispatch control = base::CreateObject(kScriptControlProgID);
    control.Put(L"Language", Variant::FromString(Language));
    // The control's own defaults stay, but for one: while the host's guard is on, the guard ends a
    // call that never returns, and the control's prompt to stop a long script would only come too.
    if (Watchdog && Watchdog->Limit().count() > 0) {
        try {
            control.Put(L"Timeout", Variant::FromInt(-1));
        } catch (const base::AutomationError&) {
            // A control without the property has no prompt either.
        }
    }
    if (!PerScript) {
        const base::ComPtr<IDispatch> environment = PublishEnvironment(std::make_unique<TScriptEnvironment>(nullptr));
        control.Call(L"AddObject", {Variant::FromString(L"ScriptEnvironment"), Variant::FromDispatch(environment.get()),
                                    Variant::FromBool(true)});
        // The control refuses a name added twice, so "vesp" is added once here: the status object
        // lives as long as the process. File and OtherFile are the environment's global members,
        // read anew at each use: the current items, or null/Nothing where the item does not exist.
        if (StatusObject)
            control.Call(L"AddObject", {Variant::FromString(L"vesp"), Variant::FromDispatch(StatusObject.get()),
                                        Variant::FromBool(false)});
        Engines.emplace(key, control);
        return control;
    }
    for (const auto& [name, library] : Libraries) {
        const std::wstring libraryLanguage = library->Language();
        control.Call(L"AddObject", {Variant::FromString(WithoutExtension(name) + L"_" + libraryLanguage),
                                    Variant::FromDispatch(library->Engine.GetObject(L"CodeObject").get()),
                                    Variant::FromBool(true)});
    }
    return control;
}

}  // namespace scripting
