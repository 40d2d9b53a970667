#include "modFileWatcher.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/Text.h"
#include "base/WinError.h"
#include "base/modError.h"
#include "modFilePath.h"

namespace rubrant_classic {

FileWatcher::FileWatcher(base::TimerSource& timers) : timerSource_(timers) {}

FileWatcher::~FileWatcher() = default;

FileWatcher& FileWatcher::Instance() {
    static FileWatcher watcher;
    return watcher;
}

void FileWatcher::WatchFile(const std::wstring& path, int period, NamedMethodTarget* target,
                            const std::wstring& method, short callType, const base::Variant* argument) {
    FileWatch entry;
    entry.Path = path;
    entry.Period = period;
    // A file missing now has baselines 0: it counts as changed once it appears.
    entry.LastWriteTime = GetLastWriteTime(path).value_or(0);
    entry.LastDate = GetFileDateTime(path).value_or(0);
    watches_.push_back(std::move(entry));

    auto timer = std::make_unique<base::ThreadTimer>(timerSource_);
    base::ThreadTimer* const ticking = timer.get();
    try {
        timer->Start(
            static_cast<UINT>(period), [this, ticking] { WatchTick(ticking->id()); },
            // Nothing may leave a timer callback: the program shows the error and keeps watching.
            [this](const std::exception& e) {
                if (ErrorHook) ErrorHook(e);
            });
    } catch (const base::WinError& refused) {
        watches_.back().Path.clear();
        base::RaiseApiError(refused.code(), L"SetTimer");
    }
    FileWatch& watch = watches_.back();
    watch.TimerId = timer->id();
    timers_.emplace(watch.TimerId, std::move(timer));
    watch.Target = target;
    watch.Method = method;
    watch.CallType = callType;
    watch.HasArgument = argument != nullptr;
    if (argument) watch.Argument = *argument;
}

void FileWatcher::UnwatchFile(const std::wstring& path) {
    auto watch = std::find_if(watches_.begin(), watches_.end(), [&](const FileWatch& w) {
        return w.TimerId && base::EqualsNoCase(w.Path, path);
    });
    if (watch == watches_.end()) return;
    timers_.erase(std::exchange(watch->TimerId, 0));
    watch->Path.clear();
    watch->Target = nullptr;
    watch->Method.clear();
    watch->Argument = base::Variant();
    watch->HasArgument = false;
    while (!watches_.empty() && watches_.back().TimerId == 0) watches_.pop_back();
}

void FileWatcher::UnwatchAll() {
    for (size_t i = 0; i < watches_.size(); ++i)
        if (watches_[i].TimerId) UnwatchFile(std::wstring(watches_[i].Path));
}

void FileWatcher::WatchTick(UINT_PTR timerId) {
    if (!timerId) return;
    const auto found = std::find_if(watches_.begin(), watches_.end(),
                                    [timerId](const FileWatch& w) { return w.TimerId == timerId; });
    if (found == watches_.end()) return;
    FileWatch* watch = &*found;
    const std::optional<std::uint64_t> writeTime = GetLastWriteTime(watch->Path);
    std::optional<double> fileDate;
    bool changed = false;
    if (writeTime) {
        changed = *writeTime > watch->LastWriteTime;
    } else if (watch->Period > 1000) {
        fileDate = GetFileDateTime(watch->Path);
        changed = fileDate && *fileDate > watch->LastDate;
    }
    // A file whose attributes cannot be read (missing) counts as unchanged: taking it as changed
    // would call the method on every tick while the file is away.
    if (!changed || !watch->Target) return;

    // The baseline moves before the call: the method may change the watch list, and a method
    // that fails is not called again until the file changes again.
    watch->LastWriteTime = writeTime.value_or(0);
    watch->LastDate = fileDate.value_or(0);
    NamedMethodTarget* target = watch->Target;
    const std::wstring method = watch->Method;
    const int callType = watch->CallType;
    const std::optional<base::Variant> argument =
        watch->HasArgument ? std::optional<base::Variant>(watch->Argument) : std::nullopt;
    target->CallByName(method, callType, argument ? &*argument : nullptr);
}

void WatchFile(const std::wstring& path, int period, NamedMethodTarget* target, const std::wstring& method,
               short callType, const base::Variant* argument) {
    FileWatcher::Instance().WatchFile(path, period, target, method, callType, argument);
}
void UnwatchFile(const std::wstring& path) { FileWatcher::Instance().UnwatchFile(path); }
void UnwatchAll() { FileWatcher::Instance().UnwatchAll(); }
void WatchTick(UINT_PTR timerId) { FileWatcher::Instance().WatchTick(timerId); }

}  // namespace rubrant_classic
