// Drawing of one control suspended while it is rebuilt or appended to: one repaint for the whole
// change instead of one per item. The whole desktop's LockWindowUpdate would also freeze other
// programs' windows; WM_SETREDRAW stops only this one.
#pragma once
#include <windows.h>

namespace base {

class RedrawSuspended {
public:
    explicit RedrawSuspended(HWND control);
    RedrawSuspended(const RedrawSuspended&) = delete;
    RedrawSuspended& operator=(const RedrawSuspended&) = delete;
    // Drawing on again and the control repainted, also when the change failed half-way.
    ~RedrawSuspended();

private:
    HWND control_;
};

}  // namespace base
