/*
 * Checks that a file watcher calls a named method on its target when the write time of a file
 * changes, and leaves it alone otherwise. The fixture writes a file with a chosen write time, adds
 * a watch, then either calls WatchTick itself with the timer id or lets a short timer run. The
 * calls land in a recording target whose list the tests compare. The comparison starts from the
 * state found when the watch is added, so the first version is written before Watch and the
 * changed one after it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/TestSupport.h"
#include "base/Handles.h"
#include "rubrant-classic/modFileWatcher.h"

namespace rubrant_classic {
namespace {

using testing_support::SetWriteTime;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

struct Call {
    std::wstring method;
    int callType;
    std::optional<bool> argument;
};

struct RecordingTarget : NamedMethodTarget {
    std::vector<Call> calls;
    bool fail = false;
    void CallByName(const std::wstring& method, int callType, const base::Variant* argument) override {
        calls.push_back({method, callType, argument ? std::optional<bool>(argument->ToBool()) : std::nullopt});
        // The call is recorded before the throw, so a failing call still counts in calls.
        if (fail) throw std::runtime_error("ReadSettings failed");
    }
};

constexpr std::uint64_t kDay = 864000000000ULL;
constexpr std::uint64_t kBase = 132000000000000000ULL;  // 2019
constexpr int kNeverFires = 0x7FFFFFF0;

class FileWatcherTest : public testing::Test {
protected:
    void WriteAt(const std::string& content, std::uint64_t ticks) {
        WriteFileBytes(file_, content);
        SetWriteTime(file_, ticks);
    }
    UINT_PTR Watch(int period, bool withArgument = true) {
        // This variant is gone once Watch returns, yet a later tick is expected to pass true, so
        // the watcher has to keep the value and not the pointer.
        const base::Variant argument = base::Variant::FromBool(true);
        watcher_.WatchFile(file_.wstring(), period, &target_, L"ReadSettings", kCallMethod,
                           withArgument ? &argument : nullptr);
        return watcher_.Watches().back().TimerId;
    }

    TempFolder temp_;
    std::filesystem::path file_ = temp_ / "Settings.ini";
    // Declared before watcher_, so the watcher that was given its address is destroyed first.
    RecordingTarget target_;
    FileWatcher watcher_;
};

TEST_F(FileWatcherTest, CallsOncePerChangeOfTheWriteTime) {
    WriteAt("a", kBase);
    const UINT_PTR id = Watch(kNeverFires);
    ASSERT_NE(id, 0u);
    watcher_.WatchTick(id);
    EXPECT_TRUE(target_.calls.empty());

    WriteAt("b", kBase + kDay);
    watcher_.WatchTick(id);
    watcher_.WatchTick(id);
    ASSERT_EQ(target_.calls.size(), 1u);
    EXPECT_EQ(target_.calls[0].method, L"ReadSettings");
    EXPECT_EQ(target_.calls[0].callType, kCallMethod);
    EXPECT_EQ(target_.calls[0].argument, true);

    // Only the write time counts: new content under an equal stamp is no change.
    WriteAt("rewritten with the same stamp", kBase + kDay);
    watcher_.WatchTick(id);
    EXPECT_EQ(target_.calls.size(), 1u);

    WriteAt("c", kBase + 2 * kDay);
    watcher_.WatchTick(id);
    EXPECT_EQ(target_.calls.size(), 2u);
    // An id that belongs to no watch is ignored.
    watcher_.WatchTick(id + 12345);
    EXPECT_EQ(target_.calls.size(), 2u);
}

TEST_F(FileWatcherTest, UnwatchIgnoresLetterCase) {
    WriteAt("a", kBase);
    const UINT_PTR id = Watch(kNeverFires, false);
    std::wstring upper = file_.wstring();
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    watcher_.UnwatchFile(upper);
    EXPECT_TRUE(watcher_.Watches().empty());
    WriteAt("b", kBase + kDay);
    watcher_.WatchTick(id);
    EXPECT_TRUE(target_.calls.empty());

    Watch(kNeverFires);
    Watch(kNeverFires);
    watcher_.UnwatchAll();
    EXPECT_TRUE(watcher_.Watches().empty());
}

// A missing file counts as unchanged at any period; it counts as changed once it appears.
TEST_F(FileWatcherTest, MissingFileIsUnchangedUntilItExists) {
    for (const int period : {1000, 5000}) {
        SCOPED_TRACE(period);
        // Both rounds share the fixture, so each starts without the file and with an empty call
        // list, and ends by removing its watch.
        std::filesystem::remove(file_);
        target_.calls.clear();
        const UINT_PTR id = Watch(period);
        watcher_.WatchTick(id);
        watcher_.WatchTick(id);
        EXPECT_TRUE(target_.calls.empty());
        WriteAt("now", kBase);
        watcher_.WatchTick(id);
        EXPECT_EQ(target_.calls.size(), 1u);
        std::filesystem::remove(file_);
        watcher_.WatchTick(id);
        watcher_.WatchTick(id);
        EXPECT_EQ(target_.calls.size(), 1u);
        watcher_.UnwatchFile(file_.wstring());
    }
}

TEST_F(FileWatcherTest, TimerTicksCallAndErrorsGoToTheHook) {
    WriteAt("a", kBase);
    std::vector<std::string> errors;
    watcher_.ErrorHook = [&](const std::exception& e) { errors.push_back(e.what()); };
    target_.fail = true;
    Watch(20);
    WriteAt("b", kBase + kDay);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0], "ReadSettings failed");
    // One change gives one call and one error: the throw reaches the hook, not the test.
    EXPECT_EQ(target_.calls.size(), 1u);
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace rubrant_classic
