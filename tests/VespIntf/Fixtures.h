// Shared pieces of the status-access tests: the test process plays a host by owning a window of
// the host's console class, and every test leaves the unit's registries empty.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/support/FakeConsole.h"
#include "tests/support/StatusRecord.h"
#include "base/Handles.h"
#include "base/Module.h"
#include "status/VespIntf.h"

namespace vesp_test {

// Empties the registries and their handlers after each test.
class RegistryFixture : public ::testing::Test {
protected:
    void TearDown() override {
        vesp::ClearRegistries();
        vesp::Sentinels().OnChange = nullptr;
        vesp::Sentinels().OnKeyPress = nullptr;
        vesp::Sentinels().OnError = nullptr;
        vesp::Sentinels().Interval = 50;
        vesp::Executables().OnChange = nullptr;
    }

    static size_t InstanceCount() {
        size_t count = 0;
        for (const auto& executable : vesp::Executables()) count += executable->Instances.size();
        return count;
    }
};

}  // namespace vesp_test
