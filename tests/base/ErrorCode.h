// The Windows code of the base::WinError an action raises, 0 when it raises none.
#pragma once
#include <windows.h>

#include <functional>

#include "base/WinError.h"

inline DWORD ErrorCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const base::WinError& e) {
        return e.code();
    }
    return 0;
}
