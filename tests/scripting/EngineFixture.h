// A scripts folder, a fake status component and the engine over both, with its log captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeVesp.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "scripting/U_ScriptHost.h"

namespace scripting_tests {

struct LogLine {
    scripting::TLogEmitter* Sender;
    std::wstring Text;
    int Level;
    int Indent;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    void WriteScript(const std::wstring& name, const std::string& utf8);
    // Creates the host over the fake status component and loads the folder.
    scripting::TScriptHost& Load();
    // A new status (next sequence number) handled at once by one poll.
    void Publish(LONG command, LONG commandChar = 0, const std::wstring& assist = {});
    // A command line as the host sends it: command 'Y', assist "s" + line; returns the reply written.
    std::wstring Command(const std::wstring& line);
    scripting::TScript& Script(const std::wstring& name);
    std::wstring Output(const std::wstring& name) { return Script(name).Public->Output; }
    bool Logged(const std::wstring& text) const;
    bool LoggedStarting(const std::wstring& prefix) const;

    base::ComInit com_{COINIT_APARTMENTTHREADED};
    testing_support::TempFolder temp_{false};
    std::filesystem::path scripts_;
    FakeVesp vesp_;
    std::unique_ptr<scripting::TScriptHost> host_;
    std::vector<LogLine> log_;
    // What the manager's OnLoadFailed was given: the script's name and the notice.
    std::vector<std::pair<std::wstring, std::wstring>> loadFailures_;
};

}  // namespace scripting_tests
