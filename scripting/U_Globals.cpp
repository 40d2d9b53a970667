#include "U_Globals.h"

namespace scripting {

base::Dispatch StatusObject;
base::Dispatch FSO;
base::Dispatch FileObject;
base::Dispatch OtherFileObject;

void ReleaseGlobals() noexcept {
    StatusObject = {};
    FSO = {};
    FileObject = {};
    OtherFileObject = {};
}

}  // namespace scripting
