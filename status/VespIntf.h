// Host instances and their executables, the decoded status of a host, and the watchers that
// poll each host's status file and turn new statuses into events.
//
// Everything runs on the one user-interface thread. The unit keeps two process-wide registries,
// Executables() and Sentinels(); ClearRegistries() empties them at shutdown (watchers first).
// One thread timer per poll period drives every watcher of that period.
//
// Its code stands in three files by concern: VespIntf.cpp (the status records and the registries),
// VespIntfRegistry.cpp (the executables with their instances, and the scan for hosts) and
// VespIntfWatchers.cpp (the watchers); VespIntfShared.h holds what they share.
#pragma once
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/ThreadTimer.h"
#include "status/L_ProcessWindows.h"
#include "status/L_VersionInfoW.h"
#include "status/VespRecord.h"

namespace vesp {

class TInstance;
class TExecutable;
class TSentinel;

// ---------------------------------------------------------------- status

// One decoded status with the values derived from it.
class TQuandStatus {
public:
    // Makes the status and, with an instance, makes it that instance's current status (the
    // instance owns it from then on; a replaced status lives on while an event argument holds it).
    static std::shared_ptr<TQuandStatus> Create(const TSentinelData& data, TInstance* instance);
    // The same, with the instance looked up by QuandHWND (Executables().FindInstanceByWindow).
    static std::shared_ptr<TQuandStatus> Create(const TSentinelData& data);

    TSentinelData Data;
    TInstance* Instance = nullptr;  // not owned; cleared when the instance is destroyed
    std::string FileName;           // copy of NewFilename (8-bit)
    int ScreenIndex = 0;            // 0..8, position in "nlr7vxms"
    int KindIndex = 0;              // 0..2, position in "DF"
    SYSTEMTIME DecodedAt{};         // local time of decoding
};

// ---------------------------------------------------------------- event arguments
// A new argument object is made for every handler call; a handler may keep it.

struct TEventArgs {
    virtual ~TEventArgs() = default;
};

struct TStatusEventArgs : TEventArgs {
    // The instance's status before the one being reported (for an instance created by this very
    // status, a status with the same data); may be null.
    std::shared_ptr<TQuandStatus> Status;
};

struct TKeyboardEventArgs : TEventArgs {
    std::uint16_t Key = 0;  // byte value of QuandCommandChar
    bool Alt = false;       // QuandCommand was "~"
};

struct TCommandEventArgs : TEventArgs {
    std::string CommandLine;  // AssistCommand (8-bit)
    bool CharIsT = false;     // QuandCommandChar was "t"
    // Set by the handler: 0 or above 5 no reply, 1 "k", 2 "t", 3 "u", 4 "s" + ResponseText,
    // 5 "e" + ResponseText.
    std::uint8_t Response = 0;
    std::string ResponseText;
};

// Handlers: empty unless set; called with the sender instance.
using TNotifyEvent = std::function<void(TInstance& sender, const std::shared_ptr<TEventArgs>& args)>;
using TStatusEvent = std::function<void(TInstance& sender, const std::shared_ptr<TStatusEventArgs>& args)>;
using TKeyboardEvent = std::function<void(TInstance& sender, const std::shared_ptr<TKeyboardEventArgs>& args)>;
using TCommandEvent = std::function<void(TInstance& sender, const std::shared_ptr<TCommandEventArgs>& args)>;
// Receives errors that escape a handler or a reply write during a timer-driven poll.
using TErrorEvent = std::function<void(const std::exception& error)>;

// ---------------------------------------------------------------- instances

// Instances that share something; does not own them.
using TInstances = std::vector<TInstance*>;

// One running host process.
class TInstance {
public:
    explicit TInstance(DWORD processId, HWND window = nullptr);
    TInstance(const TInstance&) = delete;
    TInstance& operator=(const TInstance&) = delete;
    // Leaves its executable's and its watcher's lists and clears the back reference of its status.
    ~TInstance();

