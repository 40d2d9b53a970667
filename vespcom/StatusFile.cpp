#include "vespcom/StatusFile.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/WinError.h"
#include "status/VespIntf.h"

namespace vespcom {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

TStatusFile::TStatusFile(std::wstring path) : path_(std::move(path)) {
    file_ = OpenFile(readOnly_);
    if (!file_) base::ThrowLastError((L"CreateFileW " + path_).c_str());
}

base::UniqueFile TStatusFile::OpenFile(bool& readOnly) const {
    // OPEN_EXISTING: a folder without a status file must not get one made by an assistant.
    base::UniqueFile file(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    readOnly = false;
    if (!file) {
        file.reset(CreateFileW(path_.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
        readOnly = true;
    }
    return file;
}

void TStatusFile::ReopenIfReplaced(bool force) {
    const ULONGLONG now = GetTickCount64();
    if (!force && now < nextReplacementCheck_) return;
    nextReplacementCheck_ = now + kReplacementCheckMs;
    WIN32_FILE_ATTRIBUTE_DATA named{};
    // A name missing for a moment (between the host's delete and its rename): keep the old file.
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &named)) return;
    FILETIME written{};
    LARGE_INTEGER size{};
    if (GetFileTime(file_.get(), nullptr, nullptr, &written) && GetFileSizeEx(file_.get(), &size) &&
        SameTime(written, named.ftLastWriteTime) && static_cast<DWORD>(size.HighPart) == named.nFileSizeHigh &&
        size.LowPart == named.nFileSizeLow)
        return;
    // Another time or size under the name: most likely another file. Reopening the same one
    // costs an open and nothing else.
    bool readOnly = false;
    base::UniqueFile file = OpenFile(readOnly);
    if (!file) return;
    file_ = std::move(file);
    readOnly_ = readOnly;
}

std::optional<vesp::TSentinelData> TStatusFile::Read() { return ReadRecord(false); }

std::optional<vesp::TSentinelData> TStatusFile::ReadRecord(bool forceReplacementCheck) {
    ReopenIfReplaced(forceReplacementCheck);
    const HANDLE file = file_.get();
    // One read of the largest record's size, the length taken from the read itself: no size query
    // per read. Anything past the largest record cannot belong to it. The buffer is left as it is
    // made, so only the pages a read reaches are ever touched.
    if (!buffer_) buffer_.reset(new std::uint8_t[vesp::kMaxReadSize]);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return std::nullopt;
    DWORD got = 0;
    if (!ReadFile(file, buffer_.get(), static_cast<DWORD>(vesp::kMaxReadSize), &got, nullptr) || got < vesp::kMinRecordSize)
        return std::nullopt;
    vesp::DecodeOutcome outcome = vesp::DecodeRecord(std::span<const std::uint8_t>(buffer_.get(), got), nullptr);
    if (!outcome.IsValid()) return std::nullopt;
    return std::move(outcome.Data);
}

bool TStatusFile::WriteReply(const vesp::TSentinelData& answered, char letter, std::string_view text) {
    // Encoded first, so that the time between the check below and the write stays short.
    const std::vector<std::uint8_t> bytes = vesp::EncodeReply(answered, letter, text);
    // A file that holds no valid record now is most likely being rewritten by the host. The
    // reply must go into the file the host reads, even one it replaced a moment ago.
    const std::optional<vesp::TSentinelData> now = ReadRecord(true);
    if (!now || now->SequenceNumber != answered.SequenceNumber || now->QuandHWND != answered.QuandHWND) return false;
    if (readOnly_)
        throw base::WinError(ERROR_ACCESS_DENIED, L"Reply to " + path_,
                             L"The status file is open for reading only; the reply was not written.");
    vesp::RewriteFile(file_.get(), bytes);
    return true;
}

}  // namespace vespcom
