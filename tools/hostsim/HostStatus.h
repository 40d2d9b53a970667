// What the simulated host publishes: composes status records from commands (sequence counter,
// defaults, previous path), writes them to "vesp.dat" and reads back the replies of assistants.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/hostsim/CommandParser.h"
#include "status/VespRecord.h"

namespace hostsim {

UINT ToWindowsCodePage(CodePage cp);

class HostStatus {
public:
    // `initialPath` is the first default NewFilename (the host's own folder).
    HostStatus(std::wstring statusPath, std::uint32_t ownWindow, std::wstring initialPath);

    const std::wstring& statusPath() const noexcept { return statusPath_; }
    const std::wstring& currentPath() const noexcept { return path_; }
    char currentScreen() const noexcept { return screen_; }

    // Builds the record for the arguments: defaults filled in, the sequence counter and the
    // previous path advanced. Throws CommandError for a character that is not one 8-bit character.
    vesp::TSentinelData Compose(const StatusArgs& args);

    // The file's bytes for a record; badsum stores the checksum plus one.
    static std::vector<std::uint8_t> Encode(const vesp::TSentinelData& data, bool badsum);

    // Writes the bytes as the whole file (from offset 0, cut to their length), shared with readers.
    void WriteFile(const std::vector<std::uint8_t>& bytes) const;
    void WriteFile(const std::string& bytes) const;

    // Deletes the file (as a host that starts its file anew does).
    void DeleteFile() const;
    // Writes the bytes to a new file beside it and puts that file in its place (the safe way to
    // write a file): ReplaceFileW, or a rename when there is no file yet.
    void ReplaceFile(const std::vector<std::uint8_t>& bytes) const;

    // The reply to `sent` if the file holds one: a valid record with the same sequence number and
    // window whose ReplyCode is no longer "-". Nothing while the file cannot be read.
    std::optional<vesp::TSentinelData> ReadReply(const vesp::TSentinelData& sent) const;

private:
    std::wstring statusPath_;
    std::uint32_t ownWindow_;
    std::wstring path_;
    char screen_ = 'n';
    std::uint16_t lastSeq_ = 0;
};

// The 8-bit text of a record converted to UTF-8 from the code page it was written in.
std::string TextToUtf8(const std::string& text, CodePage cp);

}  // namespace hostsim
