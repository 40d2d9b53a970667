#include "base/FolderWatcher.h"

#include <cwctype>

#include "base/WinError.h"

namespace base {

namespace {
constexpr UINT kChanged = WM_APP + 0x3A2;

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
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            changes.removed.push_back(b->second.first);
            ++b;
        } else if (b == before.end() || a->first < b->first) {
            changes.added.push_back(a->second.first);
            ++a;
        } else {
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
    : folder_(folder), onChanged_(std::move(onChanged)), quietMs_(static_cast<UINT>(quiet.count())),
      recheckMs_(static_cast<DWORD>(recheck.count())), relay_(kChanged, [this](WPARAM, LPARAM) -> LRESULT {
          Changed();
          return 0;
      }),
      settle_(WindowTimers()), seen_(ListFolder(folder)) {
    stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) ThrowWinError(GetLastError(), L"CreateEventW");
    thread_ = std::thread([this] { Run(); });
}

FolderWatcher::~FolderWatcher() {
    SetEvent(stop_.get());
    thread_.join();
}

void FolderWatcher::Run() {
    const HWND relay = relay_.hwnd();
    const auto tell = [relay] { PostMessageW(relay, kChanged, 0, 0); };
    const std::wstring parentFolder = ParentOf(folder_);
    UniqueChangeNotification watch = Watch(folder_, kFileChanges);
    UniqueChangeNotification parent = Watch(parentFolder, FILE_NOTIFY_CHANGE_DIR_NAME);
    // Closing the watch lets a removal marked on the folder finish; the listing tells what changed
    // meanwhile, also what no notification reported.
    const auto recheck = [&] {
        watch.reset();
        watch = Watch(folder_, kFileChanges);
        if (!parent) parent = Watch(parentFolder, FILE_NOTIFY_CHANGE_DIR_NAME);
        FolderListing now = ListFolder(folder_);
        if (now != seen_) tell();
        seen_ = std::move(now);
    };
    for (;;) {
        HANDLE handles[3] = {stop_.get()};
        DWORD count = 1, watchAt = MAXDWORD, parentAt = MAXDWORD;
        if (watch) handles[watchAt = count++] = watch.get();
        if (parent) handles[parentAt = count++] = parent.get();
        const DWORD signalled = WaitForMultipleObjects(count, handles, FALSE, recheckMs_);
        if (signalled == WAIT_OBJECT_0) return;
        if (signalled == WAIT_OBJECT_0 + watchAt) {
            tell();
            // Changes after this are notified again; those before are in the listing.
            if (!FindNextChangeNotification(watch.get())) watch.reset();
            seen_ = ListFolder(folder_);
        } else if (signalled == WAIT_OBJECT_0 + parentAt) {
            // A folder made, removed or renamed beside it: perhaps this one.
            if (!FindNextChangeNotification(parent.get())) parent.reset();
            recheck();
        } else if (signalled == WAIT_TIMEOUT) {
            recheck();
        } else {
            // A handle the system no longer waits on: both are opened again at the check.
            watch.reset();
            parent.reset();
            recheck();
        }
    }
}

// Every change starts the quiet moment anew; the owner hears of it once, when changes stop.
void FolderWatcher::Changed() {
    settle_.Start(quietMs_, [this] {
        settle_.Stop();
        if (onChanged_) onChanged_();
    });
}

}  // namespace base
