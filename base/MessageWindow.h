// A message-only window of the creating thread that hands one private message to a function: the way
// another thread puts work on this one (a posted message) or asks whether it is answering (a sent one).
#pragma once
#include <windows.h>

#include <functional>

#include "base/Window.h"

namespace base {

class MessageWindow final : public Window {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // Creates the window; onMessage runs on this thread for each `message` (WM_APP or above).
    MessageWindow(UINT message, Handler onMessage);
    ~MessageWindow() override { Destroy(); }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    const UINT message_;
    Handler onMessage_;
};

}  // namespace base
