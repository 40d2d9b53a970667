// The program's one message loop, with a hook that sees each message before it is translated:
// accelerator tables and the keyboard navigation of dialog-like windows. It also waits on the
// thread's registered handles (base/HandleWaits.h) and runs their handlers.
#pragma once
#include <windows.h>

#include <functional>
#include <span>

#include "base/Handles.h"

namespace base {

// True when it has handled the message, which is then neither translated nor dispatched.
using PreTranslateHook = std::function<bool(MSG& message)>;

// Runs until WM_QUIT and returns its code.
int RunMessageLoop(const PreTranslateHook& preTranslate = nullptr);

// TranslateAcceleratorW for keys meant for window or one of its descendants; the command goes to window.
bool TranslateAcceleratorFor(HWND window, HACCEL table, MSG& message) noexcept;
// IsDialogMessageW for messages meant for window or one of its descendants (Tab, arrows, Enter, Esc).
bool DialogKeysFor(HWND window, MSG& message) noexcept;

// An accelerator table from its entries (fVirt, key, cmd). Raises WinError when the system refuses it.
UniqueAccel CreateAccelerators(std::span<const ACCEL> entries);

}  // namespace base
