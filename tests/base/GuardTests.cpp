// The guard against calls that never return, the folder watcher and the restart hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "base/CallWatchdog.h"
#include "base/FolderWatcher.h"
#include "base/Handles.h"
#include "base/Module.h"
#include "base/Text.h"
#include "base/StartAgain.h"
#include "base/StuckScript.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;
using testing_support::Clock;
using testing_support::PumpFor;
using testing_support::WaitUntil;

namespace {

struct Fired {
    std::mutex mutex;
    std::vector<base::GuardedCall> calls;
    // The watchdog's handler: it runs on the watchdog's thread.
    base::CallWatchdog::StuckHandler Recorder() {
        return [this](const base::GuardedCall& stuck) {
            std::lock_guard lock(mutex);
            calls.push_back(stuck);
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// A call that holds the thread without handling any message, like an endless script loop.
void Busy(std::chrono::milliseconds duration, const std::function<bool()>& until = {}) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end && !(until && until())) {
    }
}

}  // namespace

TEST(CallWatchdog, ABusyCallIsReportedOnceWithItsDescription) {
    Fired fired;
    base::CallWatchdog watchdog(300ms, fired.Recorder(), 50ms);
    {
        base::CallWatchdog::Scope call(&watchdog, base::ScriptHandlerCall(L"loop.js", L"onUpdate"));
        Busy(20s, [&] { return fired.count() > 0; });
        Busy(400ms);  // a second period of the same call reports nothing more
    }
    ASSERT_EQ(fired.count(), 1u);
    EXPECT_EQ(fired.calls[0], base::ScriptHandlerCall(L"loop.js", L"onUpdate"));
}

TEST(CallWatchdog, QuietCasesAreNotReported) {
    // Limits well above what a loaded machine's scheduling delays can reach.
    std::atomic<int> fired{0};
    base::CallWatchdog watchdog(1500ms, [&](const base::GuardedCall&) { ++fired; }, 100ms);
    {
        // A call that waits in a message loop, as a script in its own message box does.
        base::CallWatchdog::Scope call(&watchdog, base::ScriptHandlerCall(L"box.js", L"onAssist"));
        PumpFor(3500ms);
    }
    // Short calls, one after another, each well within the limit.
    for (int i = 0; i < 8; ++i) {
        base::CallWatchdog::Scope call(&watchdog, base::ScriptHandlerCall(L"quick.js", L"onUpdate"));
        Busy(300ms);
    }
    // No call runs: the thread may be busy elsewhere.
    Busy(2000ms);
    watchdog.SetLimit(0ms);
    {
        base::CallWatchdog::Scope call(&watchdog, base::ScriptHandlerCall(L"off.js", L"onUpdate"));
        Busy(2000ms);
    }
    EXPECT_EQ(fired.load(), 0);
}

TEST(CallWatchdog, AnInnerCallIsTheOneDescribed) {
    Fired fired;
    base::CallWatchdog watchdog(300ms, fired.Recorder(), 50ms);
    base::CallWatchdog::Scope outer(&watchdog, base::ScriptHandlerCall(L"box.js", L"onAssist"));
    PumpFor(400ms);
    {
        base::CallWatchdog::Scope inner(&watchdog, base::ScriptHandlerCall(L"loop.vbs", L"onUpdate"));
        Busy(20s, [&] { return fired.count() > 0; });
    }
    ASSERT_EQ(fired.count(), 1u);
    EXPECT_EQ(fired.calls[0], base::ScriptHandlerCall(L"loop.vbs", L"onUpdate"));
}

// A box that closes as it takes a message drops that message: a ping lost so is posted again, and a
// call that goes on waiting in boxes is not taken for stuck.
TEST(CallWatchdog, ALostPingDoesNotMakeAWaitingCallStuck) {
    std::atomic<int> fired{0};
    base::CallWatchdog watchdog(1500ms, [&](const base::GuardedCall&) { ++fired; }, 100ms);
    base::CallWatchdog::Scope call(&watchdog, base::ScriptHandlerCall(L"box.js", L"onAssist"));
    ASSERT_TRUE(testing_support::DropOneAppMessage()) << "no ping came";
    PumpFor(3500ms);
    EXPECT_EQ(fired.load(), 0);
}

TEST(StuckScript, ABuiltInCommandIsNamedByItsStartAndNeverTakenForAScript) {
    // A command line may be nearly as long as a status record.
    const base::GuardedCall command = base::BuiltInCommandCall(L"eval JScript for(;;){} //" + std::wstring(30000, L'x'));
    const std::wstring line = base::StuckScriptLogLine(command, 2);
    EXPECT_EQ(line.rfind(L"Built-in command \"eval JScript for(;;){} //xxx", 0), 0u) << line;
    EXPECT_NE(line.find(L"...\" stopped responding: it did not return within 2 s."), std::wstring::npos) << line;
    EXPECT_LT(line.size(), 200u);
    EXPECT_EQ(base::StuckScriptLogLine(base::ScriptHandlerCall(L"loop.js", L"onUpdate"), 2),
              L"Script loop.js stopped responding: its onUpdate did not return within 2 s. It is switched off and the "
              L"program starts again.");
}

TEST(FolderListing, ComparesAddedRemovedAndChangedFiles) {
    const auto entry = [](const wchar_t* name, std::uint64_t time, std::uint64_t size) {
        std::wstring key = name;
        for (auto& c : key) c = static_cast<wchar_t>(towupper(c));
        return std::pair{key, std::pair{std::wstring(name), base::FileStamp{time, size}}};
    };
    const base::FolderListing before{entry(L"a.js", 1, 10), entry(L"B.vbs", 1, 10), entry(L"lib.js", 1, 10),
                                     entry(L"old.js", 1, 10)};
    const base::FolderListing after{entry(L"a.js", 2, 10), entry(L"b.vbs", 1, 10), entry(L"lib.js", 1, 11),
                                    entry(L"new.js", 1, 10)};
    const base::FolderChanges changes = base::CompareListings(before, after);
    EXPECT_EQ(changes.added, std::vector<std::wstring>{L"new.js"});
    EXPECT_EQ(changes.removed, std::vector<std::wstring>{L"old.js"});
    EXPECT_EQ(changes.changed, (std::vector<std::wstring>{L"a.js", L"lib.js"}));
    EXPECT_TRUE(base::CompareListings(after, after).empty());
}

TEST(FolderWatcher, ASaveInSeveralWritesIsReportedOnce) {
    testing_support::TempFolder temp(false);
    const auto folder = temp.MakeFolder(L"Scripts");
    testing_support::WriteFileBytes(folder / L"sub.js", "1");
    int calls = 0;
    base::FolderWatcher watcher(folder.wstring(), [&] { ++calls; }, 300ms);
    const base::FolderListing before = base::ListFolder(folder.wstring());
    for (int i = 0; i < 5; ++i) testing_support::WriteFileBytes(folder / L"a.js", std::string(10 + i, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    PumpFor(600ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(base::CompareListings(before, base::ListFolder(folder.wstring())).added,
              std::vector<std::wstring>{L"a.js"});
}

// What happens to the folder before a file is put in it again; the watcher must report that file.
enum class FolderFate { MissingAtStart, RemovedAndMadeAgain, RenamedAwayAndMadeAgain };

class FolderWatcherFolder : public ::testing::TestWithParam<FolderFate> {};

TEST_P(FolderWatcherFolder, AFileInTheFolderMadeAgainIsReported) {
    testing_support::TempFolder temp(false);
    const std::filesystem::path folder = temp / L"Scripts";
    if (GetParam() != FolderFate::MissingAtStart) testing_support::WriteFileBytes(temp.MakeFolder(L"Scripts") / L"a.js", "1");
    int calls = 0;
    base::FolderWatcher watcher(folder.wstring(), [&] { ++calls; }, 100ms, 200ms);
    switch (GetParam()) {
    case FolderFate::MissingAtStart: break;
    case FolderFate::RemovedAndMadeAgain:
        std::filesystem::remove_all(folder);
        // A folder being watched may only be marked for removal until the watch lets it go.
        ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(folder); })) << "the watch holds the folder";
        ASSERT_TRUE(WaitUntil([&] { return calls > 0; })) << "the removal was not reported";
        break;
    case FolderFate::RenamedAwayAndMadeAgain:
        std::filesystem::rename(folder, temp / L"Scripts.old");
        ASSERT_TRUE(WaitUntil([&] { return calls > 0; })) << "the rename was not reported";
        break;
    }
    PumpFor(300ms);
    calls = 0;
    testing_support::WriteFileBytes(temp.MakeFolder(L"Scripts") / L"b.js", "2");
    EXPECT_TRUE(WaitUntil([&] { return calls > 0; })) << "the folder made again is not watched";
    // And it is watched from then on, not the old one.
    calls = 0;
    testing_support::WriteFileBytes(folder / L"b.js", "22");
    EXPECT_TRUE(WaitUntil([&] { return calls > 0; }));
    if (GetParam() == FolderFate::RenamedAwayAndMadeAgain) {
        PumpFor(300ms);
        calls = 0;
        testing_support::WriteFileBytes(temp / L"Scripts.old" / L"a.js", "11");
        PumpFor(500ms);
        EXPECT_EQ(calls, 0) << "the folder renamed away is still watched";
    }
}

INSTANTIATE_TEST_SUITE_P(Fate, FolderWatcherFolder,
                         ::testing::Values(FolderFate::MissingAtStart, FolderFate::RemovedAndMadeAgain,
                                           FolderFate::RenamedAwayAndMadeAgain),
                         [](const auto& info) {
                             switch (info.param) {
                             case FolderFate::MissingAtStart: return std::string("MissingAtStart");
                             case FolderFate::RemovedAndMadeAgain: return std::string("RemovedAndMadeAgain");
                             default: return std::string("RenamedAwayAndMadeAgain");
                             }
                         });

TEST(Restart, TheNoticeAndThePredecessorAreTakenOnce) {
    base::WaitForPredecessor();  // started otherwise: nothing to wait for
    EXPECT_FALSE(base::TakeRestartNotice());

    SetEnvironmentVariableW(L"QUAND_RESTART_NOTICE", L"loop.js was switched off");
    EXPECT_EQ(base::TakeRestartNotice(), L"loop.js was switched off");
    EXPECT_FALSE(base::TakeRestartNotice());

    // The old process's handle as the new one inherits it: the wait ends when it is signalled.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetEnvironmentVariableW(L"QUAND_RESTART_PREDECESSOR",
                            std::to_wstring(reinterpret_cast<UINT_PTR>(event)).c_str());
    base::UniqueHandle copy;
    DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), copy.put(), 0, FALSE, DUPLICATE_SAME_ACCESS);
    SetEvent(copy.get());
    std::atomic<int> lingering{0};
    base::WaitForPredecessor([&](const std::wstring&) { ++lingering; }, 5000);
    base::WaitForPredecessor([&](const std::wstring&) { ++lingering; }, 0);
    EXPECT_EQ(lingering.load(), 0);
}

