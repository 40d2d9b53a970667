#include "modListView.h"

#include <commctrl.h>

#include <algorithm>

namespace orbinet {

void AutoSizeColumns(HWND listView) {
    const HWND header = ListView_GetHeader(listView);
    const int columns = header ? Header_GetItemCount(header) : 0;
    for (int column = 0; column < columns; ++column) {
        ListView_SetColumnWidth(listView, column, LVSCW_AUTOSIZE);
        const int contents = ListView_GetColumnWidth(listView, column);
        ListView_SetColumnWidth(listView, column, LVSCW_AUTOSIZE_USEHEADER);
        const int withHeader = ListView_GetColumnWidth(listView, column);
        ListView_SetColumnWidth(listView, column, std::max(contents, withHeader));
    }
}

}  // namespace orbinet
