#include "modVesp.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/Handles.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Window.h"
#include "base/modError.h"
#include "base/Paths.h"
#include "modFilePath.h"
#include "modFileVersion.h"
#include "modTitle.h"

// The upper-casing of the system's ordinal case-blind comparison (CompareStringOrdinal), which folders are
// compared by; mingw declares it nowhere.
extern "C" __declspec(dllimport) WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

namespace rubrant_classic {

namespace {

// Two folders are the same when these are equal, exactly as base::EqualsNoCase finds them equal.
std::wstring FolderKey(const std::wstring& folder) {
    // Converts unit by unit, so the length stays the same: "C:\Host\" and "c:\host\" both give
    // "C:\HOST\".
    std::wstring key(folder);
    for (wchar_t& c : key) c = RtlUpcaseUnicodeChar(c);
    return key;
}

constexpr UINT kFirstReadDelayMs = USER_TIMER_MINIMUM;

// The status file cannot be reached because the folder (or one above it, a drive, a share) is not there, as
// against a folder that is there without a status file, or a file the host holds.
bool IsMissingFolderError(DWORD error) {
    switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::wstring VespStatus::NewFilename() const {
    const void* end = std::memchr(TextArea, '\0', sizeof TextArea);
    if (!end) return {};
    return base::ToWide(std::string_view(TextArea, static_cast<const char*>(end) - TextArea), CP_ACP);
}

HWND VespStatus::Window() const noexcept {
    // On 64-bit Windows 0xFFFF0012 becomes 0xFFFFFFFFFFFF0012; a zero-extended value would not
    // compare equal to the real handle.
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<std::int32_t>(QuandHWND)));
}

VespStatus VespStatus::FromBytes(const void* bytes, std::size_t count) noexcept {
    VespStatus status;
    // Clearing first covers a short file: with 11 bytes only the header is filled, and NewFilename
    // finds a NUL at once and gives "".
    std::memset(&status, 0, sizeof status);
    std::memcpy(&status, bytes, std::min<std::size_t>(count, sizeof status));
    return status;
}

VespState::VespState(base::TimerSource& timers) : timerSource_(timers), firstRead_(timers) {}

VespState::~VespState() = default;

TrackedFolder* VespState::FindLive(const std::wstring& normalizedFolder) {
    const auto found = live_.find(FolderKey(normalizedFolder));
    // The map holds indexes because the vector may move its entries as it grows; the returned
    // pointer is good only until the list next changes.
    return found == live_.end() ? nullptr : &folders_[found->second];
}

const TrackedFolder* VespState::FindFolder(const std::wstring& path) const {
    return const_cast<VespState*>(this)->FindLive(NormalizeFolder(path));
}

bool VespState::TrackFolder(const std::wstring& path, const std::wstring& formatNormal,
                            const std::wstring& formatMaximized, const std::wstring& formatMinimized, int period) {
    FolderNormalizer names;
    return TrackFolder(path, std::make_shared<const TitleFormats>(TitleFormats{formatNormal, formatMaximized, formatMinimized}),
                       period, names);
}

bool VespState::TrackFolder(const std::wstring& path, std::shared_ptr<const TitleFormats> formats, int period,
                            FolderNormalizer& names) {
    const NormalizedFolder normalized = names.Normalize(path);
    if (FindLive(normalized.Folder)) return false;

    TrackedFolder entry;
    entry.Folder = normalized.Folder;
    // A folder that is not there holds no QDL.EXE either: no need to ask.
    entry.HostVersion = normalized.Exists ? GetHostVersion(normalized.Folder) : std::wstring(kUnknownHostVersion);
    entry.Formats = std::move(formats);
    entry.Period = period == 0 ? Interval : period;
    entry.Absent = !normalized.Exists;
    entry.FirstReadDue = true;
    folders_.push_back(std::move(entry));

    // One timer message per period, not per folder: under Wine each wake-up costs more than a folder's read.
    const int timerPeriod = folders_.back().Period;
    auto& timer = timers_[timerPeriod];
    if (!timer) {
        timer = std::make_unique<base::ThreadTimer>(timerSource_);
        base::ThreadTimer* const ticking = timer.get();
        try {
            timer->Start(
                static_cast<UINT>(timerPeriod), [this, ticking] { StatusTick(ticking->id()); },
                // Nothing may leave a timer callback: the program shows the error and keeps ticking.
                [this](const std::exception& e) {
                    if (ErrorHook) ErrorHook(e);
                });
        } catch (const base::WinError& refused) {
            timers_.erase(timerPeriod);
            folders_.back().Folder.clear();
            base::RaiseApiError(refused.code(), L"SetTimer");
        }
    }
    folders_.back().TimerId = timer->id();
    ++timerFolders_[timerPeriod];
    live_.emplace(FolderKey(normalized.Folder), folders_.size() - 1);
    if (!firstRead_.Running()) {
        try {
            firstRead_.Start(kFirstReadDelayMs, [this] { FirstRead(); }, [this](const std::exception& e) {
                if (ErrorHook) ErrorHook(e);
            });
        } catch (const base::WinError&) {
            // The folder's own timer reads it one period later.
        }
    }
    return true;
}

void VespState::UntrackFolder(const std::wstring& path) {
    const auto found = live_.find(FolderKey(NormalizeFolder(path)));
    if (found != live_.end()) UntrackEntry(found->second);
}

void VespState::UntrackEntry(size_t index) {
    TrackedFolder* folder = &folders_[index];
    // The key comes from Folder, so this must run before Folder is cleared below.
    live_.erase(FolderKey(folder->Folder));
    folder->TimerId = 0;
    // The period's timer goes with its last folder.
    if (--timerFolders_[folder->Period] == 0) {
        timerFolders_.erase(folder->Period);
        timers_.erase(folder->Period);
    }
    if (folder->HostVersion.empty()) folder->HostVersion = GetHostVersion(folder->Folder);
    for (const auto& window : folder->Windows)
        if (window.Window) SetWindowTitle(window.Window, folder->HostVersion);
    folder->Windows.clear();
    folder->Folder.clear();
    folder->HostVersion.clear();
    RemoveDeadTail();
}

void VespState::UntrackAll() {
    // The entries' own folders, not their paths normalized once more: the live entries are known.
    for (size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].TimerId) UntrackEntry(i);
    ordinal_ = 0;
}

