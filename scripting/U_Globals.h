// The process-wide objects that scripts see, set by the script host.
#pragma once
#include "base/Automation.h"

namespace scripting {

// The status component; scripts see it as "vesp".
extern base::Dispatch StatusObject;
// The one file-system object of the process.
extern base::Dispatch FSO;
// Folder object, file object, or none for the host's current item and its other item.
extern base::Dispatch FileObject;
extern base::Dispatch OtherFileObject;

// Releases all four; the host calls it when it goes, before COM is uninitialised.
void ReleaseGlobals() noexcept;

}  // namespace scripting
