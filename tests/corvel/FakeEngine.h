// A stand-in for the script engine behind the window's link: scripts as plain records, a status
// the test sets, and the calls the window made.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvel/EngineLink.h"

namespace corvel_tests {

class TFakeEngine : public corvel::TEngineLink {
public:
    explicit TFakeEngine(std::wstring folder) : folder_(std::move(folder)) {}

    // What LoadAll loads: libraries first, then the others, as the manager orders them.
    std::vector<corvel::TScriptInfo> OnDisk;
    corvel::TStatusFields Status;
    bool Active = false;
    int Loads = 0;
    // Runs at the end of each load, as the engine's reports of the scripts it loaded do.
    std::function<void()> AfterLoad;

    void SetActive(bool value) override {
        if (value && loaded_.empty()) LoadAll();
        Active = value;
    }
    std::wstring ScriptsFolder() const override { return folder_; }
    // Through OnReload, as the engine does; a load inside the wrapper is the wrapped one.
    void LoadAll() override {
        const auto load = [this] {
            ++Loads;
            loaded_.clear();
            for (const auto& script : OnDisk) loaded_.push_back(std::make_unique<corvel::TScriptInfo>(script));
            if (AfterLoad) AfterLoad();
        };
        if (!OnReload || reloading_) return load();
        reloading_ = true;
        OnReload(load);
        reloading_ = false;
    }
    std::vector<corvel::ScriptRef> Items() const override {
        std::vector<corvel::ScriptRef> items;
        for (const auto& script : loaded_) items.push_back(script.get());
        return items;
    }
    corvel::TScriptInfo Describe(corvel::ScriptRef script) const override { return *Loaded(script); }
    std::wstring NameOf(corvel::ScriptRef script) const override { return Loaded(script)->Name; }
    void SetEnabled(corvel::ScriptRef script, bool enabled) override { Loaded(script)->Enabled = enabled; }
    std::wstring GetScriptLanguage(const std::wstring& fileName) const override {
        const auto dot = fileName.find_last_of(L'.');
        const std::wstring ext = dot == std::wstring::npos ? L"" : fileName.substr(dot);
        if (_wcsicmp(ext.c_str(), L".js") == 0) return L"JScript";
        if (_wcsicmp(ext.c_str(), L".vbs") == 0) return L"VBScript";
        return L"";
    }
    corvel::TStatusFields ReadStatus() const override { return Status; }

    // The loaded script of that name (null when none), as the window's item data refers to it.
    corvel::TScriptInfo* Find(const std::wstring& name) const {
        for (const auto& script : loaded_)
            if (script->Name == name) return script.get();
        return nullptr;
    }

private:
    corvel::TScriptInfo* Loaded(corvel::ScriptRef script) const {
        return const_cast<corvel::TScriptInfo*>(static_cast<const corvel::TScriptInfo*>(script));
    }

    std::wstring folder_;
    std::vector<std::unique_ptr<corvel::TScriptInfo>> loaded_;
    bool reloading_ = false;
};

}  // namespace corvel_tests