// Only the tail is removed, as erasing from the middle would shift the indexes held in the map.
// With entries 0, 1 and 2, untracking 1 leaves a gap; untracking 2 then removes both.
void VespState::RemoveDeadTail() {
    while (!folders_.empty() && folders_.back().TimerId == 0) folders_.pop_back();
}

void VespState::StatusTick(UINT_PTR timerId) {
    if (!timerId) return;
    // By index: the list is not changed during a tick, but an entry's address is no promise.
    for (size_t i = 0; i < folders_.size(); ++i) {
        TrackedFolder& folder = folders_[i];
        if (folder.TimerId != timerId) continue;
        if (!folder.Absent)
            FolderTick(folder);
        else if (!folder.Windows.empty())
            Retitle(folder);  // a host whose folder went away may still change its show state
    }
    CheckAbsent(timerId);
}

void VespState::CheckAbsent(UINT_PTR timerId) {
    size_t checked = 0;
    for (size_t seen = 0; seen < folders_.size() && checked < kAbsentChecksPerTick; ++seen) {
        if (absentCursor_ >= folders_.size()) absentCursor_ = 0;
        TrackedFolder& folder = folders_[absentCursor_++];
        if (folder.TimerId != timerId || !folder.Absent) continue;
        ++checked;
        FolderTick(folder);
    }
}

void VespState::FirstRead() {
    firstRead_.Stop();
    for (size_t i = 0; i < folders_.size(); ++i) {
        TrackedFolder& folder = folders_[i];
        if (!folder.FirstReadDue) continue;
        folder.FirstReadDue = false;
        if (folder.TimerId && !folder.Absent) FolderTick(folder);
    }
}

void VespState::FolderTick(TrackedFolder& folder) {
    const std::wstring path = folder.Folder + kStatusFileName;

    bool read = true;
    std::optional<std::uint64_t> writeTime;
    std::optional<double> fileDate;
    if (TrustFileTime) {
        writeTime = GetLastWriteTime(path);
        folder.Absent = !writeTime && IsMissingFolderError(::GetLastError());
        if (writeTime) {
            read = *writeTime > folder.LastWriteTime;
        } else if (folder.Period > 1000 && !folder.Absent) {
            fileDate = GetFileDateTime(path);
            read = fileDate && *fileDate > folder.LastFileDate;
        } else {
            read = false;
        }
    }
    if (read) {
        folder.LastFileDate = fileDate.value_or(0);
        folder.LastWriteTime = writeTime.value_or(0);
        ReadStatus(folder);
    }
    Retitle(folder);
}

