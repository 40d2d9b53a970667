#include "modMessageBeep.h"

#include <windows.h>

namespace orbinet {

void BeepWarning() noexcept { ::MessageBeep(MB_ICONWARNING); }
void BeepError() noexcept { ::MessageBeep(MB_ICONERROR); }

}  // namespace orbinet
