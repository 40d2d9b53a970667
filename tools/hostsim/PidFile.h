// The host's process-id file: "QDL.PID" in a folder "QNDT" + 3 characters of the temporary folder,
// created atomically under a fresh name and removed when the host ends.
#pragma once
#include <windows.h>

#include <string>

namespace hostsim {

// The process id as the file holds it: uppercase hexadecimal, at least four digits.
std::string PidText(DWORD pid);

class PidFile {
public:
    // Creates the folder (another name on collision) and the file; throws base::WinError.
    PidFile(const std::wstring& tempFolder, DWORD pid);
    PidFile(const PidFile&) = delete;
    PidFile& operator=(const PidFile&) = delete;
    ~PidFile();

    const std::wstring& path() const noexcept { return file_; }
    // Deletes the file and its folder; later calls do nothing.
    void Remove() noexcept;

private:
    std::wstring folder_;
    std::wstring file_;
};

}  // namespace hostsim
