/*
 * Lists a folder's files with their stamps, compares two such listings, and reports from a
 * background thread that something changed. That thread touches no owner state: it posts a message
 * to the relay window, whose handler restarts a timer on the owner's thread. The handler given by
 * the owner takes no arguments, so naming the changed files needs a fresh listing compared with a
 * kept one.
 */
#include "base/FolderWatcher.h"

#include <cwctype>

#include "base/WinError.h"

namespace base {

namespace {
constexpr UINT kChanged = WM_APP + 0x3A2;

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

FolderWatcher::FolderWatcher(const std::wstring& folder, ChangedHandler onChanged, std::chrono::milliseconds quiet)
    : onChanged_(std::move(onChanged)), quietMs_(static_cast<UINT>(quiet.count())), relay_(kChanged, [this](WPARAM, LPARAM) -> LRESULT {
          Changed();
          return 0;
      }),
      settle_(WindowTimers()) {
    stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) ThrowWinError(GetLastError(), L"CreateEventW");
    notification_ = FindFirstChangeNotificationW(
        folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    if (notification_ == INVALID_HANDLE_VALUE) ThrowWinError(GetLastError(), L"FindFirstChangeNotificationW");
    // Started last, because Run uses the event, the notification and the relay window at once.
    thread_ = std::thread([this] { Run(); });
}

FolderWatcher::~FolderWatcher() {
    // The thread must end before the notification it waits on is closed and the relay window it
    // posts to is destroyed.
    SetEvent(stop_.get());
    thread_.join();
    FindCloseChangeNotification(notification_);
}

void FolderWatcher::Run() {
    // Stop comes first: when both are signalled, the wait returns the lowest index.
    const HANDLE handles[] = {stop_.get(), notification_};
    const HWND relay = relay_.hwnd();
    for (;;) {
        const DWORD signalled = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        // A failed wait ends the thread too, instead of spinning.
        if (signalled != WAIT_OBJECT_0 + 1) return;
        PostMessageW(relay, kChanged, 0, 0);
        if (!FindNextChangeNotification(notification_)) return;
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
