#include "base/ScriptsWatch.h"

#include <windows.h>

#include "base/Automation.h"

namespace base {

namespace {

bool FolderExists(const std::wstring& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring MissingScriptsFolderText(const std::wstring& folder) {
    return L"The scripts folder \"" + folder + L"\" does not exist; its scripts are loaded when it is made.";
}

ScriptsWatch::ScriptsWatch(std::wstring folder, const HostSettings* settings, const StatusInHand* inHand, Hooks hooks)
    : folder_(std::move(folder)), hooks_(std::move(hooks)) {
    if (settings) {
        const unsigned seconds = settings->ScriptTimeLimit();
        watchdog_ = std::make_unique<CallWatchdog>(
            std::chrono::seconds(seconds), [this, seconds, settings, inHand](const GuardedCall& call) {
                EndStuckHost(call, seconds, *settings, hooks_.guardLog, inHand);
            });
    }
    Relist();
    if (!present_) hooks_.log(MissingScriptsFolderText(folder_));
    try {
        watcher_ = std::make_unique<FolderWatcher>(folder_, [this] { FolderChanged(); });
    } catch (const std::exception& e) {
        hooks_.log(L"The scripts folder is not watched: " + ErrorMessage(e));
    }
}

void ScriptsWatch::Relist() {
    listing_ = ListFolder(folder_);
    present_ = FolderExists(folder_);
}

void ScriptsWatch::FolderChanged() {
    const bool wasPresent = present_;
    FolderListing listing = ListFolder(folder_);
    const FolderChanges changes = CompareListings(listing_, listing);
    listing_ = std::move(listing);
    present_ = FolderExists(folder_);
    if (wasPresent && !present_) hooks_.log(MissingScriptsFolderText(folder_));
    if (!changes.empty() && hooks_.changed) hooks_.changed(changes);
}

}  // namespace base
