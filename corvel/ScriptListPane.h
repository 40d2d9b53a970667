// The script list lsvScripts: one item per loaded script, libraries under "Library" and the others
// under "Scripts", checked while enabled, with the shell's icon of the name's type. Where the
// platform refuses group view, a bold header item per group stands in for the group's header; it
// carries no script, has no check box and is never selected.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ImageList.h"
#include "corvel/EngineLink.h"

namespace corvel {

struct TScriptListRow {
    ScriptRef Script = nullptr;  // null: a group's header item
    std::wstring Caption;
    int Group = 1;  // 0 "Library", 1 "Scripts"
    bool Checked = false;
};

// The items of the list for the scripts in the manager's order (libraries first), with a header
// item before each group when headers.
std::vector<TScriptListRow> ScriptListRows(const std::vector<std::pair<ScriptRef, TScriptInfo>>& scripts, bool headers);

class TScriptListPane {
public:
    TScriptListPane(HWND parent, int id);
    TScriptListPane(const TScriptListPane&) = delete;
    TScriptListPane& operator=(const TScriptListPane&) = delete;

    HWND hwnd() const noexcept { return list_; }
    // Whether the platform draws the groups (else the list has header items).
    bool GroupView() const noexcept { return groupView_; }
    // The font of the header items (not owned).
    void SetHeaderFont(HFONT font) noexcept { headerFont_ = font; }

    // Lists the engine's loaded scripts; one that failed before it was listed is selected now.
    void Fill(const TEngineLink& engine);
    // Lets go of the scripts, which a reload is about to free.
    void Clear();
    // The one column as wide as the list.
    void FitColumn();

    // The script an item carries, or null (a group's header item, no item).
    ScriptRef ScriptOfItem(int item) const;
    int SelectedItem() const;
    int ItemOfScript(ScriptRef script) const;
    // The item of the script of that name (as listed), or -1.
    int ItemNamed(const std::wstring& name) const;
    // Selects the item and shows it; the list reports the change.
    void Select(int item);
    bool Checked(int item) const;
    // A script reported an error: it is selected, or once it is listed when it is not yet.
    void SelectFailed(ScriptRef script);
    // lsvScriptsItemChecked: a library is checked again (libraries cannot be switched off); another
    // script's enabled flag follows its check box.
    void ItemChecked(int item, TEngineLink& engine);

    // LVN_ITEMCHANGING: true refuses the change (a header item is never selected nor checked).
    bool RefusesChange(const NMLISTVIEW& change) const;
    // What an LVN_ITEMCHANGED means for the handlers; nothing while the list is being filled.
    struct TItemChange {
        bool Checked = false;    // the user changed its check box
        bool Selection = false;  // its selection changed
        bool Selected = false;   // ... to selected
    };
    TItemChange Changed(const NMLISTVIEW& change) const;
    // NM_CUSTOMDRAW: header items in the header font.
    LRESULT CustomDraw(NMLVCUSTOMDRAW* draw) const;

private:
    void InsertHeaderItem(const TScriptListRow& row);

    HWND list_;
    std::unique_ptr<base::ImageList> icons_;  // imlScriptIcons
    HFONT headerFont_ = nullptr;
    std::vector<TScriptListRow> rows_;  // one per item
    ScriptRef failedScript_ = nullptr;  // reported an error while loading, not listed yet
    bool groupView_ = false;
    bool filling_ = false;
};

}  // namespace corvel
