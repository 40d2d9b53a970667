/*
 * Turns the bytes of a status file into a TSentinelData and back, and builds replies and the
 * file's path from the host executable's path. Decoding runs from cheap to costly: length, header,
 * change test, the two terminators, then the checksum, and the first test that fails decides the
 * result. Encoding appends the same fields in the same order and sums them last, so both
 * directions must agree on the header offsets and on ComputeChecksum. No state is kept here; the
 * pair last seen belongs to the caller, who passes it to each DecodeRecord call.
 */
#include "status/VespRecord.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vesp {

namespace {

// Header offsets.
constexpr std::size_t kOffSequence = 0;
// Four bytes, 2 to 5. The offset is not a multiple of four, so the handle is assembled byte by
// byte rather than read through a wider pointer.
constexpr std::size_t kOffHwnd = 2;
constexpr std::size_t kOffReply = 6;
constexpr std::size_t kOffScreen = 7;
constexpr std::size_t kOffCommand = 8;
constexpr std::size_t kOffCommandChar = 9;
constexpr std::size_t kOffKind = 10;

std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80 or more
// shifted by 24 would not fit the signed range.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void DecodeHeader(const std::uint8_t* p, TSentinelData& data) {
    data.SequenceNumber = ReadU16(p + kOffSequence);
    data.QuandHWND = ReadU32(p + kOffHwnd);
    data.ReplyCode = static_cast<char>(p[kOffReply]);
    data.QuandScreenStatus = static_cast<char>(p[kOffScreen]);
    data.QuandCommand = static_cast<char>(p[kOffCommand]);
    data.QuandCommandChar = static_cast<char>(p[kOffCommandChar]);
    data.ItemKind = static_cast<char>(p[kOffKind]);
}

// One-based, so that 0 can mean "not found": 'r' in "nlr7vxms" gives 3. The loop ends at the NUL,
// so a zero letter also gives 0.
int PositionIn(const char* letters, char c) {
    for (int i = 0; letters[i] != '\0'; ++i)
        if (letters[i] == c) return i + 1;
    return 0;
}

// Keeps all up to and including the last separator and appends the name: "C:\Q\A.EXE" gives
// "C:\Q\" plus the name. Without a separator end stays 0 and the result is the bare name, relative
// to the current folder.
template <class Char>
std::basic_string<Char> StatusFilePathOf(std::basic_string_view<Char> exePath, const Char* name) {
    // ':' keeps a drive-relative path such as "C:QDL.EXE" on its drive.
    std::size_t end = 0;
    for (std::size_t i = exePath.size(); i > 0; --i) {
        const Char c = exePath[i - 1];
        if (c == Char('\\') || c == Char('/') || c == Char(':')) {
            end = i;
            break;
        }
    }
    std::basic_string<Char> path(exePath.substr(0, end));
    path += name;
    return path;
}

}  // namespace

std::uint16_t TSentinelData::StoredChecksum() const {
    return static_cast<std::uint16_t>(Checksum[0] | (Checksum[1] << 8));
}

// The rotation makes the sum depend on byte order: 01 02 gives 1, then 2 + 2 = 4, while 02 01
// gives 2, then 4 + 1 = 5. Additions wrap at 16 bits, and zero bytes yield 0.
std::uint16_t ComputeChecksum(const std::uint8_t* data, std::size_t count) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum = static_cast<std::uint16_t>((sum << 1) | (sum >> 15));
        sum = static_cast<std::uint16_t>(sum + data[i]);
    }
    return sum;
}

std::uint16_t ComputeChecksum(std::span<const std::uint8_t> bytes) {
    return ComputeChecksum(bytes.data(), bytes.size());
}

DecodeOutcome DecodeRecord(std::span<const std::uint8_t> bytes, TSeenPair* lastSeen) {
    DecodeOutcome out;
    if (bytes.size() < kMinRecordSize) {
        out.Result = DecodeResult::TooShort;
        return out;
    }
    const std::uint8_t* p = bytes.data();
    DecodeHeader(p, out.Data);

    if (lastSeen) {
        const TSeenPair pair{out.Data.SequenceNumber, out.Data.QuandHWND};
        // A caller's pair that is still zero and zero makes a record with sequence 0 and handle 0
        // count as Unchanged, even on the first read.
        if (pair == *lastSeen) {
            out.Result = DecodeResult::Unchanged;
            return out;
        }
        // Taken at once: a file that fails below is not looked at again until the pair changes.
        *lastSeen = pair;
    }

    // A terminator beyond the read limit cannot belong to a record below the size limit, so
    // scanning further would only cost time on a huge file.
    const std::size_t end = std::min(bytes.size(), kMaxReadSize);
    const auto* first = std::find(p + kHeaderSize, p + end, std::uint8_t{0});
    if (first == p + end) {
        // Both NULs and the checksum field would still follow.
        out.Result =
            end + 2 + kChecksumFieldSize > kMaxRecordSize ? DecodeResult::TooLarge : DecodeResult::NoTerminator;
        return out;
    }
    // When the first NUL is the last byte in range, this search is empty and returns the end,
    // which the next test catches.
    const auto* second = std::find(first + 1, p + end, std::uint8_t{0});
    if (second == p + end) {
        out.Result =
            end + 1 + kChecksumFieldSize > kMaxRecordSize ? DecodeResult::TooLarge : DecodeResult::NoTerminator;
        return out;
    }
    // A three-letter name and an empty command put the NULs at 14 and 15, so the checksum starts
    // at 16 and the record has 20 bytes.
    const std::size_t checksumAt = static_cast<std::size_t>(second - p) + 1;
    out.RecordSize = checksumAt + kChecksumFieldSize;
    if (out.RecordSize > kMaxRecordSize) {
        out.Result = DecodeResult::TooLarge;
        return out;
    }
    // Only the first two bytes of the checksum field are compared; the others may be cut off.
    if (bytes.size() < checksumAt + 2) {
        out.Result = DecodeResult::TooShort;
        return out;
    }

    out.Data.NewFilename.assign(reinterpret_cast<const char*>(p + kHeaderSize), reinterpret_cast<const char*>(first));
    out.Data.AssistCommand.assign(reinterpret_cast<const char*>(first + 1), reinterpret_cast<const char*>(second));
    // Bytes cut off at the end of the file stay zero, as initialised.
    for (std::size_t i = 0; i < kChecksumFieldSize && checksumAt + i < bytes.size(); ++i)
        out.Data.Checksum[i] = p[checksumAt + i];

    out.StoredChecksum = out.Data.StoredChecksum();
    // Covers the header, both texts and both NULs, the same span EncodeRecord sums.
    out.ComputedChecksum = ComputeChecksum(p, checksumAt);
    out.Result = out.StoredChecksum == out.ComputedChecksum ? DecodeResult::Valid : DecodeResult::ChecksumMismatch;
    return out;
}

