// What every script host shows after its guard ended it, checked alike for Corvel, Corveltray and
// Orbinet: the guard's own exit code, the log line beside the program, the switch in the settings
// file (none for a built-in command) and a new copy started from the same file.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct GuardedEnd {
    std::filesystem::path program;  // the host's exe; "<name>.log" and "<name>.ini" beside it
    std::string script;             // the stuck script's file name; empty: a built-in command
    std::string handler;            // the stuck handler ("onUpdate"), or the built-in command line
    unsigned seconds = 2;           // the settings' ScriptTimeLimit
};

// After the stuck copy `first` ended with `exitCode`: checks the exit code, the log line and the
// settings, waits for the new copy and returns the processes that run from the program file then
// (empty, with a failure reported, when none started).
std::vector<DWORD> ExpectEndedByTheGuard(DWORD exitCode, DWORD first, const GuardedEnd& end);

}  // namespace testing_support
