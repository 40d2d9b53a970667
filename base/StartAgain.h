// Starting a program again after it ended itself, and what the new process learns from the old one.
// The new process gets the same command line, starts in the program's folder, inherits one handle (the
// old process, to wait on: it never races the old one for a single-instance lock) and finds the hand-over
// in its own environment block: a notice for the user, the scripts stopped so far in this run, the assist
// command the old process held unanswered, and the times of this run's earlier starts.
#pragma once
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Handles.h"

namespace base {

// An assist command a host was handling when it stopped: the status it came with, and the answer.
struct HeldStatus {
    long sequence = 0;
    long window = 0;
    std::wstring reply;
};

struct HandOver {
    std::wstring notice;                       // for the user, once; may be empty
    std::vector<std::wstring> stoppedScripts;  // file names: never loaded again in this run
    std::optional<HeldStatus> held;
    std::vector<ULONGLONG> starts;  // GetTickCount64 of each start again in this run, oldest first
};

// Starts programPath with commandLine in the program's folder, handing over this process's handle and
// handOver. Raises WinError when it cannot start. Returns the new process.
UniqueHandle StartWithHandOver(const std::wstring& programPath, const std::wstring& commandLine,
                               const HandOver& handOver);
// This program's file again, with this process's command line.
void StartAgain(const HandOver& handOver);

// In a process StartAgain started: waits for the old process to end, for as long as it takes; when it
// has not ended after sayAfter, lingering gets a line for the user, once. Does nothing in a process
// started otherwise.
void WaitForPredecessor(const std::function<void(const std::wstring&)>& lingering = {}, DWORD sayAfterMs = 30000);

// What the old process handed over (the variables are taken from the environment at the first call of
// any of these, so child processes see none of them). Safe on any thread.
std::optional<std::wstring> TakeRestartNotice();  // once
std::optional<HeldStatus> TakeHeldStatus();       // once
std::vector<std::wstring> StoppedScripts();
std::vector<ULONGLONG> EarlierStarts();
// A script the guard stopped in this run: off whatever the settings file says, until the user switches
// it on again.
bool ScriptStoppedThisRun(const std::wstring& fileName);
void ForgetStoppedScript(const std::wstring& fileName);

}  // namespace base
