#include "base/RedrawSuspended.h"

namespace base {

RedrawSuspended::RedrawSuspended(HWND control) : control_(control) {
    ::SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
}

RedrawSuspended::~RedrawSuspended() {
    ::SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    // What changed while drawing was off is painted now, the frame and children (a list view's
    // header) too.
    ::RedrawWindow(control_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

}  // namespace base
