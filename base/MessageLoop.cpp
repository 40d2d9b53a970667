#include "base/MessageLoop.h"

#include <vector>

#include "base/HandleWaits.h"
#include "base/WinError.h"

namespace base {

int RunMessageLoop(const PreTranslateHook& preTranslate) {
    MSG msg;
    while (true) {
        // One message at a time, each after the wait (which returns at once while messages wait):
        // a signalled handle comes first, and no look into an empty queue is made, which under Wine
        // costs a wait of its own.
        if (!WaitForMessagesOrHandles(INFINITE)) continue;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
        if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
        if (preTranslate && preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

namespace {

bool IsFor(HWND window, const MSG& message) noexcept {
    return window && message.hwnd && (message.hwnd == window || ::IsChild(window, message.hwnd));
}

}  // namespace

bool TranslateAcceleratorFor(HWND window, HACCEL table, MSG& message) noexcept {
    return table && IsFor(window, message) && ::TranslateAcceleratorW(window, table, &message) != 0;
}

bool DialogKeysFor(HWND window, MSG& message) noexcept {
    return IsFor(window, message) && ::IsDialogMessageW(window, &message) != 0;
}

UniqueAccel CreateAccelerators(std::span<const ACCEL> entries) {
    std::vector<ACCEL> copy(entries.begin(), entries.end());  // the call takes a non-const table
    UniqueAccel table(::CreateAcceleratorTableW(copy.data(), static_cast<int>(copy.size())));
    if (!table) ThrowLastError(L"CreateAcceleratorTableW");
    return table;
}

}  // namespace base
