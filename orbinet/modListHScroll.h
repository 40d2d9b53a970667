// The horizontal scroll extent of a list box.
#pragma once
#include <windows.h>

#include <string>

namespace orbinet {

// The width of a line in pixels as the list box shows it: in its font, with its tab stops.
int LineWidth(HWND listBox, const std::wstring& line);
// Sets the horizontal extent for the widest line: its width plus 4 pixels.
void SetHorizontalExtent(HWND listBox, int widestLine);

}  // namespace orbinet
