// One running copy per program file: a second start finds the first by a mutex in the session's namespace.
#pragma once
#include <windows.h>

#include <string>

#include "base/Handles.h"

namespace orbinet {

class SingleInstance {
public:
    explicit SingleInstance(const std::wstring& programPath);
    // True when another copy of the same program file held the mutex when this one was made.
    bool AnotherRunning() const noexcept { return anotherRunning_; }

    // "Local\" and a name made of the program path (letter case ignored), so copies in other folders run apart.
    static std::wstring MutexName(const std::wstring& programPath);

private:
    base::UniqueHandle mutex_;
    bool anotherRunning_ = false;
};

}  // namespace orbinet