    HWND Window = nullptr;  // console window; null until found
    DWORD ProcessId = 0;
    // Unique for the life of the program, never reused (an address is): a key for what is kept
    // about an instance elsewhere.
    const std::uint64_t Serial;
    TSentinel* Sentinel = nullptr;                  // not owned; may be null
    TExecutable* Executable = nullptr;              // not owned
    const TFileVersionInfo* VersionInfo = nullptr;  // the executable's; not owned
    std::string Version;                            // FileVersion, 8-bit
    std::shared_ptr<TQuandStatus> Status;           // current status; null until the first one
    bool Closed = false;                            // sticky once true (see TakeWindow)
    bool Titled = false;                            // a SetTitle reached Window

    TStatusEvent OnChange;
    TStatusEvent OnUpdate;
    TStatusEvent OnSignalW;
    TKeyboardEvent OnKey;
    TNotifyEvent OnSignalH;
    TNotifyEvent OnSignalY;
    TCommandEvent OnAssist;
    TNotifyEvent OnQuit;

    // Sets Closed when Window no longer names a window; returns Closed.
    bool IsClosed();
    // The window's text; empty when closed. Raises base::WinError when the window does not
    // answer within 500 ms.
    std::wstring GetTitle();
    // Sets the window's text ("[:]" in front unless the second character is ":" or the text
    // starts with "Quandrel v"); nothing when closed. Raises base::WinError when the window does
    // not answer within 1000 ms.
    void SetTitle(const std::wstring& title);

    // True once the process that was set up has ended (then Closed is set too). An instance
    // made without set-up knows no process and never reports it ended. Process ids are reused,
    // so an ended instance must never answer for a new process of the same id.
    bool HasEnded();
    // A new console window of the living process: taken when the current one is gone (the
    // instance opens again unless the host said it was closing, or the process ended).
    // Returns whether the window is the instance's now.
    bool TakeWindow(HWND window);
    // The process opened at set-up (with the right to wait for it), held for HasEnded.
    void KeepProcess(base::UniqueHandle process) noexcept { process_ = std::move(process); }

private:
    friend class TQuandStatus;
    friend class TSentinel;
    void SetStatus(const std::shared_ptr<TQuandStatus>& status);
    base::UniqueHandle process_;  // held from set-up until the process is seen ended
    bool quitSeen_ = false;       // closed by the host's own "Q", not by a vanished window
    bool ended_ = false;          // HasEnded found the process ended
    // Every status that named this instance and still lives, to clear their back references.
    std::vector<std::weak_ptr<TQuandStatus>> statuses_;
};

// One host executable file.
class TExecutable {
public:
    // Raises base::WinError ERROR_FILE_NOT_FOUND when longPath names no file (or a folder).
    explicit TExecutable(std::wstring longPath);
    TExecutable(const TExecutable&) = delete;
    TExecutable& operator=(const TExecutable&) = delete;
    ~TExecutable();  // destroys its instances

    std::wstring LongPath;  // full, long-name form; the registry key (compared ignoring case)
    std::unique_ptr<TFileVersionInfo> VersionInfo;
    std::string Version;  // VersionInfo->FileVersion in the ANSI code page
    std::vector<std::unique_ptr<TInstance>> Instances;  // owned, in order of creation
};

// The executables registry (one per process: Executables()).
class TExecutables {
public:
    TExecutables() = default;
    TExecutables(const TExecutables&) = delete;
    TExecutables& operator=(const TExecutables&) = delete;
    ~TExecutables();

    std::vector<std::unique_ptr<TExecutable>> Items;  // owned, in order of addition
    TStatusEvent OnChange;

    auto begin() { return Items.begin(); }
    auto end() { return Items.end(); }

