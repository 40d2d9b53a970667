// The host's status file as the component reads and answers it: one kept-open handle, a whole
// record per read, and replies written only over the status they answer.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Handles.h"
#include "status/VespRecord.h"

namespace vespcom {

class TStatusFile {
public:
    // Opens the file for reading and writing (else reading only), shared with every reader,
    // writer and deleter so that the host can rewrite or replace it. Raises base::WinError when
    // it cannot be opened at all.
    explicit TStatusFile(std::wstring path);
    TStatusFile(const TStatusFile&) = delete;
    TStatusFile& operator=(const TStatusFile&) = delete;

    const std::wstring& Path() const noexcept { return path_; }
    bool ReadOnly() const noexcept { return readOnly_; }

    // The record the file holds now, or nothing when it holds no valid record (too short, a
    // text without its terminator, a wrong checksum, too large) or cannot be read. A file the
    // host has replaced is noticed within kReplacementCheckMs.
    std::optional<vesp::TSentinelData> Read();

    // Looking the name up costs several times the read itself (three calls, about 10 us against 2
    // under Wine); the poller reads every 250 ms at rest and every 3 ms while the host runs an
    // assist command, and a host that replaces its file is rare, so the name is looked at once a
    // second and every read in between costs the read alone. A status written into the file is
    // still seen at the next read.
    static constexpr ULONGLONG kReplacementCheckMs = 1000;

    // Writes the reply to `answered` (reply letter and text as vesp::MakeReply makes them) unless
    // the file no longer holds that status: the host may have published a newer one since it was
    // read, and writing the old record back would destroy it. True when the reply was written.
    // Raises base::WinError when the file is open for reading only or the write fails, and the
    // codec's std::invalid_argument / std::length_error for a text that cannot be stored.
    bool WriteReply(const vesp::TSentinelData& answered, char letter, std::string_view text);

private:
    base::UniqueFile OpenFile(bool& readOnly) const;
    // A host that writes its status to a new file and renames it into the name leaves the
    // kept-open handle on the old file; reopen by name when the name now means another file.
    // Without force, at most once per kReplacementCheckMs.
    void ReopenIfReplaced(bool force);
    std::optional<vesp::TSentinelData> ReadRecord(bool forceReplacementCheck);

    std::wstring path_;
    base::UniqueFile file_;
    bool readOnly_ = false;
    ULONGLONG nextReplacementCheck_ = 0;  // GetTickCount64
    std::unique_ptr<std::uint8_t[]> buffer_;  // the largest record's size, reused by every read
};

}  // namespace vespcom
