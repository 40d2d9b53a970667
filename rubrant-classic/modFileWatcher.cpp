#include "modFileWatcher.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "base/Text.h"
#include "modError.h"
#include "modFilePath.h"

namespace rubrant_classic {

namespace {

std::vector<FileWatcher*>& LiveWatchers() {
    static std::vector<FileWatcher*> watchers;
    return watchers;
}

}  // namespace

FileWatcher::FileWatcher() { LiveWatchers().push_back(this); }

FileWatcher::~FileWatcher() {
    for (auto& watch : watches_)
        if (watch.TimerId) KillTimer(nullptr, watch.TimerId);
    std::erase(LiveWatchers(), this);
}

FileWatcher& FileWatcher::Instance() {
    static FileWatcher watcher;
    return watcher;
}

void CALLBACK FileWatcher::TimerProc(HWND, UINT, UINT_PTR timerId, DWORD) {
    for (FileWatcher* watcher : LiveWatchers()) {
        if (!watcher->FindByTimer(timerId)) continue;
        // Nothing may leave a timer callback: the program shows the error and keeps watching.
        try {
            watcher->WatchTick(timerId);
        } catch (const std::exception& e) {
            if (watcher->ErrorHook) watcher->ErrorHook(e);
        } catch (...) {
            if (watcher->ErrorHook) watcher->ErrorHook(std::runtime_error("unknown error in the file watcher"));
        }
        return;
    }
}

FileWatch* FileWatcher::FindByTimer(UINT_PTR timerId) {
    if (!timerId) return nullptr;
    for (auto& watch : watches_)
        if (watch.TimerId == timerId) return &watch;
    return nullptr;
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

    const UINT_PTR timerId = SetTimer(nullptr, 0, static_cast<UINT>(period), &FileWatcher::TimerProc);
    if (!timerId) {
        const DWORD error = GetLastError();
        watches_.back().Path.clear();
        RaiseApiError(error, L"SetTimer");
    }
    FileWatch& watch = watches_.back();
    watch.TimerId = timerId;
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
    KillTimer(nullptr, watch->TimerId);
    watch->TimerId = 0;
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
    FileWatch* watch = FindByTimer(timerId);
    if (!watch) return;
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