    // The entry for the file (key: full path in long-name form, compared ignoring case), added
    // when new. Raises base::WinError ERROR_FILE_NOT_FOUND when the path names no file.
    TExecutable& FindOrAddExecutable(const std::wstring& path);
    // The instance of that process, set up when new; null when it cannot be set up.
    TInstance* FindInstanceByProcess(DWORD processId);
    // The instance owning that window (or, failing that, an instance of the window's process);
    // null when there is none and none can be set up.
    TInstance* FindInstanceByWindow(HWND window);
    // An instance for the window of a status, watched by sentinel. Raises base::WinError
    // ERROR_INVALID_HANDLE when QuandHWND names no window, and the set-up's errors.
    TInstance& CreateInstanceFromStatus(TSentinel& sentinel, const TSentinelData& data);
    // The host scan over the process-id files in the temporary folder. Raises base::WinError
    // for the temp path and listing calls; an unreadable or malformed process-id file does not
    // stop the scan: the first such error is raised after every other file was served, and a
    // bad file is raised once, not again while it stays unchanged.
    void Pickup();
    // Destroys every executable and with them every instance.
    void Clear();

private:
    // What a scan knows of one "QNDT???" folder. Hosts that crashed leave theirs behind, and
    // they pile up: a scan lists the temporary folder again only when that folder changed, rereads
    // a process-id file only when its size or write time changed, and skips a folder whose
    // process was found ended until its file changes (see Pickup).
    struct TPidFolder {
        bool Known = false;  // Stamp and ProcessId (or Bad) are from a read of this file version
        ULONGLONG LastWrite = 0;
        ULONGLONG Size = 0;
        DWORD ProcessId = 0;
        bool Bad = false;   // the file could not be read or held no hexadecimal number
        bool Dead = false;  // no process to set up for ProcessId
        bool Served = false;  // a lookup after this file version was read found its host
    };
    // Lists the "QNDT???" folders again, keeping what is known of those still there.
    void ListPidFolders(const std::wstring& temp);
    // Serves one folder: reads its process-id file when changed and looks the process up.
    void PickupFolder(const std::wstring& pidFile, TPidFolder& folder, std::exception_ptr& firstError);
    std::map<std::wstring, TPidFolder> pidFolders_;  // by process-id file path, as last listed
    ULONGLONG listedStamp_ = 0;                      // write time of the temp folder when listed
    std::wstring listedFolder_;
    bool listed_ = false;
};

// ---------------------------------------------------------------- watchers

// The watcher of one status file; keeps the file open, shared with readers, writers and a host
// that deletes or replaces it, and follows a replaced file (CheckFile).
class TSentinel {
public:
    // Opens the file (reading and writing, else reading only). Raises base::WinError when the
    // file cannot be opened at all. Its ticks come from the list's timer for its interval.
    TSentinel(std::string path, TInstance* instance, UINT interval);
    TSentinel(const TSentinel&) = delete;
    TSentinel& operator=(const TSentinel&) = delete;
    // Clears the Sentinel of its instances that still point here, closes the file.
    ~TSentinel();

    std::string Path;       // 8-bit (ANSI code page), compared exactly
    bool ReadOnly = false;  // opened for reading only: replies are refused (see Poll)
    TInstances Instances;   // not owned
    std::uint16_t LastSequence = 0;
    HWND LastWindow = nullptr;
    TSentinelData LastData;  // the last valid status
    UINT Interval = 50;

    // The id of the list's timer for this watcher's interval (shared by every watcher of that
    // interval); 0 when the list has none.
    UINT_PTR TimerId() const noexcept;

    // One read-decode-dispatch cycle. Errors of handlers and of the reply write leave it (the
    // pair last seen is already updated). A reply chosen on a read-only watcher raises
    // base::WinError ERROR_ACCESS_DENIED instead of being written. A status is taken only for
    // a console window of a host process that this file serves.
    void Poll();
    // Compares the file at Path with the one held: a file deleted, or replaced by another (written
    // anew and renamed over it), is let go and the one now at Path opened. The pair last seen is
    // kept. Returns whether another file is held now.
    bool CheckFile();
    // Whether a file is held (a deleted one is let go until one is there again).
    bool IsOpen() const noexcept { return static_cast<bool>(file_); }

private:
    friend class TSentinels;
    // Opens Path (reading and writing, else reading only); false when it cannot be opened.
    bool Open();
    // Whether a status may name this instance: a host of the file this watcher reads.
    bool Serves(const TInstance& instance) const;
    base::UniqueFile file_;
};

// The watcher list (one per process: Sentinels()).
class TSentinels {
public:
    TSentinels() = default;
    TSentinels(const TSentinels&) = delete;
    TSentinels& operator=(const TSentinels&) = delete;
    ~TSentinels();

