#include "corvel/ScriptHostLink.h"

#include "scripting/L_ScriptingUtils.h"
#include "scripting/U_Script.h"
#include "scripting/U_ScriptHost.h"

namespace corvel {
namespace {

using scripting::TScript;

class TScriptHostLink : public TEngineLink {
public:
    TScriptHostLink(const std::wstring& scriptsFolder, base::Dispatch statusComponent,
                    std::shared_ptr<const base::HostSettings> settings, std::shared_ptr<base::LogFile> logFile)
        : host_(std::make_unique<scripting::TScriptHost>(scriptsFolder, std::move(statusComponent))),
          logFile_(std::move(logFile)) {
        host_->Manager().Settings = std::move(settings);
        host_->OnLog = [this](scripting::TLogEmitter* sender, const std::wstring& text, uint8_t level, int32_t indent) {
            if (logFile_) logFile_->WriteMessage(text, indent);
            if (OnLog) OnLog(Listed(dynamic_cast<TScript*>(sender)), text, level, indent);
        };
        host_->OnPropertyChanged = [this](scripting::TScriptHost*, const std::wstring& name,
                                          const std::vector<base::Variant>&) {
            if (OnPropertyChanged) OnPropertyChanged(name);
        };
        host_->Manager().OnLoadFailed = [this](const std::wstring&, const std::wstring& notice) {
            if (OnLoadFailed) OnLoadFailed(notice);
        };
        host_->OnReload = [this](const std::function<void()>& reload) {
            if (OnReload) OnReload(reload);
            else reload();
        };
        if (logFile_) host_->OnGuardLog = [logFile = logFile_](const std::wstring& line) { logFile->Write(line); };
    }

    void SetActive(bool value) override { host_->SetActive(value); }
    std::wstring ScriptsFolder() const override { return host_->Manager().Folder; }
    void LoadAll() override { host_->Manager().LoadAll(); }

    std::vector<ScriptRef> Items() const override {
        std::vector<ScriptRef> items;
        const auto& manager = host_->Manager();
        for (int i = 0; i < manager.Count(); ++i) items.push_back(&manager.Items(i));
        return items;
    }

    TScriptInfo Describe(ScriptRef ref) const override {
        const TScript& script = Script(ref);
        TScriptInfo info;
        info.Name = script.Name;
        info.FileName = script.FileName;
        info.Language = script.Language();
        info.Code = script.Code;
        info.Output = script.Public ? script.Public->Output : std::wstring();
        info.Enabled = script.Enabled;
        info.IsLibrary = script.IsLibrary();
        info.HandlesEveryKey = script.HandlesKey(0, false);
        info.HasUpdate = script.HasUpdate();
        info.Commands = script.Commands;
        for (const auto& key : script.Keys) info.Keys.push_back(key.Text);
        info.Procedures = script.Procedures;
        return info;
    }

    std::wstring NameOf(ScriptRef ref) const override { return Script(ref).Name; }

    void SetEnabled(ScriptRef ref, bool enabled) override { host_->Manager().SwitchScript(Script(ref), enabled); }

    std::wstring GetScriptLanguage(const std::wstring& fileName) const override {
        return scripting::GetScriptLanguage(fileName);
    }

    TStatusFields ReadStatus() const override {
        const base::Dispatch& status = host_->Poller().StatusObject();
        TStatusFields fields;
        fields.QuandHWND = status.Get(L"QuandHWND").ToInt();
        fields.SequenceNumber = status.Get(L"SequenceNumber").ToInt();
        fields.QuandCommand = status.Get(L"QuandCommand").ToInt();
        fields.QuandCommandChar = status.Get(L"QuandCommandChar").ToInt();
        fields.QuandScreenStatus = status.Get(L"QuandScreenStatus").ToInt();
        fields.QuandPage = status.Get(L"QuandPage").ToInt();
        fields.QuandStatsScreen = status.Get(L"QuandStatsScreen").ToInt();
        fields.NewFilename = status.Get(L"NewFilename").ToString();
        fields.OtherFilename = status.Get(L"OtherFilename").ToString();
        fields.AssistCommand = status.Get(L"AssistCommand").ToString();
        return fields;
    }

private:
    // A new version of a changed script reports its compile error before it is listed, and is dropped
    // when it does not load: the window hears of the version it lists, which keeps running.
    const TScript* Listed(const TScript* script) const {
        const TScript* replaced = host_->Manager().Replacing;
        return script && replaced && script != replaced && script->FileName == replaced->FileName ? replaced : script;
    }

    // The item data of the script list: a script of the manager's current load.
    static TScript& Script(ScriptRef ref) { return *const_cast<TScript*>(static_cast<const TScript*>(ref)); }

    std::unique_ptr<scripting::TScriptHost> host_;
    std::shared_ptr<base::LogFile> logFile_;
};

}  // namespace

std::unique_ptr<TEngineLink> CreateScriptHostLink(const std::wstring& scriptsFolder, base::Dispatch statusComponent,
                                                  std::shared_ptr<const base::HostSettings> settings,
                                                  std::shared_ptr<base::LogFile> logFile) {
    return std::make_unique<TScriptHostLink>(scriptsFolder, std::move(statusComponent), std::move(settings),
                                             std::move(logFile));
}

}  // namespace corvel
