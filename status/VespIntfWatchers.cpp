#include "status/VespIntf.h"

#include <algorithm>
#include <cwchar>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/LateLibrary.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/Window.h"
#include "base/WinError.h"
#include "status/L_Filename.h"
#include "status/VespIntfShared.h"

namespace vesp {

using namespace detail;

// ---------------------------------------------------------------- TSentinel

TSentinel::TSentinel(std::string path, TInstance* instance, UINT interval) : Path(std::move(path)), Interval(interval) {
    if (!Open()) base::ThrowLastError((L"CreateFileW " + vesp::AnsiToWide(Path)).c_str());
    if (instance) Instances.push_back(instance);
}

bool TSentinel::Open() {
    const std::wstring wide = vesp::AnsiToWide(Path);
    // Delete sharing too: a host that replaces its file (deletes it, or renames a new one over
    // it) must not fail because the file is watched.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // OPEN_EXISTING: a host that has not written its file yet (or a stale process id that names
    // some other program) must not get a "vesp.dat" made in its folder.
    file_.reset(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ReadOnly = false;
    if (!file_) {
        file_.reset(CreateFileW(wide.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) return false;
        ReadOnly = true;
    }
    return true;
}

TSentinel::~TSentinel() {
    for (TInstance* instance : Instances) {
        if (instance->Sentinel == this) instance->Sentinel = nullptr;
    }
    // Instances that found this watcher already there are not in Instances, yet point here too.
    for (const auto& executable : Executables()) {
        for (const auto& instance : executable->Instances) {
            if (instance->Sentinel == this) instance->Sentinel = nullptr;
        }
    }
    Instances.clear();
}

UINT_PTR TSentinel::TimerId() const noexcept {
    const auto& timers = Sentinels().timers_;
    const auto timer = timers.find(Interval);
    return timer == timers.end() ? 0 : timer->second->id();
}

namespace {

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

bool TSentinel::CheckFile() {
    const std::wstring wide = vesp::AnsiToWide(Path);
    WIN32_FILE_ATTRIBUTE_DATA atPath{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &atPath)) {
        // Deleted: let it go, so that the deletion completes; the host's next file is opened then.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) file_.reset();
        return false;
    }
    if (!file_) return Open();
    // A file deleted while held keeps its name until the last handle goes (on Windows without
    // POSIX deletion, and under Wine); the host cannot make its new file before.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(file_.get(), FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending) {
        file_.reset();
        return Open();
    }
    // The same file shows the same stamp and size through the path and the handle; only when they
    // differ (a write in between, or another file) are the two files' identities asked for, a
    // query that costs a hundred times more. The held size is the one the standard information
    // gave (a failed query leaves it 0, and the identities decide): one call fewer per scan.
    FILETIME held{};
    if (GetFileTime(file_.get(), nullptr, nullptr, &held) && FileTimeValue(held) == FileTimeValue(atPath.ftLastWriteTime) &&
        static_cast<ULONGLONG>(standard.EndOfFile.QuadPart) == SizeValue(atPath))
        return false;
    base::UniqueFile current(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!current || SameFile(file_.get(), current.get())) return false;
    current.reset();
    file_.reset();
    return Open();
}

bool TSentinel::Serves(const TInstance& instance) const {
    if (instance.Sentinel) return instance.Sentinel == this;
    // A host whose file could not be opened when it was found: this must be its file.
    return instance.Executable && StatusPathOf(instance.Executable->LongPath) == Path;
}

namespace {

// The reply letter for a handler's Response, or 0 for none.
char ReplyLetter(std::uint8_t response) {
    static constexpr char kLetters[] = {0, kReplyDone, kReplyTrue, kReplyFalse, kReplyText, kReplyError};
    return response < sizeof kLetters ? kLetters[response] : 0;
}

}  // namespace

void TSentinel::Poll() {
    const HANDLE file = file_.get();
    if (!file) return;
    // One read of the largest record's size: the length comes from the read itself, so no size
    // query per poll (under Wine two more system calls per host, every 50 ms). Anything past the
    // largest record cannot belong to it, and a huge file costs one bounded read. The buffer is
    // shared by every watcher of the thread: a decoded status holds its own copies, so a handler
    // that polls again (inside a box) never sees its bytes change, and the pages a short file never
    // reaches are never touched.
    static thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (!buffer) buffer.reset(new std::uint8_t[kMaxReadSize]);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return;
    DWORD got = 0;
    if (!ReadFile(file, buffer.get(), static_cast<DWORD>(kMaxReadSize), &got, nullptr) || got < kMinRecordSize) return;

    TSeenPair pair{LastSequence, FromWindow(LastWindow)};
    DecodeOutcome outcome = DecodeRecord(std::span<const std::uint8_t>(buffer.get(), got), &pair);
    LastSequence = pair.SequenceNumber;
    LastWindow = ToWindow(pair.QuandHWND);
    if (!outcome.IsValid()) return;
    TSentinelData& data = outcome.Data;

    const unsigned long destructions = g_instanceDestructions;
    TInstance* instance = Executables().FindInstanceByWindow(ToWindow(data.QuandHWND));
    if (!instance) {
        try {
            instance = &Executables().CreateInstanceFromStatus(*this, data);
        } catch (const std::exception&) {
            instance = nullptr;
        }
    }
    // A status in this file names a window of a host of this file, or none: a window of another
    // host would get this host's path.
    if (instance && !Serves(*instance)) instance = nullptr;
    if (instance && !instance->Sentinel) instance->Sentinel = this;
    const std::shared_ptr<TQuandStatus> previous = instance ? instance->Status : nullptr;
    TQuandStatus::Create(data, instance);
    if (!instance) {
        LastData = data;
        return;
    }
    // A handler may have emptied the registries; the instance is then gone.
    auto gone = [destructions] { return g_instanceDestructions != destructions; };

    TSentinels& list = Sentinels();
    switch (data.QuandCommand) {
    case kCommandUpdate:
        if (instance->OnUpdate) instance->OnUpdate(*instance, StatusArgs<TStatusEventArgs>(previous));
        break;
    case kCommandSignalW:
        if (instance->OnSignalW) instance->OnSignalW(*instance, StatusArgs<TStatusEventArgs>(previous));
        break;
    case kCommandKey:
    case kCommandAltKey: {
        auto keyArgs = [&data] {
            auto args = std::make_shared<TKeyboardEventArgs>();
            args->Key = static_cast<unsigned char>(data.QuandCommandChar);
            args->Alt = data.QuandCommand == kCommandAltKey;
            return args;
        };
        if (instance->OnKey) instance->OnKey(*instance, keyArgs());
        if (gone()) return;
        if (list.OnKeyPress) list.OnKeyPress(*instance, keyArgs());
        break;
    }
    case kCommandSignalH:
        if (instance->OnSignalH) instance->OnSignalH(*instance, std::make_shared<TEventArgs>());
        break;
    case kCommandSignalY:
        if (instance->OnSignalY) instance->OnSignalY(*instance, std::make_shared<TEventArgs>());
        break;
    case kCommandClosing:
        if (instance->OnQuit) instance->OnQuit(*instance, std::make_shared<TEventArgs>());
        if (gone()) return;
        instance->Closed = true;
        instance->quitSeen_ = true;
        break;
    case kCommandAssist: {
        if (data.ReplyCode != kReplyPending) break;
        auto args = std::make_shared<TCommandEventArgs>();
        args->CommandLine = data.AssistCommand;
        args->CharIsT = data.QuandCommandChar == 't';
        if (instance->OnAssist) instance->OnAssist(*instance, args);
        const char letter = ReplyLetter(args->Response);
        if (letter == 0) break;
        // The host cannot be told; the program's error reporting can.
        if (ReadOnly)
            throw base::WinError(ERROR_ACCESS_DENIED, L"Reply to " + vesp::AnsiToWide(Path),
                                 L"The status file is open for reading only; the reply was not written.");
        TSentinelData reply = MakeReply(data, letter, args->ResponseText);
        const std::vector<std::uint8_t> bytes = EncodeRecord(reply);
        RewriteFile(file, bytes);
        reply.Checksum = {static_cast<std::uint8_t>(bytes[bytes.size() - 4]), static_cast<std::uint8_t>(bytes[bytes.size() - 3]),
                          static_cast<std::uint8_t>(bytes[bytes.size() - 2]), static_cast<std::uint8_t>(bytes[bytes.size() - 1])};
        data = std::move(reply);
        break;
    }
    default:
        break;
    }
    if (gone()) return;

    if (data.QuandCommand == kCommandUpdate || data.QuandCommand == kCommandSignalW ||
        data.QuandCommand == kCommandClosing || data.QuandCommand == kCommandSignalH) {
        if (instance->OnChange) instance->OnChange(*instance, StatusArgs<TStatusEventArgs>(previous));
        if (gone()) return;
        if (Executables().OnChange) Executables().OnChange(*instance, StatusArgs<TStatusEventArgs>(previous));
        if (gone()) return;
        if (list.OnChange) list.OnChange(*instance, StatusArgs<TStatusEventArgs>(previous));
    }
    LastData = std::move(data);
}

// ---------------------------------------------------------------- TSentinels

TSentinels::~TSentinels() { Clear(); }

void TSentinels::Clear() {
    ++generation_;
    fresh_.clear();
    while (!Items.empty()) {
        std::shared_ptr<TSentinel> sentinel = std::move(Items.back());
        Items.pop_back();
        sentinel.reset();
    }
    timers_.clear();
}

TSentinel* TSentinels::FindOrAddSentinel(const std::string& path, TInstance* instance) {
    for (const auto& sentinel : Items) {
        if (sentinel->Path == path) return sentinel.get();
    }
    std::shared_ptr<TSentinel> sentinel;
    try {
        sentinel = std::make_shared<TSentinel>(path, instance, Interval);
    } catch (const base::WinError&) {
        return nullptr;
    }
    if (!timers_.contains(sentinel->Interval)) {
        const UINT interval = sentinel->Interval;
        auto timer = std::make_unique<base::ThreadTimer>(base::WindowTimers());
        try {
            timer->Start(interval, [this, interval] { TickInterval(interval); },
                         [this](const std::exception& error) { Report(error); });
        } catch (const base::WinError&) {
            // Without a timer the watcher would never poll; the instance is tried again next scan.
            return nullptr;
        }
        timers_.emplace(interval, std::move(timer));
    }
    Items.push_back(sentinel);
    fresh_.push_back(sentinel);
    return sentinel.get();
}

void TSentinels::RestartTimers() {
    for (const auto& [interval, timer] : timers_) timer->Restart();
}

void TSentinels::Report(const std::exception& error) noexcept {
    if (!OnError) return;
    try {
        OnError(error);
    } catch (...) {
        // The hook is the last place an error can go.
    }
}

namespace {

// Polls each watcher, reporting its error and going on with the next; stops when the list was
// emptied meanwhile (a handler may end the program inside a modal box).
template <typename Report>
void PollEach(const std::vector<std::shared_ptr<TSentinel>>& sentinels, const unsigned long& generation,
              Report&& report) {
    const unsigned long start = generation;
    for (const auto& sentinel : sentinels) {
        if (generation != start) return;
        try {
            sentinel->Poll();
        } catch (const std::exception& error) {
            report(error);
        } catch (...) {
            report(std::runtime_error("Unknown error while polling a status file"));
        }
    }
}

}  // namespace

void TSentinels::PollFresh() {
    std::vector<std::shared_ptr<TSentinel>> fresh;
    for (const auto& weak : fresh_) {
        if (auto sentinel = weak.lock()) fresh.push_back(std::move(sentinel));
    }
    fresh_.clear();
    PollEach(fresh, generation_, [this](const std::exception& error) { Report(error); });
}

void TSentinels::TickInterval(UINT interval) {
    // Kept alive while they poll, even if a handler empties the list.
    std::vector<std::shared_ptr<TSentinel>> due;
    for (const auto& sentinel : Items) {
        if (sentinel->Interval == interval) due.push_back(sentinel);
    }
    std::erase_if(fresh_, [interval](const std::weak_ptr<TSentinel>& weak) {
        const auto sentinel = weak.lock();
        return !sentinel || sentinel->Interval == interval;
    });
    PollEach(due, generation_, [this](const std::exception& error) { Report(error); });
}

void TSentinels::Pickup() {
    std::exception_ptr scanError;
    try {
        Executables().Pickup();
    } catch (...) {
        scanError = std::current_exception();
    }
    const unsigned long generation = generation_;
    // A host whose file was missing or locked when it was found is tried again at every scan.
    TExecutables& executables = Executables();
    for (size_t e = 0; e < executables.Items.size(); ++e) {
        TExecutable& executable = *executables.Items[e];
        for (size_t i = 0; i < executable.Instances.size(); ++i) {
            TInstance& instance = *executable.Instances[i];
            if (instance.Sentinel || instance.HasEnded()) continue;
            instance.Sentinel = FindOrAddSentinel(StatusPathOf(executable.LongPath), &instance);
        }
    }
    // Each file is read before it is compared: a file that is let go because it was deleted may
    // hold a status the host wrote after the deletion (where the name lasts while a reader holds it).
    const std::vector<std::shared_ptr<TSentinel>> sentinels(Items);
    PollEach(sentinels, generation_, [this](const std::exception& error) { Report(error); });
    for (const std::shared_ptr<TSentinel>& sentinel : sentinels) {
        if (generation != generation_) break;
        if (sentinel->CheckFile()) fresh_.push_back(sentinel);
    }
    if (generation == generation_) PollFresh();
    if (scanError) std::rethrow_exception(scanError);
}

}  // namespace vesp
