/*
 * Tests the route from a changed status file to the event handlers and back into the file. A test
 * writes a record, and a poll compares its sequence number and window with the pair seen last. A
 * new valid record goes to the instance that owns the window, whose handlers run by command
 * letter. An assist command also takes an answer from its handler, which the poll writes over the
 * record. The fixture's handlers append to one shared log, so a test clears the log, writes, polls
 * and then compares. A new status needs a fresh sequence number or window, since a repeated pair
 * raises nothing.
 */
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "tests/support/HostSim.h"
#include "base/WinError.h"
#include "status/L_Filename.h"

namespace {

using namespace testing_support;
using namespace vesp_test;
using vesp::Executables;
using vesp::Sentinels;

// A status file in a private folder, its watcher, and the test process as the host instance
// (its console window named in every status). Polls run by hand unless a test starts ticking.
class Watcher : public RegistryFixture {
protected:
    void SetUp() override {
        path_ = temp_ / L"vesp.dat";
        // The file has to exist before a watcher is asked for, because FindOrAddSentinel returns
        // null for a missing one. Sequence 0 with no window is the pair a watcher starts from, so
        // this first record raises nothing.
        Write(StatusRecord{.sequence = 0});
        instance_ = Executables().FindInstanceByProcess(GetCurrentProcessId());
        ASSERT_NE(instance_, nullptr);
        ASSERT_EQ(instance_->Window, console_.hwnd());
    }

    // The watcher of the test process's own status file (in a private folder, not beside the exe).
    vesp::TSentinel& Open(UINT interval = 3600000) {
        // The default of 3,600,000 ms is one hour, so no timer tick falls between a test's own
        // calls to Poll. The interval is set first because the watcher comes back with its timer
        // already made.
        Sentinels().Interval = interval;
        sentinel_ = Sentinels().FindOrAddSentinel(vesp::WideToAnsi(path_.wstring()), instance_);
        EXPECT_NE(sentinel_, nullptr);
        instance_->Sentinel = sentinel_;
        return *sentinel_;
    }

    void Write(const StatusRecord& status) { status.Write(path_); }
    // A new status of this window each time.
    StatusRecord Next(char command, char character = ' ', char reply = ' ', std::string assist = "") {
        // The counter is raised before use, so the first status carries 1 and each later one
        // differs from the record before it even though the window stays the same.
        return {.sequence = ++sequence_, .window = console_.hwnd(), .reply = reply, .command = command,
                .character = character, .assist = std::move(assist)};
    }

    // Every handler records its name (and what it was given) in log_.
    void RecordAll() {
        // Closed is read when a handler runs, not when RecordAll is called, so the suffix shows
        // whether the flag was set before or after that handler.
        auto closed = [this] { return std::string(instance_->Closed ? " closed" : ""); };
        auto status = [this, closed](const char* name) {
            return [this, name, closed](vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>&) {
                EXPECT_EQ(&sender, instance_);
                log_.push_back(name + closed());
            };
        };
        auto plain = [this, closed](const char* name) {
            return [this, name, closed](vesp::TInstance&, const std::shared_ptr<vesp::TEventArgs>&) {
                log_.push_back(name + closed());
            };
        };
        auto key = [this](const char* name) {
            return [this, name](vesp::TInstance&, const std::shared_ptr<vesp::TKeyboardEventArgs>& args) {
                // Key is logged as a number, so 'y' appears as 121 and a byte above 127 shows
                // whether it was kept unsigned: 0xE9 must give 233, not -23.
                log_.push_back(std::string(name) + " " + std::to_string(args->Key) + (args->Alt ? " alt" : ""));
            };
        };
        instance_->OnUpdate = status("update");
        instance_->OnSignalW = status("w");
        instance_->OnChange = status("change");
        Executables().OnChange = status("executables-change");
        Sentinels().OnChange = status("list-change");
        instance_->OnSignalH = plain("h");
        instance_->OnSignalY = plain("y");
        instance_->OnQuit = plain("quit");
        instance_->OnKey = key("key");
        Sentinels().OnKeyPress = key("keypress");
        instance_->OnAssist = [this](vesp::TInstance&, const std::shared_ptr<vesp::TCommandEventArgs>& args) {
            log_.push_back("assist " + args->CommandLine + (args->CharIsT ? " t" : ""));
            // The answer goes back to the poll through the shared arguments. Both members are read
            // at the time of the call, so a test may change them after RecordAll.
            args->Response = response_;
            args->ResponseText = responseText_;
        };
    }

