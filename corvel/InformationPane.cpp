#include "corvel/InformationPane.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "base/Gdi.h"
#include "corvel/MainLayout.h"
#include "corvel/PaneControls.h"

namespace corvel {
namespace {

constexpr int kKeptRows = 3;  // "Name", "Language", " "

// Only the mouse messages ask for the column's edge, and they ask the list past this procedure: a
// width asked of the grid itself on every message came back through here for each, and made each
// row added to the grid cost tens of milliseconds under Wine.
LRESULT CALLBACK GridColumnSizer(HWND grid, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const auto nearEdge = [grid](int x) {
        const int edge = static_cast<int>(::DefSubclassProc(grid, LVM_GETCOLUMNWIDTH, 0, 0));
        return std::abs(x - edge) <= ::GetSystemMetrics(SM_CXDRAG) + 1;
    };
    const int x = GET_X_LPARAM(lParam);
    switch (message) {
    case WM_SETCURSOR: {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(grid, &p);
        if (::GetCapture() == grid || nearEdge(p.x)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        if (nearEdge(x)) {
            ::SetCapture(grid);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (::GetCapture() == grid) {
            ListView_SetColumnWidth(grid, 0, std::max(x, ::GetSystemMetrics(SM_CXDRAG) + 1));
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (::GetCapture() == grid) {
            ::ReleaseCapture();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(grid, &GridColumnSizer, 0);
        break;
    }
    return ::DefSubclassProc(grid, message, wParam, lParam);
}

}  // namespace

TInformationPane::TInformationPane(HWND parent, int id)
    : grid_(CreateChild(parent, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, id)) {
    ListView_SetExtendedListViewStyle(grid_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    ::SetWindowSubclass(grid_, &GridColumnSizer, 0, 0);
    AddColumn(grid_, 0, L"Key", design::kKeyColumn);
    AddColumn(grid_, 1, L"Value", design::kValueColumn);
    ShowNoScript();
}

void TInformationPane::SetRows(const std::vector<TGridRow>& rows) {
    while (ListView_GetItemCount(grid_) > kKeptRows) ListView_DeleteItem(grid_, kKeptRows);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<int>(i) < ListView_GetItemCount(grid_)) {
            ListView_SetItemText(grid_, static_cast<int>(i), 0, const_cast<wchar_t*>(rows[i].first.c_str()));
            ListView_SetItemText(grid_, static_cast<int>(i), 1, const_cast<wchar_t*>(rows[i].second.c_str()));
        } else {
            AddRow(grid_, rows[i].first, rows[i].second);
        }
    }
}

void TInformationPane::SetDpi(UINT dpi) {
    ListView_SetColumnWidth(grid_, 0, base::ScaleForDpi(design::kKeyColumn, dpi));
    ListView_SetColumnWidth(grid_, 1, base::ScaleForDpi(design::kValueColumn, dpi));
}

LRESULT TInformationPane::CustomDraw(NMLVCUSTOMDRAW* draw) const {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        draw->clrTextBk = ::GetSysColor(draw->iSubItem == 0 ? COLOR_BTNFACE : COLOR_WINDOW);
        return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
}

}  // namespace corvel
