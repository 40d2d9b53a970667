// The information grid vleInformation: key/value rows of the selected script. Its key column looks
// fixed, like a grid's title cells; it has no title row, so the line between its columns is
// dragged to resize them.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "corvel/InformationRows.h"

namespace corvel {

class TInformationPane {
public:
    // With the rows of no script selected (InitialInformationRows).
    TInformationPane(HWND parent, int id);
    TInformationPane(const TInformationPane&) = delete;
    TInformationPane& operator=(const TInformationPane&) = delete;

    HWND hwnd() const noexcept { return grid_; }
    // The rows of this script (InformationRows).
    void ShowScript(const TScriptInfo& script) { SetRows(InformationRows(script)); }
    // The rows of no script selected, as at start.
    void ShowNoScript() { SetRows(InitialInformationRows()); }
    // "Name", "Language" and the separator row are kept and set, the rest rebuilt.
    void SetRows(const std::vector<TGridRow>& rows);
    // The columns at their design widths for this DPI.
    void SetDpi(UINT dpi);
    // NM_CUSTOMDRAW: the key column on the button-face colour.
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw) const;

private:
    HWND grid_;
};

}  // namespace corvel
