#include "vespcom/HostLocator.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/WinError.h"
#include "status/VespIntf.h"
#include "status/VespRecord.h"

namespace vespcom {

namespace {

constexpr wchar_t kPidFolderPattern[] = L"QNDT???";
constexpr wchar_t kPidFileName[] = L"\\QDL.PID";

struct TPidFile {
    std::wstring Path;
    ULONGLONG LastWrite = 0;
};

// The process-id files, the one written last first.
std::vector<TPidFile> PidFilesNewestFirst() {
    const std::wstring temp = base::TempFolder();
    std::vector<TPidFile> files;
    WIN32_FIND_DATAW entry{};
    base::UniqueFind find(FindFirstFileW((temp + kPidFolderPattern).c_str(), &entry));
    if (!find) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES || error == ERROR_PATH_NOT_FOUND) return files;
        base::ThrowWinError(error, L"FindFirstFileW");
    }
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        TPidFile file{temp + entry.cFileName + kPidFileName};
        WIN32_FILE_ATTRIBUTE_DATA attributes{};
        if (!GetFileAttributesExW(file.Path.c_str(), GetFileExInfoStandard, &attributes) ||
            (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        file.LastWrite = (static_cast<ULONGLONG>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
                         attributes.ftLastWriteTime.dwLowDateTime;
        files.push_back(std::move(file));
    } while (FindNextFileW(find.get(), &entry));
    std::stable_sort(files.begin(), files.end(),
                     [](const TPidFile& a, const TPidFile& b) { return a.LastWrite > b.LastWrite; });
    return files;
}

base::UniqueHandle OpenHostProcess(DWORD processId) {
    base::UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId));
    // A host running with other rights still tells its image path and its end.
    if (!process) process.reset(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId));
    return process;
}

}  // namespace

bool HasEnded(HANDLE process) noexcept {
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

TLocatedHost LocateHost() {
    TLocatedHost result;
    if (!vesp::CanReadModuleLists()) {
        result.Code = kLogLibrariesNotLoadable;
        return result;
    }
    for (const TPidFile& pidFile : PidFilesNewestFirst()) {
        DWORD processId = 0;
        try {
            processId = vesp::ReadProcessIdFile(pidFile.Path);
        } catch (const base::WinError&) {
            continue;  // being written, or not a host's file: another may do
        }
        if (result.Code == kLogHostNotFound) result.Code = kLogHostNotRunning;
        // A stale file may name a process that has ended, or another program that got its id:
        // that one has no status file beside it and the next file is tried.
        base::UniqueHandle process = OpenHostProcess(processId);
        if (!process || HasEnded(process.get())) continue;
        std::wstring modulePath;
        try {
            modulePath = vesp::ProcessModulePath(process.get());
        } catch (const base::WinError&) {
            continue;
        }
        result.Code = kLogStatusFileNotFound;
        try {
            result.File = std::make_unique<TStatusFile>(vesp::StatusFilePath(modulePath));
        } catch (const base::WinError&) {
            continue;
        }
        result.Code = kLogOk;
        result.Process = std::move(process);
        return result;
    }
    return result;
}

}  // namespace vespcom
