#include "corvel/PaneControls.h"

#include <commctrl.h>

#include "base/Window.h"

namespace corvel {

HWND CreateChild(HWND parent, DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int id) {
    return base::CreateControl(parent, nullptr, className, text, WS_VISIBLE | WS_CLIPSIBLINGS | style, {},
                               static_cast<UINT>(id), exStyle);
}

void AddColumn(HWND list, int index, const wchar_t* caption, int width) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(caption);
    column.cx = width;
    column.iSubItem = index;
    ListView_InsertColumn(list, index, &column);
}

int AddRow(HWND list, const std::wstring& key, const std::wstring& value) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = const_cast<wchar_t*>(key.c_str());
    const int index = ListView_InsertItem(list, &item);
    ListView_SetItemText(list, index, 1, const_cast<wchar_t*>(value.c_str()));
    return index;
}

}  // namespace corvel
