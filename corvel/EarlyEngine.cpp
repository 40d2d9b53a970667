#include "corvel/EarlyEngine.h"

namespace corvel {

TEarlyEngine::TEarlyEngine(std::unique_ptr<TEngineLink> engine) : engine_(std::move(engine)) {
    engine_->OnLog = [this](ScriptRef script, const std::wstring& text, unsigned char level, int indent) {
        if (handedOver_ && OnLog) OnLog(script, text, level, indent);
        else if (!handedOver_) kept_.push_back({script, text, level, indent});
    };
    engine_->OnPropertyChanged = [this](const std::wstring& name) {
        // Before the window listens there is no list to refresh: it reads the status when it fills it.
        if (OnPropertyChanged) OnPropertyChanged(name);
    };
    engine_->OnReload = [this](const std::function<void()>& reload) {
        if (OnReload) OnReload(reload);
        else reload();
    };
    engine_->SetActive(true);
}

void TEarlyEngine::SetActive(bool value) {
    if (!handedOver_) {
        handedOver_ = true;
        std::vector<TLine> kept = std::move(kept_);
        kept_.clear();
        if (OnLog)
            for (const TLine& line : kept) OnLog(line.Script, line.Text, line.Level, line.Indent);
        if (value) return;  // made active already
    }
    engine_->SetActive(value);
}

}  // namespace corvel
