// Tracked folders, their status timers, the console windows named in each status file,
// and the titles set on those windows.
#pragma once
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ThreadTimer.h"
#include "rubrant-classic/modFilePath.h"

namespace rubrant_classic {

inline constexpr int kStatusBytes = 523;
inline constexpr int kTextAreaBytes = 512;
inline constexpr int kDefaultInterval = 1000;
inline constexpr wchar_t kStatusFileName[] = L"vesp.dat";
inline constexpr wchar_t kHostExeName[] = L"QDL.EXE";
inline constexpr wchar_t kUnknownHostVersion[] = L"Quandrel v?.??";
// Folders that do not exist looked at per tick of their timer, in turn; all of them each tick while there are
// no more than this.
inline constexpr size_t kAbsentChecksPerTick = 128;

// The fixed image this program reads from a status file: the 11-byte header and 512 bytes of text.
#pragma pack(push, 1)
struct VespStatus {
    std::uint16_t SequenceNumber;
    std::uint32_t QuandHWND;
    char ReplyCode;
    char QuandScreenStatus;
    char QuandCommand;
    char QuandCommandChar;
    char ItemKind;
    char TextArea[kTextAreaBytes];

    // TextArea before its first NUL, from the ANSI code page; "" when the 512 bytes hold no NUL.
    std::wstring NewFilename() const;
    // QuandHWND as a handle (sign-extended, as 32-bit handle values are on 64-bit Windows).
    HWND Window() const noexcept;
    // The first kStatusBytes of bytes, missing bytes zero.
    static VespStatus FromBytes(const void* bytes, std::size_t count) noexcept;
};
#pragma pack(pop)
static_assert(sizeof(VespStatus) == kStatusBytes);

// The three title formats of a tracked folder. Every folder of one reading of the settings shares one copy: a
// format may be megabytes long, and the folders many.
struct TitleFormats {
    std::wstring Normal;
    std::wstring Maximized;
    std::wstring Minimized;
};

struct HostWindow {
    HWND Window = nullptr;  // nullptr marks an empty entry
    VespStatus Status{};
    int ShowState = 0;      // showCmd under which the current title was set
    bool Dirty = false;     // a newer status waits to be shown
    int Ordinal = 0;
};

struct TrackedFolder {
    UINT_PTR TimerId = 0;  // 0 in a dead entry; folders of the same period share one timer
    int Period = 0;
    std::wstring Folder;   // normalized, ends in "\"; empty in a dead entry
    std::wstring HostVersion;
    std::vector<HostWindow> Windows;
    double LastFileDate = 0;
    std::uint64_t LastWriteTime = 0;
    std::shared_ptr<const TitleFormats> Formats;
    // The folder did not exist at the last look. Such folders are not read on every tick: a few of them are
    // looked at per tick, in turn, so that a long list of folders that are gone costs little and delays no live
    // host's title. Set when the status file cannot be reached because a folder on its path is missing.
    bool Absent = false;
    // Newly tracked: read once as soon as the message loop runs, not one period later.
    bool FirstReadDue = false;
    // The window and sequence number whose window class was asked last, and the answer: the class is asked again
    // only when a status names another window or is new, not on every read.
    HWND ClassCheckedWindow = nullptr;
    std::uint16_t ClassCheckedSequence = 0;
    bool ClassCheckedConsole = false;
};

// The program-wide state. The program uses Vesp(); tests may make their own instances.
// One thread timer per period drives its folders. Not copyable: timers refer to it.
class VespState {
public:
    explicit VespState(base::TimerSource& timers = base::SystemTimers());
    VespState(const VespState&) = delete;
    VespState& operator=(const VespState&) = delete;
    // Kills the timers; titles are left as they are (UntrackAll restores them).
    ~VespState();

    int Interval = kDefaultInterval;
    bool TrustFileTime = false;
    bool Debug = false;
    // Receives what a timer tick raised; the tick itself never lets an error out.
    std::function<void(const std::exception&)> ErrorHook;

    // False, changing nothing, when the folder is tracked already. Period 0 means Interval.
    // Raises ApiError (source "SetTimer") when the timer cannot be made; the entry stays dead.
    bool TrackFolder(const std::wstring& path, const std::wstring& formatNormal,
                     const std::wstring& formatMaximized, const std::wstring& formatMinimized, int period = 0);
    // The same for one of many paths read together: the formats are shared, and the normalizer remembers the
    // folders above missing ones for the paths that follow.
    bool TrackFolder(const std::wstring& path, std::shared_ptr<const TitleFormats> formats, int period,
                     FolderNormalizer& names);
    // Restores the host version text on the folder's windows; nothing for a folder not tracked.
    void UntrackFolder(const std::wstring& path);
    void UntrackAll();
    // One tick of every folder on the timer with this id, in list order; an unknown id does nothing.
    void StatusTick(UINT_PTR timerId);

    const std::vector<TrackedFolder>& Folders() const noexcept { return folders_; }
    // The live entry for a folder (compared after normalization, without regard to case), or nullptr.
    const TrackedFolder* FindFolder(const std::wstring& path) const;
    int OrdinalCounter() const noexcept { return ordinal_; }

private:
    TrackedFolder* FindLive(const std::wstring& normalizedFolder);
    void UntrackEntry(size_t index);
    void FolderTick(TrackedFolder& folder);
    void CheckAbsent(UINT_PTR timerId);
    void FirstRead();
    void ReadStatus(TrackedFolder& folder);
    bool IsConsole(TrackedFolder& folder, const VespStatus& status);
    void Retitle(TrackedFolder& folder);
    void RemoveDeadTail();

    base::TimerSource& timerSource_;
    std::map<int, std::unique_ptr<base::ThreadTimer>> timers_;  // by period
    std::map<int, size_t> timerFolders_;                         // live folders per period
    std::vector<TrackedFolder> folders_;
    // The live entries by folder, in the form the case-blind comparison sees: tracking many folders costs each
    // one lookup, not a walk through the list.
    std::unordered_map<std::wstring, size_t> live_;
    int ordinal_ = 0;
    size_t absentCursor_ = 0;       // where the next look at absent folders begins
    base::ThreadTimer firstRead_;   // one tick soon after folders were tracked
};

// The process-wide instance.
VespState& Vesp();

// The process-wide instance's operations, under the names the program uses.
bool TrackFolder(const std::wstring& path, const std::wstring& formatNormal, const std::wstring& formatMaximized,
                 const std::wstring& formatMinimized, int period = 0);
void UntrackFolder(const std::wstring& path);
void UntrackAll();
void StatusTick(UINT_PTR timerId);

// WM_SETTEXT with SMTO_BLOCK and 1000 ms; true when the send succeeded.
bool SetWindowTitle(HWND window, const std::wstring& text);
// showCmd of the window's placement; nothing when it cannot be read.
std::optional<UINT> GetShowState(HWND window);
// True for a console window: "ConsoleWindowClass", and "WineConsoleClass" for hosts under Wine.
bool IsConsoleWindow(HWND window);
// FileDescription + " v" + FileVersion of folder + "QDL.EXE"; "Quandrel v?.??" without that file.
std::wstring GetHostVersion(const std::wstring& folder);

}  // namespace rubrant_classic
