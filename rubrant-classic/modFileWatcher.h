// Calls a named method of an object when a watched file's last-write time moves on.
#pragma once
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Com.h"
#include "base/ThreadTimer.h"

namespace rubrant_classic {

inline constexpr short kCallMethod = 1;

// An object whose methods can be called by name (the main form implements "ReadSettings").
struct NamedMethodTarget {
    virtual void CallByName(const std::wstring& method, int callType, const base::Variant* argument) = 0;

protected:
    ~NamedMethodTarget() = default;
};

struct FileWatch {
    std::wstring Path;             // empty in a dead entry
    std::uint64_t LastWriteTime = 0;
    double LastDate = 0;
    int Period = 0;
    UINT_PTR TimerId = 0;          // 0 in a dead entry
    NamedMethodTarget* Target = nullptr;  // not owned
    std::wstring Method;
    short CallType = kCallMethod;
    bool HasArgument = false;
    base::Variant Argument;
};

// The watch list. The program uses FileWatcher::Instance(); tests may make their own.
// One thread timer per watch, owned here. Not copyable: timers refer to it.
class FileWatcher {
public:
    explicit FileWatcher(base::TimerSource& timers = base::SystemTimers());
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    ~FileWatcher();  // kills the timers

    static FileWatcher& Instance();

    // Receives what a timer tick (the called method included) raised; the tick never lets an error out.
    std::function<void(const std::exception&)> ErrorHook;

    // A file missing at the start counts as unchanged until it exists.
    // Raises ApiError (source "SetTimer") when the timer cannot be made.
    void WatchFile(const std::wstring& path, int period, NamedMethodTarget* target, const std::wstring& method,
                   short callType, const base::Variant* argument = nullptr);
    void UnwatchFile(const std::wstring& path);  // letter case ignored
    void UnwatchAll();
    // One tick of the watch whose timer has this id; an unknown id does nothing.
    void WatchTick(UINT_PTR timerId);

    const std::vector<FileWatch>& Watches() const noexcept { return watches_; }

private:
    base::TimerSource& timerSource_;
    std::map<UINT_PTR, std::unique_ptr<base::ThreadTimer>> timers_;  // by id
    std::vector<FileWatch> watches_;
};

// The process-wide instance's operations, under the names the program uses.
void WatchFile(const std::wstring& path, int period, NamedMethodTarget* target, const std::wstring& method,
               short callType, const base::Variant* argument = nullptr);
void UnwatchFile(const std::wstring& path);
void UnwatchAll();
void WatchTick(UINT_PTR timerId);

}  // namespace rubrant_classic
