#include "LogFile.h"

#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "Module.h"
#include "Text.h"
#include "base/Paths.h"

namespace base {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a line waits for another copy's rotation before it is written anyway.
constexpr DWORD kWritersWaitMs = 2000;

// Append-only access: every write lands at the end of the file as it is then, whoever else appends.
UniqueFile OpenShared(const std::wstring& path) {
    return UniqueFile(
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring LocalAppDataFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return {};
    return std::wstring(folder) + L"\\Quand";
}

// The writers of one file share a mutex named after its path (the system's names ignore case).
std::wstring WritersName(const std::wstring& path) {
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t c : path) {
        hash ^= static_cast<unsigned long long>(std::towupper(c));
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\Quand.LogFile.%016llx", hash);
    return name;
}

// Held while a line is written or the file rotated; a mutex left by a copy that died is taken over.
class WritersHold {
public:
    explicit WritersHold(HANDLE writers) noexcept {
        if (!writers) return;
        const DWORD waited = ::WaitForSingleObject(writers, kWritersWaitMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) held_ = writers;
    }
    WritersHold(const WritersHold&) = delete;
    WritersHold& operator=(const WritersHold&) = delete;
    ~WritersHold() {
        if (held_) ::ReleaseMutex(held_);
    }

private:
    HANDLE held_ = nullptr;
};

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// replacement takes the place of replaced in one step. A rename over a file that a reader holds open
// fails, the system's replace does not.
bool RenameOver(const std::wstring& replacement, const std::wstring& replaced) {
    if (::MoveFileExW(replacement.c_str(), replaced.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    return ::GetFileAttributesW(replaced.c_str()) != INVALID_FILE_ATTRIBUTES &&
           ::ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr);
}

bool CopyBytes(HANDLE from, HANDLE to) {
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(from, buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        DWORD written = 0;
        if (!::WriteFile(to, buffer, read, &written, nullptr) || written != read) return false;
    }
}

}  // namespace

std::wstring LogTimeStamp(const SYSTEMTIME& t) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return text;
}

LogFile::LogFile(std::wstring programPath, unsigned long long limit, std::wstring fallbackFolder)
    : programPath_(std::move(programPath)), limit_(limit), fallbackFolder_(std::move(fallbackFolder)) {}

bool LogFile::Open() {
    if (file_) return true;
    if (!path_.empty()) {
        file_ = OpenShared(path_);
        return static_cast<bool>(file_);
    }
    const std::wstring beside = ProgramSibling(programPath_, L".log");
    const std::wstring folder = fallbackFolder_.empty() ? LocalAppDataFolder() : fallbackFolder_;
    const std::wstring fallback = folder.empty() ? folder : WithTrailingBackslash(folder) + FileNamePart(beside);
    for (const std::wstring* candidate : {&beside, &fallback}) {
        if (candidate->empty()) continue;
        if (candidate == &fallback) ::CreateDirectoryW(folder.c_str(), nullptr);
        file_ = OpenShared(*candidate);
        if (file_) {
            path_ = *candidate;
            writers_.reset(::CreateMutexW(nullptr, FALSE, WritersName(path_).c_str()));
            return true;
        }
    }
    return false;
}

std::wstring LogFile::FilePath() {
    const std::lock_guard hold(lock_);
    Open();
    return path_;
}

// Whether the file at path_ is still the one this copy writes to: another copy may have rotated it.
bool LogFile::StillOurs() const {
    const UniqueFile current(::CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    return current && SameFile(current.get(), file_.get());
}

// The lines so far become the old file through a copy, and the log starts again empty: what is left
// when a reader holds the log or the old file so that neither can be renamed over. The copy replaces
// the old file in one step, or, when a reader holds that, is written into it. No line is lost: the
// writers wait meanwhile.
bool LogFile::CopyAndEmpty(const std::wstring& old) {
    const UniqueFile from(
        ::CreateFileW(path_.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from) return false;
    const std::wstring copy = old + L".new";
    bool copied = false;
    {
        const UniqueFile to(
            ::CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        copied = to && CopyBytes(from.get(), to.get());
    }
    if (!copied || !RenameOver(copy, old)) {
        ::DeleteFileW(copy.c_str());
        const UniqueFile into(
            ::CreateFileW(old.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER start{};
        if (!into || !::SetFilePointerEx(from.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(into.get()) ||
            !CopyBytes(from.get(), into.get()))
            return false;
    }
    const UniqueFile log(
        ::CreateFileW(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return log && ::SetEndOfFile(log.get());
}

void LogFile::Rotate() {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size) || static_cast<unsigned long long>(size.QuadPart) < limit_ ||
        static_cast<unsigned long long>(size.QuadPart) < retryAt_)
        return;
    const auto retryLater = [&] { retryAt_ = static_cast<unsigned long long>(size.QuadPart) + limit_ / 8 + 1; };
    // The lines go on to the file at the path, new or made now; until it can be made, to the old one.
    const auto reopen = [&] {
        if (UniqueFile fresh = OpenShared(path_)) {
            file_ = std::move(fresh);
            retryAt_ = 0;
        } else {
            retryLater();
        }
    };
    // Another copy rotated: the file at the path is a new one.
    if (!StillOurs()) return reopen();
    const std::wstring old = path_ + L".1";
    // The handle follows the file to its new name.
    if (RenameOver(path_, old)) return reopen();
    if (CopyAndEmpty(old)) retryAt_ = 0;
    else retryLater();
}

void LogFile::WriteMessage(const std::wstring& text, int indent) noexcept {
    try {
        const std::wstring prefix(static_cast<size_t>(indent > 0 ? indent : 0) * 2, L' ');
        size_t start = 0;
        while (true) {
            const size_t end = text.find_first_of(L"\r\n", start);
            Write(prefix + text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
            if (end == std::wstring::npos) break;
            start = end + (text.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
        }
    } catch (...) {
        // See Write.
    }
}

void LogFile::Write(const std::wstring& line) noexcept {
    try {
        const std::lock_guard hold(lock_);
        if (!Open()) return;
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        const std::string bytes = ToUtf8(LogTimeStamp(now) + line + L"\r\n");
        const WritersHold writers(writers_.get());
        Rotate();
        // One write at the end of the file as it is then: a line is never split by another writer's.
        OVERLAPPED atEnd{};
        atEnd.Offset = atEnd.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        ::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, &atEnd);
    } catch (...) {
        // A line that cannot be converted or written is lost; the program goes on.
    }
}

}  // namespace base
