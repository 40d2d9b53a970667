// The log file of a program: "<Program>.log" beside it, or under the user's local application data
// folder ("Quand\") when the program's folder cannot be written. Each line starts with the local date
// and time; the file is shared for reading, writing and deleting so that an editor can read it while
// the program runs; at 1 MB it becomes "<Program>.log.1" (one old file kept) and a new one starts.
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
    // programPath: the program file; the log is named after it. Nothing is opened before the first line.
    explicit LogFile(std::wstring programPath, unsigned long long limit = kLogFileLimit);

    // Appends one line (UTF-8, CR LF) with the time stamp; a failure to write is dropped: the log must
    // never stop the program.
    void Write(const std::wstring& line) noexcept;
    // A message of the script engine: one line per line of text, two spaces per indent level.
    void WriteMessage(const std::wstring& text, int indent) noexcept;
    // Where the lines go (empty until the first line, or when no folder could be written).
    const std::wstring& Path() const noexcept { return path_; }
    // The folder the log is written to, working it out when no line was written yet.
    std::wstring FilePath();

private:
    bool Open();

    std::wstring programPath_;
    unsigned long long limit_;
    std::wstring path_;
    UniqueFile file_;
    // The guard's thread writes its line while the scripts' thread may be writing one.
    std::mutex lock_;
};

}  // namespace base
