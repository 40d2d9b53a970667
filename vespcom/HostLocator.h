// Finding the running host and its status file the way the process-id files name them.
#pragma once
#include <windows.h>

#include <memory>

#include "base/Handles.h"
#include "vespcom/StatusFile.h"

namespace vespcom {

// The codes of LogVesp.
enum : long {
    kLogOk = 0,
    kLogStatusFileNotFound = -1,
    kLogHostNotFound = -2,
    kLogHostNotRunning = -3,
    kLogLibrariesNotLoadable = -8,
    kLogUnexpectedError = -9,
};

struct TLocatedHost {
    long Code = kLogHostNotFound;
    base::UniqueHandle Process;         // with SYNCHRONIZE, to see the host end; set for kLogOk
    std::unique_ptr<TStatusFile> File;  // set for kLogOk
};

// Looks at the process-id files "QDL.PID" in the folders "QNDT???" of the temporary folder,
// the one written last first, and takes the first whose process runs and whose "vesp.dat"
// (beside the process's main module) opens. Without such a host the code says how far it got:
// no process-id file, no running process, no status file. Raises base::WinError when the
// temporary folder cannot be listed.
TLocatedHost LocateHost();

// True once the process has ended.
bool HasEnded(HANDLE process) noexcept;

}  // namespace vespcom
