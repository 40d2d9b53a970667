#include "tests/support/GuardChecks.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/StuckScript.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

std::vector<DWORD> ExpectEndedByTheGuard(DWORD exitCode, DWORD first, const GuardedEnd& end) {
    EXPECT_EQ(exitCode, base::kStuckExitCode) << "not the guard's own end";
    std::filesystem::path log = end.program, ini = end.program;
    log.replace_extension(L".log");
    ini.replace_extension(L".ini");
    const std::string within = " did not return within " + std::to_string(end.seconds) + " s";
    const std::string line = end.script.empty()
                                 ? "Built-in command \"" + end.handler + "\" stopped responding: it" + within + "."
                                 : "Script " + end.script + " stopped responding: its " + end.handler + within;
    const std::string logText = ReadFileBytes(log);
    EXPECT_NE(logText.find(line), std::string::npos) << logText;
    const std::string settings = ReadFileBytes(ini);
    if (end.script.empty()) EXPECT_EQ(settings.find("[Scripts]"), std::string::npos) << "a switch was written";
    else EXPECT_NE(settings.find(end.script + "=0"), std::string::npos) << settings;

    std::vector<DWORD> copies;
    const bool started = WaitUntil([&] { return !(copies = ProcessesOfProgram(end.program)).empty(); },
                                   std::chrono::seconds(30));
    EXPECT_TRUE(started) << "no new copy started";
    if (started) EXPECT_NE(copies.front(), first) << "the stuck copy still runs";
    return copies;
}

}  // namespace testing_support
