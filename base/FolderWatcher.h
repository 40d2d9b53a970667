// Watching a folder for changes to its files. The owner's thread waits on the system's change
// notification in its message loop (base/HandleWaits.h: no thread of its own), gathers changes for
// a quiet moment (a save in several writes, a copy of many files) and then calls the owner once.
// What changed is found by comparing two listings of the folder, a plain function tests drive directly.
// The folder may be missing at the start, removed, or renamed away and made again: the watcher then
// watches its parent for it to appear and checks now and then that the folder watched is still the
// one at the path. A removal does not always notify (under Wine a folder being watched is only
// marked for removal and stays until the watch is closed), so each check closes the watch and opens
// it again, and compares a listing taken then with the one before.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/HandleWaits.h"
#include "base/Handles.h"
#include "base/ThreadTimer.h"

namespace base {

struct FileStamp {
    std::uint64_t writeTime = 0;
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};
// The files directly in a folder by name (as listed; the system's names ignore case, so the key is
// the name in upper case), without subfolders. An unreadable or missing folder lists nothing.
using FolderListing = std::map<std::wstring, std::pair<std::wstring, FileStamp>>;
FolderListing ListFolder(const std::wstring& folder);

struct FolderChanges {
    std::vector<std::wstring> added, removed, changed;  // file names as listed
    bool empty() const noexcept { return added.empty() && removed.empty() && changed.empty(); }
};
// A rename shows as one name removed and one added.
FolderChanges CompareListings(const FolderListing& before, const FolderListing& after);

class FolderWatcher {
public:
    using ChangedHandler = std::function<void()>;

    // Created on the owner's thread, whose message loop waits on the notifications; onChanged runs
    // there, quiet after the last change reported, also when the folder appears or goes. recheck: how
    // often the folder is checked (a timer of that thread). Raises WinError when the system gives no
    // timer for the watch; a folder missing is no error.
    FolderWatcher(const std::wstring& folder, ChangedHandler onChanged,
                  std::chrono::milliseconds quiet = std::chrono::milliseconds(300),
                  std::chrono::milliseconds recheck = std::chrono::milliseconds(1000));
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
    ~FolderWatcher();

private:
    void FolderSignalled();
    void ParentSignalled();
    void Recheck();
    void Changed();

    const std::wstring folder_;
    const std::wstring parentFolder_;
    ChangedHandler onChanged_;
    const UINT quietMs_;
    ThreadTimer settle_;
    ThreadTimer recheck_;
    FolderListing seen_;  // as listed at the last notification or check
    // The registrations go before the handles they wait on.
    UniqueChangeNotification watch_;
    UniqueChangeNotification parent_;
    HandleWait watchWait_;
    HandleWait parentWait_;
};

}  // namespace base
