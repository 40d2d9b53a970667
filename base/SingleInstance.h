// One running instance per program file. The first instance owns a mutex in the session's namespace,
// named after the program and a hash of its full path (letter case ignored), so copies in other
// folders run side by side and a path of any length makes a valid name. The first instance may
// publish a window through which a second one reaches it; a program that starts itself again passes
// a wait, so that the new process takes over the lock once the old one has ended.
#pragma once
#include <windows.h>

#include <string>

#include "base/Handles.h"

namespace base {

// A key for a program file's full path, letter case ignored: 16 hexadecimal digits (FNV-1a, 64 bits).
std::wstring ProgramKey(const std::wstring& programPath);

class SingleInstance {
public:
    // programName: the program's own word ("Corvel"), the start of the object names. waitMs: how long to
    // wait for a running instance to end (0: not at all, INFINITE: as long as it takes).
    SingleInstance(const std::wstring& programName, const std::wstring& programPath, DWORD waitMs = 0);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // True when another instance of the same program file holds the lock (after the wait, if any).
    bool AnotherRunning() const noexcept { return !owner_; }

    // In the first instance: the window a second instance may reach (null withdraws it).
    void PublishWindow(HWND window);
    // In a second instance: the window the first one published, or null.
    HWND FirstWindow() const;

    // "Local\" programName "-" ProgramKey(programPath); no other "\" in it.
    static std::wstring MutexName(const std::wstring& programName, const std::wstring& programPath);

private:
    void OpenShared();

    std::wstring name_;
    UniqueHandle mutex_;
    UniqueHandle shared_;  // a small section holding the published window
    bool owner_ = false;
};

// In a second instance: brings the first one's window to the front by posting it message (the first
// handles it by showing itself), after allowing its process to take the foreground. False when no
// window was published.
bool SignalFirstInstance(const SingleInstance& instance, UINT message);

// The message a first instance takes as "show yourself" (registered once per session).
UINT ShowInstanceMessage();

}  // namespace base
