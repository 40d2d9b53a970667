// Sizing list-view columns.
#pragma once
#include <windows.h>

namespace orbinet {

// Sizes every column to the larger of the two widths the list view computes itself: the width that fits
// the contents (LVSCW_AUTOSIZE) and the one that fits contents and header (LVSCW_AUTOSIZE_USEHEADER).
void AutoSizeColumns(HWND listView);

}  // namespace orbinet
