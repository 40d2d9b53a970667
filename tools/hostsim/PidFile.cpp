/*
 * Claims a fresh folder, writes the process id into a file inside it and later deletes both. A
 * non-empty folder_ marks that there is something to delete, and Remove relies on it whether it is
 * called directly, by the destructor or by a failing constructor.
 */
#include "tools/hostsim/PidFile.h"

#include <cstdio>
#include <random>

#include "base/Handles.h"
#include "base/WinError.h"

namespace hostsim {

// For example, 255 gives "00FF" and 70000 gives "11170".
std::string PidText(DWORD pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(pid));
    return text;
}

PidFile::PidFile(const std::wstring& tempFolder, DWORD pid) {
    static constexpr wchar_t kAlphabet[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 random(std::random_device{}() ^ pid ^ ::GetTickCount());
    std::uniform_int_distribution<int> pick(0, 35);
    // CreateDirectoryW fails on an existing name, so a folder we get is ours alone.
    for (int attempt = 0;; ++attempt) {
        std::wstring candidate = tempFolder + L"QNDT";
        for (int i = 0; i < 3; ++i) candidate += kAlphabet[pick(random)];
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            folder_ = candidate;
            break;
        }
        // Only a name collision is worth another try; other errors, or a collision on the 1001st
        // try, are thrown.
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt >= 1000) base::ThrowWinError(error, L"CreateDirectoryW");
    }
    file_ = folder_ + L"\\QDL.PID";
    try {
        base::UniqueFile file(::CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) base::ThrowLastError(L"CreateFileW QDL.PID");
        const std::string text = PidText(pid);
        DWORD written = 0;
        base::CheckBool(::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr),
                        L"WriteFile QDL.PID");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the folder has to be removed here.
        Remove();
        throw;
    }
}

PidFile::~PidFile() { Remove(); }

void PidFile::Remove() noexcept {
    if (folder_.empty()) return;
    ::DeleteFileW(file_.c_str());
    ::RemoveDirectoryW(folder_.c_str());
    folder_.clear();
}

}  // namespace hostsim
