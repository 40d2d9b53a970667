// Whether a window shows all of itself: every visible control inside its parent's client area and
// every caption within its control in the font it is drawn with.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace layout_check {

// Where the captions' fonts come from. A control's own font (WM_GETFONT) is only readable in the
// process that owns it; from outside only a message box's font is known: the system's message font.
enum class Fonts { Own, MessageBoxesOnly };

// The window on the screen, at least atLeastControls controls visible, none outside its parent's
// client area, no caption larger than its control.
::testing::AssertionResult NothingClipped(HWND window, int atLeastControls, Fonts fonts);

// The popup menu (class "#32768") on the screen and wide and high enough for the items' texts in the
// system's menu font, with the room for a check mark or picture before each.
::testing::AssertionResult MenuFits(HWND menu, const std::vector<std::wstring>& items);

}  // namespace layout_check
