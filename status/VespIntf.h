// Host instances and their executables, the decoded status of a host, and the watchers that
// poll each host's status file and turn new statuses into events.
//
// Everything runs on the one user-interface thread. The unit keeps two process-wide registries,
// Executables() and Sentinels(); ClearRegistries() empties them at shutdown (watchers first).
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
    TSentinel* Sentinel = nullptr;                  // not owned; may be null
    TExecutable* Executable = nullptr;              // not owned
    const TFileVersionInfo* VersionInfo = nullptr;  // the executable's; not owned
    std::string Version;                            // FileVersion, 8-bit
    std::shared_ptr<TQuandStatus> Status;           // current status; null until the first one
    bool Closed = false;                            // sticky once true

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

private:
    friend class TQuandStatus;
    void SetStatus(const std::shared_ptr<TQuandStatus>& status);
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
    // for the temp path and listing calls and for an unreadable or malformed process-id file.
    void Pickup();
    // Destroys every executable and with them every instance.
    void Clear();

private:
    // A process-id file as last read: a scan reopens only a file whose size or write time has
    // changed since, and only a stamp old enough to be unique is kept (see Pickup).
    struct TPidFileStamp {
        ULONGLONG LastWrite = 0;
        ULONGLONG Size = 0;
        DWORD ProcessId = 0;
    };
    // The process id in the file, from its stamp when that is unchanged.
    DWORD PidFileProcessId(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& attributes,
                           std::map<std::wstring, TPidFileStamp>& seen);
    std::map<std::wstring, TPidFileStamp> pidFiles_;  // by path, the files of the last scan
};

// ---------------------------------------------------------------- watchers

// The watcher of one status file; keeps the file open for its whole life.
class TSentinel {
public:
    // Opens the file (reading and writing, else reading only) and starts its thread timer.
    // Raises base::WinError when the file cannot be opened at all.
    TSentinel(std::string path, TInstance* instance, UINT interval);
    TSentinel(const TSentinel&) = delete;
    TSentinel& operator=(const TSentinel&) = delete;
    // Stops the timer, clears the Sentinel of its instances that still point here, closes the file.
    ~TSentinel();

    std::string Path;       // 8-bit (ANSI code page), compared exactly
    bool ReadOnly = false;  // opened for reading only: replies are refused (see Poll)
    TInstances Instances;   // not owned
    std::uint16_t LastSequence = 0;
    HWND LastWindow = nullptr;
    TSentinelData LastData;  // the last valid status
    UINT Interval = 50;

    UINT_PTR TimerId() const noexcept { return timer_.id(); }

    // One read-decode-dispatch cycle. Errors of handlers and of the reply write leave it (the
    // pair last seen is already updated). A reply chosen on a read-only watcher raises
    // base::WinError ERROR_ACCESS_DENIED instead of being written.
    void Poll();
    // Starts the period anew from now, keeping the timer id.
    void RestartTimer();

private:
    friend class TSentinels;
    base::UniqueFile file_;
    base::UniqueTimer timer_;
    std::vector<std::uint8_t> buffer_;  // reused by every poll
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
    // existing watcher is not added to its Instances. A new watcher restarts every watcher's
    // timer, so that all of them tick in one wake-up of the thread rather than one each.
    TSentinel* FindOrAddSentinel(const std::string& path, TInstance* instance);
    // The watcher with that timer id, or null.
    TSentinel* FindByTimer(UINT_PTR timerId);
    // The host scan (Executables().Pickup()).
    void Pickup();
    // Destroys every watcher; a tick already queued finds no watcher and stops its timer.
    void Clear();

    // The thread-timer procedure of every watcher: polls the watcher with that timer id, or
    // kills the timer when there is none. Never lets an exception out.
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR timerId, DWORD) noexcept;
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

}  // namespace vesp