    TempFolder temp_;
    FakeConsole console_;
    std::filesystem::path path_;
    vesp::TInstance* instance_ = nullptr;
    vesp::TSentinel* sentinel_ = nullptr;
    std::uint16_t sequence_ = 0;
    std::vector<std::string> log_;
    std::uint8_t response_ = 0;
    std::string responseText_;
};

TEST_F(Watcher, DispatchesEachCommandLetterToItsHandlers) {
    struct Case {
        char command, character, reply;
        std::string assist;
        std::vector<std::string> log;
    };
    const std::vector<std::string> changes = {"change", "executables-change", "list-change"};
    auto with = [&](std::vector<std::string> first, const std::vector<std::string>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    // The three change handlers follow '@', 'w', 'h' and 'Q', but not 'y', the two key commands or
    // 'Y'. A 'Y' is passed to OnAssist only while its reply letter is '-'; with 'k' it raises
    // nothing. The unknown letter 'z' raises nothing either.
    const Case cases[] = {
        {'@', ' ', ' ', "", with({"update"}, changes)},
        {'w', ' ', ' ', "", with({"w"}, changes)},
        {'h', ' ', ' ', "", with({"h"}, changes)},
        // Closed is set after OnQuit and before the three change handlers.
        {'Q', ' ', ' ', "", {"quit", "change closed", "executables-change closed", "list-change closed"}},
        {'y', ' ', ' ', "", {"y"}},
        {'^', 'y', ' ', "", {"key 121", "keypress 121"}},
        {'~', 'y', ' ', "", {"key 121 alt", "keypress 121 alt"}},
        {'^', '\xE9', ' ', "", {"key 233", "keypress 233"}},
        {'Y', 't', '-', "s tag", {"assist s tag t"}},
        {'Y', 'x', '-', "eval 1", {"assist eval 1"}},
        {'Y', 't', 'k', "s tag", {}},  // already answered
        {'z', ' ', ' ', "", {}},
    };
    vesp::TSentinel& sentinel = Open();
    RecordAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("command ") + c.command + " char " + c.character + " reply " + c.reply);
        log_.clear();
        // The 'Q' row leaves the flag set on the shared instance; without this reset the 'y' row
        // after it would log "y closed".
        instance_->Closed = false;
        Write(Next(c.command, c.character, c.reply, c.assist));
        sentinel.Poll();
        EXPECT_EQ(log_, c.log);
        // Holds for the rows with an empty log too: a valid status becomes the current one even
        // when its command raises no handler.
        EXPECT_EQ(instance_->Status->Data.SequenceNumber, sequence_);
        EXPECT_EQ(sentinel.LastData.SequenceNumber, sequence_);
    }
}

TEST_F(Watcher, OnlyANewValidPairIsDispatched) {
    vesp::TSentinel& sentinel = Open();
    RecordAll();
    auto poll = [&] {
        log_.clear();
        sentinel.Poll();
        return log_.size();
    };
    EXPECT_EQ(poll(), 0u) << "sequence 0 and window 0 are the pair a new watcher starts from";
    StatusRecord status = Next('@');
    Write(status);
    EXPECT_EQ(poll(), 4u);
    EXPECT_EQ(poll(), 0u) << "unchanged";
    status.file = "C:\\other.txt";
    Write(status);
    EXPECT_EQ(poll(), 0u) << "same pair, other text";

    const StatusRecord broken = Next('@');
    std::string bytes = broken.Bytes();
    // The fourth byte from the end is the low byte of the checksum. XOR with a nonzero value
    // always changes it, so the stored sum cannot match.
    bytes[bytes.size() - 4] ^= 0x55;
    WriteFileBytes(path_, bytes);
    EXPECT_EQ(poll(), 0u) << "bad checksum";
    Write(broken);
    EXPECT_EQ(poll(), 0u) << "the same pair again, now valid, is not looked at";

    // Junk behind a valid record is ignored and costs one bounded read.
    WriteFileBytes(path_, Next('@').Bytes() + std::string(200000, '\x7f'));
    EXPECT_EQ(poll(), 4u);
    // Five bytes are fewer than the 17 of an empty record (11 header, two terminators, 4
    // checksum), so there is no pair to take and no handler to run.
    WriteFileBytes(path_, "short");
    EXPECT_EQ(poll(), 0u);
}

