// Starting a program again after it ended itself: the new process gets the same command line and, in
// its environment, an inherited handle of the old process to wait on (so it never races the old one
// for a single-instance lock) and a notice for the user.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

namespace base {

// Starts this program's file again with this process's command line and working folder; the notice
// (may be empty) reaches the new process's TakeRestartNotice. Raises WinError when it cannot start.
void StartAgain(const std::wstring& notice);

// In a process StartAgain started: waits up to timeoutMs for the old process to end. Does nothing in
// a process started otherwise. Returns false when the old process still runs after the time-out.
bool WaitForPredecessor(DWORD timeoutMs = 30000);

// The notice the old process left, once: later calls, and child processes, see none.
std::optional<std::wstring> TakeRestartNotice();

}  // namespace base
