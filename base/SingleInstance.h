// One running instance per file. The first instance owns a mutex in the session's namespace, named
// after the program and the identity of a file (its volume and its index there), so that every
// spelling of one file (an 8.3 name, another letter case, a substituted drive, a junction) is one
// instance, while copies in other folders run side by side. The first instance publishes a window
// through which a second start hands it a command (base/ControlSwitch); a program that starts itself
// again passes a wait, so that the new process takes over the lock once the old one has ended.
#pragma once
#include <windows.h>

#include <string>

#include "base/ControlSwitch.h"
#include "base/Handles.h"

namespace base {

// The identity of the file or folder at path: its volume's serial number and its index on the
// volume, 24 hexadecimal digits, read once from the file system. For a path that cannot be opened,
// a hash of its full path with letter case ignored (16 digits).
std::wstring ProgramKey(const std::wstring& path);

class SingleInstance {
public:
    // programName: the program's own word ("Corvel"), the start of the object names. path: the file
    // (or folder) whose identity the lock is named after: the program file for one copy per file.
    // waitMs: how long to wait for a running instance to end (0: not at all, INFINITE: as long as it takes).
    SingleInstance(const std::wstring& programName, const std::wstring& path, DWORD waitMs = 0);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // True when another instance of the same file holds the lock (after the wait, if any).
    bool AnotherRunning() const noexcept { return !owner_; }

    // In the first instance: the window a second start reaches (null withdraws it). False when the
    // window cannot be published (a second start then finds no window); never raises.
    bool PublishWindow(HWND window) noexcept;
    // In a second instance: the window the first one published, when it still belongs to the process
    // that published it; else null.
    HWND FirstWindow() const noexcept;

    // "Local\" programName "-" ProgramKey(path); no other "\" in it.
    static std::wstring MutexName(const std::wstring& programName, const std::wstring& path);

private:
    std::wstring name_;
    UniqueHandle mutex_;
    UniqueHandle shared_;  // a small section holding the published window; null when it cannot be made
    bool owner_ = false;
};

// In a second instance: hands command to the first one through its published window, waiting up to
// waitMs for a first instance still starting to publish it. Show also lets its process take the
// foreground. False when no window was published.
bool HandToFirstInstance(const SingleInstance& instance, ControlCommand command, DWORD waitMs = 5000);

// After the lock was taken: the exit code when this start ends here, or nothing when this is the first
// instance and runs. A second start hands its switch (without one: plainSecondStart; None hands
// nothing) to the first and ends with kExitHandedOver, or kExitNoRunningCopy when a switch could not
// be handed over. A first instance started with a switch for a running copy ends with kExitNoRunningCopy.
std::optional<int> EndOfStart(const SingleInstance& instance, ControlCommand command,
                              ControlCommand plainSecondStart = ControlCommand::None);

// In the first instance's window procedure: the command a second start handed over, when message is one.
std::optional<ControlCommand> HandedCommand(UINT message, WPARAM wParam) noexcept;

}  // namespace base
