// A splitter bar: dragging it reports how far it moved from where the drag began, so that its
// owner resizes the panes while the mouse moves.
#pragma once
#include <windows.h>

#include <functional>

#include "base/Window.h"

namespace corvel {

class TSplitter : public base::Window {
public:
    // vertical: a bar between a left and a right pane, dragged sideways; else between panes
    // above and below. onBegin runs when a drag starts, onDrag with the distance since then.
    TSplitter(HWND parent, bool vertical, std::function<void()> onBegin, std::function<void(int)> onDrag);
    ~TSplitter() override;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int CursorCoordinate(LPARAM lParam) const;

    bool vertical_;
    std::function<void()> onBegin_;
    std::function<void(int)> onDrag_;
    bool dragging_ = false;
    int start_ = 0;
};

}  // namespace corvel
