/*
 * Builds status records from parsed arguments, puts them into the shared file and looks there for
 * an answer. A caller passes arguments to Compose, the record to Encode and the bytes to WriteFile
 * or ReplaceFile, then may poll ReadReply with the same record. Compose is the only step that
 * changes the object: it moves the sequence number, path and screen that later records or the
 * display use. Bad arguments throw CommandError and failed writes throw a Windows error, but
 * ReadReply treats failures as no answer yet.
 */
#include "tools/hostsim/HostStatus.h"

#include "base/Handles.h"
#include "base/Text.h"
#include "base/WinError.h"

namespace hostsim {

UINT ToWindowsCodePage(CodePage cp) { return cp == CodePage::Oem ? CP_OEMCP : CP_ACP; }

namespace {
// The length is checked after conversion, because one typed letter may be several UTF-8 bytes: "ü"
// is two, but a single byte in code page 1252. An empty value is refused as well; only an absent
// one takes the fallback.
char OneCharacter(const std::optional<std::string>& utf8, char fallback, UINT codePage, const char* what) {
    if (!utf8) return fallback;
    const std::string narrow = base::ToNarrow(base::FromUtf8(*utf8), codePage);
    if (narrow.size() != 1) throw CommandError(std::string(what) + " must be one character: \"" + *utf8 + "\"");
    return narrow[0];
}

// The bytes as the whole content of an open file.
void WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes, const wchar_t* what) {
    DWORD written = 0;
    base::CheckBool(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr), what);
    // WriteFile can succeed with fewer bytes than asked for, and a cut record must count as a
    // failure.
    if (written != bytes.size()) base::ThrowWinError(ERROR_WRITE_FAULT, what);
    // Cuts the file at the current position, which is the end of the new bytes. WriteFile opens
    // with OPEN_ALWAYS, which keeps old content, so the tail of a longer earlier record would
    // otherwise remain.
    base::CheckBool(::SetEndOfFile(file), what);
}

std::string ToCodePage(const std::wstring& text, UINT codePage) {
    const std::string narrow = base::ToNarrow(text, codePage);
    // Texts end at a NUL in the record, so one inside a text would cut it short and shift every
    // field behind it.
    if (narrow.find('\0') != std::string::npos) throw CommandError("a text must not hold a NUL character");
    return narrow;
}
}  // namespace

std::string TextToUtf8(const std::string& text, CodePage cp) {
    return base::ToUtf8(base::ToWide(text, ToWindowsCodePage(cp)));
}

HostStatus::HostStatus(std::wstring statusPath, std::uint32_t ownWindow, std::wstring initialPath)
    : statusPath_(std::move(statusPath)), ownWindow_(ownWindow), path_(std::move(initialPath)) {}

vesp::TSentinelData HostStatus::Compose(const StatusArgs& args) {
    const UINT cp = ToWindowsCodePage(args.codePage);
    vesp::TSentinelData data;
    // Set first, as the default reply below depends on it: an assist request starts as pending,
    // other commands with a blank.
    data.QuandCommand = OneCharacter(args.cmd, vesp::kCommandUpdate, cp, "cmd");
    const char defaultReply = data.QuandCommand == vesp::kCommandAssist ? vesp::kReplyPending : ' ';
    data.ReplyCode = OneCharacter(args.reply, defaultReply, cp, "reply");
    data.QuandScreenStatus = OneCharacter(args.screen, 'n', cp, "screen");
    data.QuandCommandChar = OneCharacter(args.character, ' ', cp, "char");
    data.ItemKind = OneCharacter(args.kind, vesp::kKindFile, cp, "kind");
    data.QuandHWND = args.hwnd.value_or(ownWindow_);
    // Without a file argument the path of the previous record is used again.
    const std::wstring path = args.file ? base::FromUtf8(*args.file) : path_;
    data.NewFilename = ToCodePage(path, cp);
    data.AssistCommand = args.assist ? ToCodePage(base::FromUtf8(*args.assist), cp) : std::string();
    if (vesp::EncodedSize(data) > vesp::kMaxRecordSize) throw CommandError("the record would be too long");

    // Only a record that can be written moves the counter and the remembered path.
    std::uint16_t seq = args.seq ? *args.seq : static_cast<std::uint16_t>(lastSeq_ + 1);
    // The counter wraps from 65535 to 1 and leaves out 0. An explicit seq=0 is kept as given.
    if (!args.seq && seq == 0) seq = 1;
    data.SequenceNumber = seq;
    // An explicit number moves the counter too: after seq=100 the next record without one gets
    // 101.
    lastSeq_ = seq;
    path_ = path;
    screen_ = data.QuandScreenStatus;
    return data;
}