std::string DescribeOutcome(const DecodeOutcome& outcome) {
    char buffer[160];
    switch (outcome.Result) {
        case DecodeResult::Valid:
            return "valid";
        case DecodeResult::Unchanged:
            return "unchanged: same sequence number and window handle as last seen";
        case DecodeResult::TooShort:
            // RecordSize is set only after both terminators were found, which tells a cut-off
            // checksum from a file below the minimum.
            if (outcome.RecordSize != 0) return "too short: the file ends inside the checksum field";
            return "too short: a status file has at least 17 bytes";
        case DecodeResult::NoTerminator:
            return "no terminator: the file name or the assist command lacks its NUL byte";
        case DecodeResult::ChecksumMismatch:
            std::snprintf(buffer, sizeof buffer, "checksum mismatch: stored 0x%04X, computed 0x%04X",
                          static_cast<unsigned>(outcome.StoredChecksum),
                          static_cast<unsigned>(outcome.ComputedChecksum));
            return buffer;
        case DecodeResult::TooLarge:
            if (outcome.RecordSize != 0) {
                std::snprintf(buffer, sizeof buffer, "too large: the record is %zu bytes, it must stay below 32768",
                              outcome.RecordSize);
                return buffer;
            }
            return "too large: the record must stay below 32768 bytes";
    }
    return "unknown result";
}

std::size_t EncodedSize(const TSentinelData& data) {
    return kMinRecordSize + data.NewFilename.size() + data.AssistCommand.size();
}

std::vector<std::uint8_t> EncodeRecord(const TSentinelData& data) {
    // A NUL inside a text would end it early and shift the checksum: the host would read garbage.
    if (data.NewFilename.find('\0') != std::string::npos || data.AssistCommand.find('\0') != std::string::npos)
        throw std::invalid_argument("status record text holds a NUL byte");
    const std::size_t size = EncodedSize(data);
    if (size > kMaxRecordSize)
        throw std::length_error("status record of " + std::to_string(size) + " bytes: it must stay below 32768 bytes");

    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    bytes.push_back(static_cast<std::uint8_t>(data.SequenceNumber));
    bytes.push_back(static_cast<std::uint8_t>(data.SequenceNumber >> 8));
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(data.QuandHWND >> shift));
    // The order must match offsets 6 to 10 in DecodeHeader.
    for (char c : {data.ReplyCode, data.QuandScreenStatus, data.QuandCommand, data.QuandCommandChar, data.ItemKind})
        bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.insert(bytes.end(), data.NewFilename.begin(), data.NewFilename.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), data.AssistCommand.begin(), data.AssistCommand.end());
    bytes.push_back(0);
    // Must come after the second NUL and before any checksum byte is appended.
    const std::uint16_t sum = ComputeChecksum(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(sum));
    bytes.push_back(static_cast<std::uint8_t>(sum >> 8));
    bytes.push_back(data.Checksum[2]);
    bytes.push_back(0);
    return bytes;
}

// Sequence number and window handle stay as read, so a reader that already holds this pair sees
// the reply as Unchanged. Checksum is still the old one here; EncodeRecord computes the new one.
TSentinelData MakeReply(const TSentinelData& read, char replyLetter, std::string_view text) {
    TSentinelData reply = read;
    reply.ReplyCode = replyLetter;
    if (replyLetter == kReplyDone || replyLetter == kReplyTrue || replyLetter == kReplyFalse)
        reply.AssistCommand = kReplyAck;
    else
        reply.AssistCommand.assign(text);
    return reply;
}

// A text with a NUL byte, or one that makes the record too long, throws from EncodeRecord before
// any bytes are returned.
std::vector<std::uint8_t> EncodeReply(const TSentinelData& read, char replyLetter, std::string_view text) {
    return EncodeRecord(MakeReply(read, replyLetter, text));
}

int ScreenIndex(char quandScreenStatus) {
    return PositionIn(kScreenLetters, quandScreenStatus);
}

int KindIndex(char itemKind) {
    return PositionIn(kKindLetters, itemKind);
}

std::wstring StatusFilePath(std::wstring_view hostExePath) {
    return StatusFilePathOf<wchar_t>(hostExePath, kStatusFileNameW);
}

std::string StatusFilePath(std::string_view hostExePath) {
    return StatusFilePathOf<char>(hostExePath, kStatusFileName);
}

}  // namespace vesp
