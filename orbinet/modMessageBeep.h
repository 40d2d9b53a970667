// The warning and error beeps of the program.
#pragma once

namespace orbinet {

void BeepWarning() noexcept;  // MessageBeep(MB_ICONWARNING)
void BeepError() noexcept;    // MessageBeep(MB_ICONERROR)

}  // namespace orbinet