    std::vector<std::shared_ptr<TSentinel>> Items;  // in order of creation
    UINT Interval = 50;  // poll period for watchers created from now on
    TStatusEvent OnChange;
    TKeyboardEvent OnKeyPress;
    // Errors from timer-driven polls; without a hook they are dropped (a timer callback must
    // never let an exception out).
    TErrorEvent OnError;

    auto begin() { return Items.begin(); }
    auto end() { return Items.end(); }

    // The watcher whose Path equals path exactly; otherwise a new one for path and instance
    // (may be null), appended. Null when the file cannot be opened. An instance handed to an
    // existing watcher is not added to its Instances. Watchers of one interval share one timer:
    // each timer message costs a wake-up of the thread and round trips to the window system.
    TSentinel* FindOrAddSentinel(const std::string& path, TInstance* instance);
    // The host scan (Executables().Pickup()), then for every instance still without a watcher
    // (its file was missing or locked) another try, a check of every watcher's file (CheckFile),
    // and the first read of every watcher made since the last scan or tick, at once rather than a
    // period later. Errors of those reads go to OnError; the scan's own error is raised after.
    void Pickup();
    // One tick of the timer with that id, as the system delivers it: polls every watcher of its
    // interval, in list order; a tick of a timer that is not the list's stops it. Errors go to
    // OnError, and one watcher's error does not keep the others from their poll.
    void Tick(UINT_PTR timerId) noexcept { base::WindowTimers().Tick(timerId); }
    // Destroys every watcher and stops the timers; a tick already queued stops its timer.
    void Clear();
    // How many timers tick the watchers (one per poll period in use).
    size_t TimerCount() const noexcept { return timers_.size(); }
    // Starts every timer's period anew from now: a program whose own timers start at the same
    // moment has them fire in the same wake-up of the thread as a poll, not in one of their own.
    void RestartTimers();

private:
    friend class TSentinel;
    void Report(const std::exception& error) noexcept;
    void PollFresh();
    // Polls every watcher of the interval, in list order.
    void TickInterval(UINT interval);
    // By interval; on a hidden window (base::WindowTimers), the cheapest tick there is. Held by
    // pointer: a timer hands its owner to the tick and cannot move.
    std::map<UINT, std::unique_ptr<base::ThreadTimer>> timers_;
    std::vector<std::weak_ptr<TSentinel>> fresh_;  // not read yet
    unsigned long generation_ = 0;  // counts Clear, so a walk notices the list was emptied
};

// ---------------------------------------------------------------- the unit's registries

TExecutables& Executables();
TSentinels& Sentinels();
// Empties the watcher list, then the executables registry (the shutdown order).
void ClearRegistries();
// Shorthand for Sentinels().Pickup().
void Pickup();
// The process id in a host's "QDL.PID": its first 4 bytes laid over "0000", read as hexadecimal
// ("1A" gives 0x1A00). Raises base::WinError when the file cannot be read or the text is not
// hexadecimal (ERROR_INVALID_DATA).
DWORD ReadProcessIdFile(const std::wstring& path);
// Whether the module list of other processes can be read (psapi loads).
bool CanReadModuleLists() noexcept;
// The main module's path of a process opened with query rights; the image path where the module
// list is out of reach. Raises base::WinError when neither can be read.
std::wstring ProcessModulePath(HANDLE process);
// Gives the file the record's length, then writes the whole record from its start.
// Raises base::WinError when the file refuses it.
void RewriteFile(HANDLE file, const std::vector<std::uint8_t>& bytes);

}  // namespace vesp
