#include "U_ScriptManager.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "L_ScriptingUtils.h"
#include "U_Globals.h"
#include "base/Handles.h"
#include "base/Text.h"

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

void TScriptManager::LoadAll() {
    Clear();
    std::wstring folder = Folder;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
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
        if (fresh->CompileFailed) {
            Log(L"The file does not compile: " + name + L" keeps running as it was.", 3, 1);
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
    if (On && !Script.Loaded) {
        Log(L"Loading " + FileNameOnly(Script.FileName) + L"...", 3, 0);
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

base::Dispatch TScriptManager::CreateEngine(const std::wstring& Language, bool PerScript) {
    const std::wstring key = Lower(Language);
    if (!PerScript) {
        if (auto found = Engines.find(key); found != Engines.end()) return found->second;
    }
    base::Dispatch control = base::CreateObject(kScriptControlProgID);
    control.Put(L"Language", Variant::FromString(Language));
    // The host's own guard ends a call that never returns; the control's dialog would only come too.
    try {
        control.Put(L"Timeout", Variant::FromInt(-1));
    } catch (const base::AutomationError&) {
        // A control without the property has no dialog either.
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