TEST_F(Watcher, EventArgumentsCarryThePreviousStatusAndOutliveTheInstance) {
    vesp::TSentinel& sentinel = Open();
    std::vector<std::shared_ptr<vesp::TStatusEventArgs>> kept;
    instance_->OnUpdate = [&](vesp::TInstance&, const std::shared_ptr<vesp::TStatusEventArgs>& args) {
        kept.push_back(args);
    };
    Write(Next('@'));
    sentinel.Poll();
    Write(Next('@'));
    sentinel.Poll();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]->Status, nullptr) << "no status before the first";
    ASSERT_NE(kept[1]->Status, nullptr);
    EXPECT_EQ(kept[1]->Status->Data.SequenceNumber, sequence_ - 1);
    EXPECT_EQ(kept[1]->Status->Instance, instance_);
    EXPECT_EQ(instance_->Status->Data.SequenceNumber, sequence_);
    EXPECT_EQ(instance_->Status->FileName, "C:\\a.txt");
    EXPECT_EQ(instance_->Status->ScreenIndex, 1);
    EXPECT_EQ(instance_->Status->KindIndex, 2);

    // A copy of the shared pointer keeps the status alive through the clearing. From then on the
    // test reads only through kept and current, and not through instance_ or the watcher.
    auto current = instance_->Status;
    vesp::ClearRegistries();
    // Clearing resets the back pointer in statuses that are still held, so a late holder sees null
    // and not a dangling pointer.
    EXPECT_EQ(kept[1]->Status->Instance, nullptr);
    EXPECT_EQ(current->Instance, nullptr);
}

TEST_F(Watcher, ReplyIsWrittenAsTheResponseSays) {
    struct Case {
        std::uint8_t response;
        char letter;  // 0: the file stays untouched
        std::string text;
    };
    // Responses 1 to 5 map to the letters k, t, u, s and e, while 0, 6 and 255 write nothing. The
    // first three letters carry the fixed text "I", the last two the handler's own text.
    const Case cases[] = {
        {0, 0, ""}, {1, 'k', "I"}, {2, 't', "I"}, {3, 'u', "I"}, {4, 's', "the result"}, {5, 'e', "it failed"},
        {6, 0, ""}, {255, 0, ""},
    };
    vesp::TSentinel& sentinel = Open();
    RecordAll();
    responseText_ = "ignored";
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.response));
        response_ = c.response;
        if (c.letter == 's' || c.letter == 'e') responseText_ = c.text;
        // A long command line: the reply is shorter, so the file must be cut.
        const StatusRecord asked = Next('Y', ' ', '-', "exec a long command line " + std::string(300, 'x'));
        Write(asked);
        const std::string before = ReadFileBytes(path_);
        log_.clear();
        sentinel.Poll();
        ASSERT_EQ(log_.size(), 1u);
        const std::string after = ReadFileBytes(path_);
        if (c.letter == 0) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(sentinel.LastData, vesp::DecodeRecord({reinterpret_cast<const std::uint8_t*>(before.data()), before.size()}, nullptr).Data);
        } else {
            const auto outcome =
                vesp::DecodeRecord({reinterpret_cast<const std::uint8_t*>(after.data()), after.size()}, nullptr);
            ASSERT_TRUE(outcome.IsValid()) << vesp::DescribeOutcome(outcome);
            // Trailing bytes are ignored in decoding, so a file that was not cut would still be
            // valid; only comparing the sizes shows it. For the text "I" the command line shrinks
            // from 325 characters to 1 and the file by 324 bytes.
            EXPECT_EQ(outcome.RecordSize, after.size());
            EXPECT_EQ(outcome.Data.ReplyCode, c.letter);
            EXPECT_EQ(outcome.Data.AssistCommand, c.text);
            EXPECT_EQ(outcome.Data.NewFilename, asked.Data().NewFilename);
            EXPECT_EQ(outcome.Data.SequenceNumber, asked.Data().SequenceNumber);
            EXPECT_EQ(outcome.Data.QuandHWND, asked.Data().QuandHWND);
            EXPECT_EQ(sentinel.LastData, outcome.Data);
        }
        log_.clear();
        EXPECT_NO_THROW(sentinel.Poll());
        EXPECT_TRUE(log_.empty()) << "the reply keeps the pair: nothing is raised again";
    }
}