TEST(Restart, TheNewCopyWaitsForAnOldOneThatLingersAndSaysSo) {
    base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE given = nullptr;
    DuplicateHandle(GetCurrentProcess(), event.get(), GetCurrentProcess(), &given, SYNCHRONIZE, FALSE, 0);
    SetEnvironmentVariableW(L"QUAND_RESTART_PREDECESSOR", std::to_wstring(reinterpret_cast<UINT_PTR>(given)).c_str());
    std::mutex mutex;
    std::vector<std::wstring> said;
    // The old copy ends only once the new one has said that it waits.
    std::thread ender([&] {
        WaitUntil([&] {
            std::lock_guard lock(mutex);
            return !said.empty();
        }, 60s);
        SetEvent(event.get());
    });
    base::WaitForPredecessor(
        [&](const std::wstring& line) {
            std::lock_guard lock(mutex);
            said.push_back(line);
        },
        100);
    ender.join();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0) << "the wait gave up before the old copy ended";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(L"has not ended yet"), std::wstring::npos) << testing_support::Narrow(said[0]);
}

namespace {
std::wstring Variable(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length < std::size(value) ? value : L"";
}
}  // namespace

// This test's exe starts itself again with its own command line: the new process runs this same test,
// sees the hand-over and writes what it got for the first one to check.
TEST(Restart, TheNewProcessGetsOneHandleItsOwnHandOverAndTheProgramFolder) {
    const std::filesystem::path report = Variable(L"QUAND_TEST_HANDOVER_REPORT");
    if (base::ScriptStoppedThisRun(L"probe.js")) {
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        const auto stray = reinterpret_cast<HANDLE>(std::wcstoull(Variable(L"QUAND_TEST_STRAY").c_str(), nullptr, 10));
        DWORD flags = 0;
        const bool inherited = GetHandleInformation(stray, &flags) && WaitForSingleObject(stray, 0) == WAIT_OBJECT_0;
        const auto held = base::TakeHeldStatus();
        std::wstring text = std::wstring(folder) + L"\n" + (inherited ? L"stray inherited" : L"stray not inherited") +
                            L"\n" + base::TakeRestartNotice().value_or(L"-") + L"\n";
        for (const std::wstring& name : base::StoppedScripts()) text += name + L";";
        text += L"\n" + (held ? std::to_wstring(held->sequence) + L" " + std::to_wstring(held->window) + L" " + held->reply
                              : std::wstring(L"-"));
        text += L"\n";
        for (ULONGLONG start : base::EarlierStarts()) text += std::to_wstring(start) + L";";
        text += L"\n" + Variable(L"QUAND_RESTART_NOTICE") + L"\n";
        testing_support::WriteFileBytes(report, testing_support::Narrow(text));
        return;
    }
    testing_support::TempFolder temp;
    const std::filesystem::path reportFile = temp / L"report.txt";
    // An inheritable handle of this process that the new one has no business with, and a current folder
    // that a file dialog may have left anywhere.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    base::UniqueHandle stray(CreateEventW(&inheritable, TRUE, TRUE, nullptr));
    SetEnvironmentVariableW(L"QUAND_TEST_STRAY", std::to_wstring(reinterpret_cast<UINT_PTR>(stray.get())).c_str());
    SetEnvironmentVariableW(L"QUAND_TEST_HANDOVER_REPORT", reportFile.c_str());
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(temp.path().c_str());

    base::HandOver handOver;
    handOver.notice = L"probe.js was switched off";
    handOver.stoppedScripts = {L"probe.js", L"[old] a=b.js"};
    handOver.held = base::HeldStatus{7, 4660, L"Script probe.js: its onAssist did not return within 2 s"};
    handOver.starts = {100, 200};
    const base::UniqueHandle started = base::StartWithHandOver(base::ModulePath(), GetCommandLineW(), handOver);
    SetCurrentDirectoryW(previous);
    // This process's own environment holds none of it.
    EXPECT_EQ(GetEnvironmentVariableW(L"QUAND_RESTART_NOTICE", nullptr, 0), 0u);
    EXPECT_EQ(GetEnvironmentVariableW(L"QUAND_RESTART_PREDECESSOR", nullptr, 0), 0u);
    ASSERT_EQ(WaitForSingleObject(started.get(), 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(started.get(), &code);
    EXPECT_EQ(code, 0u);

    std::string programFolder = testing_support::Narrow(base::ModulePath());
    programFolder = programFolder.substr(0, programFolder.find_last_of('\\'));
    std::vector<std::string> lines;
    std::string text = testing_support::ReadFileBytes(reportFile);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), 7u) << text;
    EXPECT_TRUE(base::EqualsNoCase(testing_support::Widen(lines[0]), testing_support::Widen(programFolder)) ||
                base::EqualsNoCase(testing_support::Widen(lines[0]), testing_support::Widen(programFolder + "\\")))
        << text;
    EXPECT_EQ(lines[1], "stray not inherited");
    EXPECT_EQ(lines[2], "probe.js was switched off");
    EXPECT_EQ(lines[3], "probe.js;[old] a=b.js;");
    EXPECT_EQ(lines[4], "7 4660 Script probe.js: its onAssist did not return within 2 s");
    EXPECT_EQ(lines[5], "100;200;");
    EXPECT_EQ(lines[6], "") << "the hand-over stayed in the new process's environment for its children";
}

