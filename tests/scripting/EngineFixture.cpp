#include "EngineFixture.h"

namespace scripting_tests {

EngineTest::EngineTest() : scripts_(temp_.MakeFolder(L"Scripts")) {}

EngineTest::~EngineTest() { host_.reset(); }

void EngineTest::WriteScript(const std::wstring& name, const std::string& utf8) {
    testing_support::WriteFileBytes(scripts_ / name, utf8);
}

scripting::TScriptHost& EngineTest::Load() {
    host_ = std::make_unique<scripting::TScriptHost>(scripts_.wstring(), vesp_.Publish());
    host_->OnLog = [this](scripting::TLogEmitter* sender, const std::wstring& text, uint8_t level, int32_t indent) {
        log_.push_back({sender, text, level, indent});
    };
    host_->Manager().OnLoadFailed = [this](const std::wstring& script, const std::wstring& notice) {
        loadFailures_.emplace_back(script, notice);
    };
    host_->Manager().LoadAll();
    return *host_;
}

void EngineTest::Publish(LONG command, LONG commandChar, const std::wstring& assist) {
    vesp_.NewStatus(command, commandChar, assist);
    host_->Poller().Poll();
}

std::wstring EngineTest::Command(const std::wstring& line) {
    const size_t before = vesp_.Replies.size();
    Publish('Y', 't', L"s" + line);
    if (vesp_.Replies.size() == before) return L"(none)";
    EXPECT_EQ(vesp_.Replies.size(), before + 1) << "one answer per status";
    return vesp_.Replies.back();
}

scripting::TScript& EngineTest::Script(const std::wstring& name) {
    for (int i = 0; i < host_->Manager().Count(); ++i)
        if (host_->Manager().Items(i).Name == name) return host_->Manager().Items(i);
    throw std::runtime_error("no script " + testing_support::Narrow(name));
}

bool EngineTest::Logged(const std::wstring& text) const {
    for (const LogLine& line : log_)
        if (line.Text == text) return true;
    return false;
}

bool EngineTest::LoggedStarting(const std::wstring& prefix) const {
    for (const LogLine& line : log_)
        if (line.Text.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace scripting_tests
