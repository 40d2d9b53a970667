// What both script models start with once they know their scripts folder: the guard against script
// calls that never return, wired to EndStuckHost, and the watch on the folder. At each notification
// the watch lists the folder again, compares it with the last listing and hands the owner what changed;
// a folder missing at the start, or gone later, is named in the log and watched for until it is made.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "base/CallWatchdog.h"
#include "base/FolderWatcher.h"
#include "base/HostSettings.h"
#include "base/StuckScript.h"

namespace base {

// The log line of a scripts folder that is not there.
std::wstring MissingScriptsFolderText(const std::wstring& folder);

class ScriptsWatch {
public:
    struct Hooks {
        // A line for the host's log, on the owner's thread.
        std::function<void(const std::wstring& line)> log;
        // The guard's last line, on the thread the guard checks from (see EndStuckHost).
        std::function<void(const std::wstring& line)> guardLog;
        // What changed in the folder, on the owner's thread; never empty.
        std::function<void(const FolderChanges& changes)> changed;
    };

    // Created on the owner's thread. settings null: no guard; settings and inHand outlive the watch.
    // A folder that cannot be watched at all is logged, and the guard still runs.
    ScriptsWatch(std::wstring folder, const HostSettings* settings, const StatusInHand* inHand, Hooks hooks);
    ScriptsWatch(const ScriptsWatch&) = delete;
    ScriptsWatch& operator=(const ScriptsWatch&) = delete;

    // Null without a guard.
    CallWatchdog* Watchdog() const noexcept { return watchdog_.get(); }
    // Before a load of the whole folder: later changes are compared with what that load reads.
    void Relist();

private:
    void FolderChanged();

    const std::wstring folder_;
    Hooks hooks_;
    std::unique_ptr<CallWatchdog> watchdog_;
    FolderListing listing_;
    bool present_ = false;  // whether the folder was there at the last listing
    std::unique_ptr<FolderWatcher> watcher_;
};

}  // namespace base