TEST(StuckScript, TheGuardsExitCodeIsNoneThatAnotherEndGives) {
    // 0 a normal end, 1 and 2 the programs' own failures and a second start's answers, 3 abort() and
    // std::terminate, 5 a crash under Wine; exit codes reach a parent under Wine modulo 256.
    for (unsigned other : {0u, 1u, 2u, 3u, 5u}) EXPECT_NE(base::kStuckExitCode, other);
    EXPECT_LT(base::kStuckExitCode, 256u);
}

TEST(StuckScript, TheHeldCommandIsAnsweredOnlyWhenNoNewerStatusCame) {
    // What the new process is handed, as its own environment gives it.
    const auto hand = [](long sequence, long window) {
        SetEnvironmentVariableW(L"QUAND_RESTART_HELD", (std::to_wstring(sequence) + L" " + std::to_wstring(window)).c_str());
        SetEnvironmentVariableW(L"QUAND_RESTART_REPLY", L"Script spin.js: its onAssist did not return within 2 s");
    };
    std::vector<std::wstring> replies;
    const auto reply = [&](const std::wstring& text) { replies.push_back(text); };
    hand(12, 77);
    base::AnswerHeldStatus(12, 77, reply);
    base::AnswerHeldStatus(12, 77, reply);  // once
    hand(12, 77);
    base::AnswerHeldStatus(13, 77, reply);  // a newer status came
    hand(12, 77);
    base::AnswerHeldStatus(12, 78, reply);  // another host window
    EXPECT_EQ(replies, std::vector<std::wstring>{L"Script spin.js: its onAssist did not return within 2 s"});

    // The guard's side: only a command not yet answered is handed over.
    base::StatusInHand inHand;
    EXPECT_FALSE(inHand.Held());
    {
        base::StatusInHand::Scope scope(inHand, 5, 9);
        ASSERT_TRUE(inHand.Held());
        EXPECT_EQ(inHand.Held()->sequence, 5);
        inHand.Answered();
        EXPECT_FALSE(inHand.Held());
    }
    EXPECT_FALSE(inHand.Held());
}
