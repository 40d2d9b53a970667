/*
 * Lists a process's top-level windows: EnumWindows calls CollectWindow for each window, with the
 * wanted id and the result list passed through LPARAM.
 */
#include "status/L_ProcessWindows.h"

#include "base/WinError.h"

namespace vesp {

namespace {

struct Collect {
    DWORD processId;
    THandleArray* windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) noexcept {
    auto* collect = reinterpret_cast<Collect*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == collect->processId) {
        try {
            collect->windows->push_back(window);
        } catch (...) {
            // No exception may cross the system's enumeration code, so a failed push_back becomes
            // an error code that ProcessWindows raises.
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

THandleArray ProcessWindows(DWORD processId) {
    THandleArray windows;
    Collect collect{processId, &windows};
    // Cleared so that an old error is not mistaken for one of this enumeration.
    SetLastError(ERROR_SUCCESS);
    if (!EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&collect)) && GetLastError() != ERROR_SUCCESS)
        base::ThrowLastError(L"EnumWindows");
    return windows;
}

}  // namespace vesp
