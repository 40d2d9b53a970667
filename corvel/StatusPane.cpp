#include "corvel/StatusPane.h"

#include <commctrl.h>

#include <algorithm>

#include "base/Gdi.h"
#include "base/RedrawSuspended.h"
#include "corvel/MainLayout.h"
#include "corvel/PaneControls.h"
#include "corvel/StatusRows.h"

namespace corvel {

TStatusUpdate PlanStatusUpdate(const std::vector<TStatusRow>& shown, size_t listed, const std::vector<TStatusRow>& rows) {
    TStatusUpdate update;
    if (rows.size() != shown.size() || listed != rows.size()) {
        update.Rebuild = true;
        return update;
    }
    size_t longestBefore = 0, longest = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        longestBefore = std::max(longestBefore, shown[i].second.size());
        longest = std::max(longest, rows[i].second.size());
        if (rows[i].second != shown[i].second) update.Changed.push_back(i);
    }
    update.FitValues = longest != longestBefore;
    return update;
}

TStatusPane::TStatusPane(HWND parent, int id)
    : list_(CreateChild(parent, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_TABSTOP | LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL, id)) {
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
    AddColumn(list_, 0, L"Field", 80);
    AddColumn(list_, 1, L"Value", design::kStatusValueColumn);
}

void TStatusPane::Show(const TStatusFields& status) {
    auto rows = StatusRows(status);
    const TStatusUpdate update =
        PlanStatusUpdate(shown_, static_cast<size_t>(std::max(ListView_GetItemCount(list_), 0)), rows);
    if (!update.Rebuild) {
        for (size_t i : update.Changed)
            ListView_SetItemText(list_, static_cast<int>(i), 1, const_cast<wchar_t*>(rows[i].second.c_str()));
        if (update.FitValues) ListView_SetColumnWidth(list_, 1, LVSCW_AUTOSIZE_USEHEADER);
        shown_ = std::move(rows);
        return;
    }
    base::RedrawSuspended suspended(list_);
    ListView_DeleteAllItems(list_);
    shown_.clear();
    for (const auto& [field, value] : rows) AddRow(list_, field, value);
    shown_ = std::move(rows);
    // The header's own width counts too: Wine's LVSCW_AUTOSIZE_USEHEADER cuts it on a column
    // that is not the last.
    ListView_SetColumnWidth(list_, 0, LVSCW_AUTOSIZE);
    const int header = ListView_GetStringWidth(list_, L"Field") + base::ScaleForDpi(14, dpi_);
    ListView_SetColumnWidth(list_, 0, std::max(ListView_GetColumnWidth(list_, 0), header));
    ListView_SetColumnWidth(list_, 1, LVSCW_AUTOSIZE_USEHEADER);
}

void TStatusPane::CatchUp(const TEngineLink& engine) {
    if (!due_) return;
    due_ = false;
    Show(engine.ReadStatus());
}

void TStatusPane::SetPaused(bool paused) {
    const COLORREF colour = ::GetSysColor(paused ? COLOR_BTNFACE : COLOR_WINDOW);
    ListView_SetBkColor(list_, colour);
    ListView_SetTextBkColor(list_, colour);
    ::InvalidateRect(list_, nullptr, TRUE);
}

}  // namespace corvel
