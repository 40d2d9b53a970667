// The Vesp status record: byte layout of "vesp.dat", its checksum, decoding with the change
// test, encoding and reply records. Plain C++ without Windows headers, so that it also builds
// natively for the fuzzer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesp {

// ---------------------------------------------------------------- layout and limits
inline constexpr char kStatusFileName[] = "vesp.dat";
inline constexpr wchar_t kStatusFileNameW[] = L"vesp.dat";

inline constexpr std::size_t kHeaderSize = 11;        // SequenceNumber .. ItemKind
inline constexpr std::size_t kChecksumFieldSize = 4;  // only the first two bytes are compared
inline constexpr std::size_t kMinRecordSize = 17;     // both texts empty
// The checksum count and the host's positions are 16-bit: a record must stay below 32,768 bytes.
inline constexpr std::size_t kMaxRecordSize = 32767;
// The most a reader ever needs to read: anything beyond cannot belong to a valid record.
inline constexpr std::size_t kMaxReadSize = 32768;

// ---------------------------------------------------------------- letters
// ReplyCode
inline constexpr char kReplyPending = '-';  // an assist command waits for its answer
inline constexpr char kReplyDone = 'k';
inline constexpr char kReplyTrue = 't';
inline constexpr char kReplyFalse = 'u';
inline constexpr char kReplyText = 's';
inline constexpr char kReplyError = 'e';
inline constexpr char kReplyAck[] = "I";  // AssistCommand of a "k", "t" or "u" reply

// QuandCommand
inline constexpr char kCommandUpdate = '@';
inline constexpr char kCommandSignalW = 'w';
inline constexpr char kCommandSignalH = 'h';
inline constexpr char kCommandClosing = 'Q';
inline constexpr char kCommandSignalY = 'y';
inline constexpr char kCommandAssist = 'Y';
inline constexpr char kCommandKey = '^';
inline constexpr char kCommandAltKey = '~';

// QuandScreenStatus; the screen index is the position in kScreenLetters (1..8)
inline constexpr char kScreenLetters[] = "nlr7vxms";
inline constexpr char kScreenAutoView = '7';
inline constexpr char kScreenViewer = 'v';
inline constexpr char kScreenExecute = 'x';
inline constexpr char kScreenMenu = 'm';
inline constexpr char kScreenStats = 's';

// ItemKind; the kind index is the position in kKindLetters (1..2)
inline constexpr char kKindLetters[] = "DF";
inline constexpr char kKindDirectory = 'D';
inline constexpr char kKindFile = 'F';

// ---------------------------------------------------------------- record
// The in-memory image of one status file. Texts are 8-bit, in the code page the host wrote.
struct TSentinelData {
    std::uint16_t SequenceNumber = 0;
    std::uint32_t QuandHWND = 0;
    char ReplyCode = 0;
    char QuandScreenStatus = 0;
    char QuandCommand = 0;
    char QuandCommandChar = 0;
    char ItemKind = 0;
    std::string NewFilename;
    std::string AssistCommand;
    std::array<std::uint8_t, 4> Checksum{};  // as read; bytes 0-1 the stored checksum, low first

    // The stored 16-bit checksum (bytes 0 and 1 of Checksum).
    std::uint16_t StoredChecksum() const;

    bool operator==(const TSentinelData&) const = default;
};

// The pair by which a reader recognises a new status. Starts at zero and zero.
struct TSeenPair {
    std::uint16_t SequenceNumber = 0;
    std::uint32_t QuandHWND = 0;

    bool operator==(const TSeenPair&) const = default;
};

enum class DecodeResult {
    Valid,             // Data holds the status
    Unchanged,         // same pair as last seen; nothing decoded beyond the header
    TooShort,          // fewer than 17 bytes, or the file ends inside the checksum
    NoTerminator,      // a text lacks its NUL
    ChecksumMismatch,  // StoredChecksum != ComputedChecksum
    TooLarge,          // the record would be 32,768 bytes or longer
};

struct DecodeOutcome {
    DecodeResult Result = DecodeResult::TooShort;
    // The header fields of Data are set for every result except a TooShort of under 17 bytes;
    // the texts and Checksum only for Valid and ChecksumMismatch.
    TSentinelData Data;
    std::uint16_t StoredChecksum = 0;    // set for Valid and ChecksumMismatch
    std::uint16_t ComputedChecksum = 0;  // set for Valid and ChecksumMismatch
    std::size_t RecordSize = 0;          // 17 + L1 + L2 once both terminators are found, else 0

    bool IsValid() const { return Result == DecodeResult::Valid; }
};

// ---------------------------------------------------------------- operations
// Rotate the 16-bit register left by one, then add the byte; over `count` bytes from `data`.
std::uint16_t ComputeChecksum(const std::uint8_t* data, std::size_t count);
std::uint16_t ComputeChecksum(std::span<const std::uint8_t> bytes);

// Decodes the bytes of a status file. With `lastSeen`, applies the change test: a pair equal to
// *lastSeen gives Unchanged; otherwise *lastSeen takes the new pair before the terminator and
// checksum tests. With nullptr, decodes once without a change test. Bytes after the checksum
// field are ignored. Never reads outside `bytes`, never throws.
DecodeOutcome DecodeRecord(std::span<const std::uint8_t> bytes, TSeenPair* lastSeen);

// A short English reason for a result that is not Valid, e.g. "checksum mismatch: stored 0x1234,
// computed 0x5678"; "valid" for Valid.
std::string DescribeOutcome(const DecodeOutcome& outcome);

// 17 + L1 + L2.
std::size_t EncodedSize(const TSentinelData& data);

// The bytes of a status file: header, both texts with their NULs, then the checksum field with
// bytes 0-1 recomputed, byte 2 from data.Checksum[2] and byte 3 zero.
// Throws std::invalid_argument when a text holds a NUL byte and std::length_error when the record
// would be 32,768 bytes or longer.
std::vector<std::uint8_t> EncodeRecord(const TSentinelData& data);

// The reply to the record `read`: ReplyCode becomes `replyLetter`, AssistCommand "I" for "k", "t"
// and "u", `text` for any other letter ("s", "e"); everything else stays as read.
TSentinelData MakeReply(const TSentinelData& read, char replyLetter, std::string_view text = {});
// EncodeRecord(MakeReply(...)).
std::vector<std::uint8_t> EncodeReply(const TSentinelData& read, char replyLetter, std::string_view text = {});

// Position of the letter in "nlr7vxms" (1..8), 0 for any other letter.
int ScreenIndex(char quandScreenStatus);
// Position of the letter in "DF" (1..2), 0 for any other letter.
int KindIndex(char itemKind);

// Folder of the host executable path (with its trailing separator) + "vesp.dat".
std::wstring StatusFilePath(std::wstring_view hostExePath);
std::string StatusFilePath(std::string_view hostExePath);

}  // namespace vesp