TEST_F(Watcher, ReadOnlyFileRefusesTheReply) {
    RecordAll();
    response_ = 2;
    // The order matters: the file is written first, since the reader below shares it for reading
    // only and would block this write. The watcher is opened last, because it finds out when it
    // opens the file whether it may write.
    Write(Next('Y', ' ', '-', "eval 1"));
    const std::string before = ReadFileBytes(path_);
    // Another reader that lets nobody write: the watcher can only open the file for reading.
    base::UniqueFile reader(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    vesp::TSentinel& sentinel = Open();
    EXPECT_TRUE(sentinel.ReadOnly);
    try {
        // The handler runs before the write is tried, so the error comes out of Poll with the
        // assist already logged and the file unchanged.
        sentinel.Poll();
        ADD_FAILURE() << "no error";
    } catch (const base::WinError& error) {
        EXPECT_EQ(error.code(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadFileBytes(path_), before);
    EXPECT_EQ(log_, std::vector<std::string>{"assist eval 1"});
}

TEST_F(Watcher, StatusOfNoWindowHasNoInstanceAndRaisesNothing) {
    vesp::TSentinel& sentinel = Open();
    RecordAll();
    const size_t instances = InstanceCount();
    const StatusRecord status{.sequence = 7, .window = reinterpret_cast<HWND>(0x7ffe1234)};
    Write(status);
    sentinel.Poll();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(InstanceCount(), instances);
    EXPECT_EQ(sentinel.LastData.SequenceNumber, 7);
    EXPECT_EQ(instance_->Status, nullptr);
}

// Only a console window of a host of this very file is taken: not another window of the host's
// process, and not the console window of a host of another file.
TEST_F(Watcher, StatusNamingAWindowThatIsNotTheHostsIsNotTaken) {
    vesp::TSentinel& sentinel = Open();
    RecordAll();
    base::UniqueHwnd other(CreateWindowExW(0, L"STATIC", L"Not a console", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                           nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(other);
    HostSim foreign(temp_.MakeFolder(L"Foreign"));
    for (HWND window : {other.get(), foreign.hwnd()}) {
        SCOPED_TRACE(Narrow(ClassName(window)));
        log_.clear();
        Write(StatusRecord{.sequence = ++sequence_, .window = window});
        sentinel.Poll();
        EXPECT_TRUE(log_.empty());
        EXPECT_EQ(instance_->Window, console_.hwnd());
        EXPECT_EQ(instance_->Status, nullptr);
    }
    EXPECT_EQ(Executables().FindInstanceByWindow(other.get()), nullptr);
    EXPECT_EQ(foreign.Title(), L"Quandrel v3.70");
    // The host's own window still is.
    Write(Next('@'));
    sentinel.Poll();
    EXPECT_EQ(log_.size(), 4u);
}

TEST_F(Watcher, FindOrAddSentinelKeysOnTheExactPath) {
    const std::string path = vesp::WideToAnsi(path_.wstring());
    vesp::TSentinel* sentinel = Sentinels().FindOrAddSentinel(path, instance_);
    ASSERT_NE(sentinel, nullptr);
    EXPECT_EQ(sentinel->Instances, vesp::TInstances{instance_});
    EXPECT_FALSE(sentinel->ReadOnly);
    // A second request for the path returns the same watcher, and a null instance is not added to
    // its list.
    EXPECT_EQ(Sentinels().FindOrAddSentinel(path, nullptr), sentinel);
    EXPECT_EQ(sentinel->Instances.size(), 1u);
    EXPECT_NE(sentinel->TimerId(), 0u);
    EXPECT_EQ(Sentinels().FindOrAddSentinel(vesp::WideToAnsi((temp_ / L"none.dat").wstring()), nullptr), nullptr);
    EXPECT_EQ(Sentinels().Items.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(temp_ / L"none.dat"));
}

// Timer-driven: a handler's error goes to the hook once, and emptying the list stops polling.
TEST_F(Watcher, TicksPollReportErrorsAndStopWhenTheListIsEmptied) {
    std::vector<DWORD> errors;
    Sentinels().OnError = [&](const std::exception& error) {
        const auto* winError = dynamic_cast<const base::WinError*>(&error);
        errors.push_back(winError ? winError->code() : 0);
    };
    int updates = 0;
    instance_->OnUpdate = [&](vesp::TInstance&, const std::shared_ptr<vesp::TStatusEventArgs>&) {
        ++updates;
        base::ThrowWinError(ERROR_BAD_FORMAT, L"handler");
    };
    Open(10);
    Write(Next('@'));
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    // The pair was taken before the handler threw, so later ticks find it unchanged and do not
    // raise the error again.
    EXPECT_EQ(errors, std::vector<DWORD>{ERROR_BAD_FORMAT});

    instance_->OnUpdate = [&](vesp::TInstance&, const std::shared_ptr<vesp::TStatusEventArgs>&) { ++updates; };
    Write(Next('@'));
    ASSERT_TRUE(WaitUntil([&] { return updates == 2; }));

    // Kept now because Clear takes the watcher away, and the id is needed for the late tick at the
    // end.
    const UINT_PTR timer = Sentinels().Items.front()->TimerId();
    Sentinels().Clear();
    EXPECT_EQ(Sentinels().TimerCount(), 0u);
    Write(Next('@'));
    // 150 ms is fifteen intervals of 10 ms, enough for a timer still running to be noticed.
    PumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(errors.size(), 1u);
    // A tick that was queued before the list was emptied finds no watcher and polls nothing.
    Sentinels().Tick(timer);
    EXPECT_EQ(updates, 2);
}

}  // namespace