void VespState::ReadStatus(TrackedFolder& folder) {
    const std::wstring path = folder.Folder + kStatusFileName;
    base::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    folder.Absent = !file && IsMissingFolderError(::GetLastError());
    if (!file) return;  // no status file yet, or the host holds it: the next tick tries again
    char bytes[kStatusBytes] = {};
    DWORD total = 0;
    while (total < sizeof bytes) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes + total, static_cast<DWORD>(sizeof bytes - total), &got, nullptr)) return;
        if (got == 0) break;
        total += got;
    }
    file.reset();

    const VespStatus status = VespStatus::FromBytes(bytes, total);
    const HWND window = status.Window();
    auto entry = std::find_if(folder.Windows.begin(), folder.Windows.end(),
                              [&](const HostWindow& w) { return w.Window == window; });
    if (entry == folder.Windows.end()) {
        HostWindow added;
        added.Window = window;
        added.Ordinal = ++ordinal_;
        folder.Windows.push_back(added);
        entry = std::prev(folder.Windows.end());
    }
    if (!IsConsole(folder, status)) {
        entry->Window = nullptr;
        entry->Dirty = false;
        while (!folder.Windows.empty() && !folder.Windows.back().Window) folder.Windows.pop_back();
    } else if (status.SequenceNumber != entry->Status.SequenceNumber) {
        entry->Status = status;
        entry->Dirty = true;
    }
}

bool VespState::IsConsole(TrackedFolder& folder, const VespStatus& status) {
    const HWND window = status.Window();
    // The sequence number is part of the check because Windows can reuse a handle value for
    // another window.
    if (window != folder.ClassCheckedWindow || status.SequenceNumber != folder.ClassCheckedSequence) {
        folder.ClassCheckedWindow = window;
        folder.ClassCheckedSequence = status.SequenceNumber;
        folder.ClassCheckedConsole = IsConsoleWindow(window);
    }
    return folder.ClassCheckedConsole;
}

void VespState::Retitle(TrackedFolder& folder) {
    const TitleFormats& formats = *folder.Formats;
    for (auto& window : folder.Windows) {
        if (!window.Window) continue;
        const std::optional<UINT> state = GetShowState(window.Window);
        const bool needed = window.Dirty || (state && static_cast<int>(*state) != window.ShowState);
        if (!needed) continue;
        const std::wstring title =
            BuildTitle(folder.Folder, folder.HostVersion, formats, window.Ordinal, window.Status, state, Debug);
        if (SetWindowTitle(window.Window, title)) {
            if (state) window.ShowState = static_cast<int>(*state);
            window.Dirty = false;
        }
    }
}

VespState& Vesp() {
    static VespState state;
    return state;
}

bool TrackFolder(const std::wstring& path, const std::wstring& formatNormal, const std::wstring& formatMaximized,
                 const std::wstring& formatMinimized, int period) {
    return Vesp().TrackFolder(path, formatNormal, formatMaximized, formatMinimized, period);
}
void UntrackFolder(const std::wstring& path) { Vesp().UntrackFolder(path); }
void UntrackAll() { Vesp().UntrackAll(); }
void StatusTick(UINT_PTR timerId) { Vesp().StatusTick(timerId); }

bool SetWindowTitle(HWND window, const std::wstring& text) {
    DWORD_PTR result = 0;
    // A window that hangs can hold up the calling thread for about a second. The window's own
    // answer in result is ignored.
    return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK, 1000,
                               &result) != 0;
}

std::optional<UINT> GetShowState(HWND window) {
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement fails unless length is set first.
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return std::nullopt;
    return placement.showCmd;
}

bool IsConsoleWindow(HWND window) {
    if (!window) return false;
    const std::wstring className = base::ClassName(window);
    // Under Wine a console window has its own class; accepting it lets the program serve hosts
    // that run there. On Windows only the first name ever occurs.
    return className == L"ConsoleWindowClass" || className == L"WineConsoleClass";
}

std::wstring GetHostVersion(const std::wstring& folder) {
    const std::wstring exe = base::WithTrailingBackslash(folder) + kHostExeName;
    const DWORD attributes = GetFileAttributesW(exe.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kUnknownHostVersion;
    const FileVersionStrings strings = GetFileVersionStrings(exe);
    std::wstring text = strings.FileDescription + L" v" + strings.FileVersion;
    return text.empty() ? std::wstring(kUnknownHostVersion) : text;
}

}  // namespace rubrant_classic
