// An engine started before the window that shows it is built.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "corvel/EngineLink.h"

namespace corvel {

// Building the window costs a good deal under Wine; the engine's first tick comes a period after
// it is made active. Started first, the engine loads its scripts and its period runs while the
// window is made, so the scripts' first onUpdate comes as soon after the start as in a program
// without a window. What the engine logs meanwhile is kept and handed to the window's OnLog, in
// order, at the window's first SetActive (the window connects its listeners just before); a first
// SetActive(true) is the activation made already. Everything else goes straight to the engine.
class TEarlyEngine final : public TEngineLink {
public:
    // Takes the engine, connects to it and makes it active; raises what activation raises.
    explicit TEarlyEngine(std::unique_ptr<TEngineLink> engine);

    void SetActive(bool value) override;
    std::wstring ScriptsFolder() const override { return engine_->ScriptsFolder(); }
    void LoadAll() override { engine_->LoadAll(); }
    std::vector<ScriptRef> Items() const override { return engine_->Items(); }
    TScriptInfo Describe(ScriptRef script) const override { return engine_->Describe(script); }
    void SetEnabled(ScriptRef script, bool enabled) override { engine_->SetEnabled(script, enabled); }
    std::wstring GetScriptLanguage(const std::wstring& fileName) const override {
        return engine_->GetScriptLanguage(fileName);
    }
    TStatusFields ReadStatus() const override { return engine_->ReadStatus(); }

private:
    struct TLine {
        ScriptRef Script;
        std::wstring Text;
        unsigned char Level;
        int Indent;
    };

    std::unique_ptr<TEngineLink> engine_;
    std::vector<TLine> kept_;    // logged before the window listened
    bool handedOver_ = false;    // the window's first activation came
};

}  // namespace corvel
