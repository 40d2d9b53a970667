#include "LogFile.h"

#include <shlobj.h>

#include <cwchar>

#include "Module.h"
#include "Text.h"

namespace base {

namespace {

UniqueFile OpenShared(const std::wstring& path) {
    return UniqueFile(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring LocalAppDataLog(const std::wstring& programPath) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) return {};
    std::wstring quand = std::wstring(folder) + L"\\Quand";
    ::CreateDirectoryW(quand.c_str(), nullptr);
    const std::wstring log = ProgramSibling(programPath, L".log");
    return quand + L"\\" + log.substr(log.find_last_of(L"\\/") + 1);
}

}  // namespace

std::wstring LogTimeStamp(const SYSTEMTIME& t) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return text;
}

LogFile::LogFile(std::wstring programPath, unsigned long long limit)
    : programPath_(std::move(programPath)), limit_(limit) {}

bool LogFile::Open() {
    if (file_) return true;
    for (const std::wstring& candidate : {ProgramSibling(programPath_, L".log"), LocalAppDataLog(programPath_)}) {
        if (candidate.empty()) continue;
        file_ = OpenShared(candidate);
        if (file_) {
            path_ = candidate;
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
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file_.get(), &size) && static_cast<unsigned long long>(size.QuadPart) >= limit_) {
            // Renamed while open: the sharing allows it, and the next line starts a new file.
            const std::wstring old = path_ + L".1";
            ::DeleteFileW(old.c_str());
            ::MoveFileExW(path_.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
            file_.reset();
            path_.clear();
            if (!Open()) return;
        }
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        const std::string bytes = ToUtf8(LogTimeStamp(now) + line + L"\r\n");
        DWORD written = 0;
        ::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    } catch (...) {
        // A line that cannot be converted or written is lost; the program goes on.
    }
}

}  // namespace base