std::vector<std::uint8_t> HostStatus::Encode(const vesp::TSentinelData& data, bool badsum) {
    std::vector<std::uint8_t> bytes = vesp::EncodeRecord(data);
    if (badsum) {
        // The checksum stands low byte first at the start of the checksum field. 0x3140, stored as
        // 40 31, becomes 41 31, and 0xFFFF wraps to 0, so the stored value is always different
        // from the right one.
        const size_t at = bytes.size() - vesp::kChecksumFieldSize;
        const std::uint16_t wrong = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)) + 1;
        bytes[at] = static_cast<std::uint8_t>(wrong & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(wrong >> 8);
    }
    return bytes;
}

void HostStatus::WriteFile(const std::string& bytes) const {
    // Goes through unsigned bytes with the same bit patterns, so values above 0x7F arrive
    // unchanged.
    WriteFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void HostStatus::WriteFile(const std::vector<std::uint8_t>& bytes) const {
    // Readers keep the file open between polls, so every access shares read, write and delete.
    base::UniqueFile file(::CreateFileW(statusPath_.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) base::ThrowLastError(L"CreateFileW vesp.dat");
    WriteAll(file.get(), bytes, L"WriteFile vesp.dat");
}

void HostStatus::DeleteFile() const { base::CheckBool(::DeleteFileW(statusPath_.c_str()), L"DeleteFileW vesp.dat"); }

void HostStatus::ReplaceFile(const std::vector<std::uint8_t>& bytes) const {
    const std::wstring fresh = statusPath_ + L".new";
    {
        // Share mode 0 keeps others out of the unfinished file, and CREATE_ALWAYS empties one left
        // by an earlier run. The enclosing block closes the handle before the file is moved into
        // place, which an open unshared handle would prevent.
        base::UniqueFile file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) base::ThrowLastError(L"CreateFileW vesp.dat.new");
        WriteAll(file.get(), bytes, L"WriteFile vesp.dat.new");
    }
    // ReplaceFileW rather than MoveFileExW: Wine refuses to rename over a file that any process
    // holds open, whatever it shares; Windows allows both to readers that share delete.
    if (::GetFileAttributesW(statusPath_.c_str()) == INVALID_FILE_ATTRIBUTES) {
        base::CheckBool(::MoveFileExW(fresh.c_str(), statusPath_.c_str(), MOVEFILE_REPLACE_EXISTING),
                        L"MoveFileExW vesp.dat");
        return;
    }
    if (!::ReplaceFileW(statusPath_.c_str(), fresh.c_str(), nullptr, 0, nullptr, nullptr)) {
        // Saved first, because DeleteFileW may overwrite the last error.
        const DWORD error = ::GetLastError();
        ::DeleteFileW(fresh.c_str());
        base::ThrowWinError(error, L"ReplaceFileW vesp.dat");
    }
}

std::optional<vesp::TSentinelData> HostStatus::ReadReply(const vesp::TSentinelData& sent) const {
    base::UniqueFile file(::CreateFileW(statusPath_.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened or read is no error here: the caller asks again on its next
    // poll.
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes(vesp::kMaxReadSize);
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return std::nullopt;
    // Leaves just the bytes read, so the zero filling of the buffer is not decoded as part of the
    // record.
    bytes.resize(got);
    const vesp::DecodeOutcome outcome = vesp::DecodeRecord(bytes, nullptr);
    if (!outcome.IsValid()) return std::nullopt;
    const vesp::TSentinelData& data = outcome.Data;
    // Number and window must both match, or the answer to another request would be taken for this
    // one.
    if (data.SequenceNumber != sent.SequenceNumber || data.QuandHWND != sent.QuandHWND) return std::nullopt;
    // Until someone answers, the file still holds our own record, which passes the checks above
    // but is still marked pending.
    if (data.ReplyCode == vesp::kReplyPending) return std::nullopt;
    return data;
}

}  // namespace hostsim
