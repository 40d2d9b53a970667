// The log file of a program: "<Program>.log" beside it, or under the user's local application data
// folder ("Quand\") when the program's folder cannot be written; the choice is made at the first line
// and holds for the whole run. Each line starts with the local date and time and is appended at the
// end of the file in one write, so copies that share one log (the fallback folder is per user, not
// per program folder) never overwrite each other's lines. The file is shared for reading, writing and
// deleting so that an editor can read it while the program runs. At 1 MB it becomes
// "<Program>.log.1" in one step, replacing the older one, and a new file starts; while a reader holds
// the log so that it cannot be renamed, its lines are copied to "<Program>.log.1" and the log starts
// again empty; when neither works the lines go on to the log and rotation is tried again later.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>

#include "base/Handles.h"

namespace base {

inline constexpr unsigned long long kLogFileLimit = 1024 * 1024;

// "2026-12-25 23:59:01.250 " for the given local time.
std::wstring LogTimeStamp(const SYSTEMTIME& local);

class LogFile {
public:
    // programPath: the program file; the log is named after it. fallbackFolder: where the log goes when
    // the program's folder cannot be written (empty: "Quand" in the user's local application data).
    // Nothing is opened before the first line.
    explicit LogFile(std::wstring programPath, unsigned long long limit = kLogFileLimit,
                     std::wstring fallbackFolder = {});

    // Appends one line (UTF-8, CR LF) with the time stamp; a failure to write is dropped: the log must
    // never stop the program.
    void Write(const std::wstring& line) noexcept;
    // A message of the script engine: one line per line of text, two spaces per indent level.
    void WriteMessage(const std::wstring& text, int indent) noexcept;
    // The file the lines go to, choosing it when no line was written yet; empty when no folder can be
    // written.
    std::wstring FilePath();

private:
    bool Open();
    void Rotate();
    bool StillOurs() const;
    bool CopyAndEmpty(const std::wstring& old);

    std::wstring programPath_;
    unsigned long long limit_;
    std::wstring fallbackFolder_;
    std::wstring path_;  // fixed once chosen
    UniqueFile file_;
    // Shared by every writer of path_ (copies of the program, in any process): one rotates at a time,
    // and no line is written while a copy of the log is taken.
    UniqueHandle writers_;
    // The size at which a rotation that failed is tried again.
    unsigned long long retryAt_ = 0;
    // The guard's thread writes its line while the scripts' thread may be writing one.
    std::mutex lock_;
};

}  // namespace base
