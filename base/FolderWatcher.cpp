#include "base/FolderWatcher.h"

#include <cwctype>

#include "base/WinError.h"

namespace base {

namespace {
// Widening comes before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2
// give 4294967298.
std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }
}  // namespace

FolderListing ListFolder(const std::wstring& folder) {
    FolderListing listing;
    WIN32_FIND_DATAW found{};
    UniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0));
    if (!find) return listing;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::wstring key = found.cFileName;
        for (auto& c : key) c = static_cast<wchar_t>(std::towupper(c));
        listing[key] = {found.cFileName,
                        FileStamp{Join(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime),
                                  Join(found.nFileSizeHigh, found.nFileSizeLow)}};
    } while (FindNextFileW(find.get(), &found));
    return listing;
}

FolderChanges CompareListings(const FolderListing& before, const FolderListing& after) {
    FolderChanges changes;
    auto b = before.begin();
    auto a = after.begin();
    // Both maps are ordered by key: one walk over both.
    while (b != before.end() || a != after.end()) {
        // The smaller key is missing from the other side. Before {A, B} and after {B, C}: A is
        // removed, B compared, C added.
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            changes.removed.push_back(b->second.first);
            ++b;
        } else if (b == before.end() || a->first < b->first) {
            changes.added.push_back(a->second.first);
            ++a;
        } else {
            // A name that differs only in case has the same key, so it counts as changed only if
            // its stamp differs.
            if (!(a->second.second == b->second.second)) changes.changed.push_back(a->second.first);
            ++a;
            ++b;
        }
    }
    return changes;
}

namespace {

constexpr DWORD kFileChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

UniqueChangeNotification Watch(const std::wstring& folder, DWORD filter) {
    if (folder.empty()) return UniqueChangeNotification();
    return UniqueChangeNotification(::FindFirstChangeNotificationW(folder.c_str(), FALSE, filter));
}

// The folder a folder is in ("C:\a\Scripts\" gives "C:\a"); empty for a root.
std::wstring ParentOf(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0 || folder[slash - 1] == L':') return {};
    return folder.substr(0, slash);
}

}  // namespace

FolderWatcher::FolderWatcher(const std::wstring& folder, ChangedHandler onChanged, std::chrono::milliseconds quiet,
                             std::chrono::milliseconds recheck)
    : folder_(folder), parentFolder_(ParentOf(folder)), onChanged_(std::move(onChanged)),
      quietMs_(static_cast<UINT>(quiet.count())), settle_(WindowTimers()), recheck_(WindowTimers()),
      seen_(ListFolder(folder)), watch_(Watch(folder_, kFileChanges)),
      parent_(Watch(parentFolder_, FILE_NOTIFY_CHANGE_DIR_NAME)), watchWait_([this] { FolderSignalled(); }),
      parentWait_([this] { ParentSignalled(); }) {
    watchWait_.Wait(watch_.get());
    parentWait_.Wait(parent_.get());
    recheck_.Start(static_cast<UINT>(recheck.count()), [this] { Recheck(); });
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::FolderSignalled() {
    Changed();
    // Changes after this are notified again; those before are in the listing.
    if (!FindNextChangeNotification(watch_.get())) {
        watchWait_.Wait(nullptr);
        watch_.reset();  // opened again at the check
    }
    seen_ = ListFolder(folder_);
}

// A folder made, removed or renamed beside it: perhaps this one.
void FolderWatcher::ParentSignalled() {
    if (!FindNextChangeNotification(parent_.get())) {
        parentWait_.Wait(nullptr);
        parent_.reset();
    }
    Recheck();
}

// Closing the watch lets a removal marked on the folder finish; the listing tells what changed
// meanwhile, also what no notification reported.
void FolderWatcher::Recheck() {
    watchWait_.Wait(nullptr);
    watch_.reset();
    watch_ = Watch(folder_, kFileChanges);
    watchWait_.Wait(watch_.get());
    if (!parent_) {
        parent_ = Watch(parentFolder_, FILE_NOTIFY_CHANGE_DIR_NAME);
        parentWait_.Wait(parent_.get());
    }
    FolderListing now = ListFolder(folder_);
    if (now != seen_) Changed();
    seen_ = std::move(now);
}

// Every change starts the quiet moment anew; the owner hears of it once, when changes stop.
void FolderWatcher::Changed() {
    settle_.Start(quietMs_, [this] {
        settle_.Stop();
        if (onChanged_) onChanged_();
    });
}

}  // namespace base
