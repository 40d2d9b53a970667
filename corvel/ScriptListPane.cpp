#include "corvel/ScriptListPane.h"

#include "base/Text.h"

#include <shellapi.h>

#include <algorithm>
#include <map>

#include "base/Handles.h"
#include "corvel/PaneControls.h"

namespace corvel {
namespace {

const wchar_t* GroupCaption(int group) { return group == 0 ? L"Library" : L"Scripts"; }

// A file name's extension in upper case, what the shell tells file types by ("" for none).
std::wstring FileType(const std::wstring& name) {
    const size_t dot = name.find_last_of(L".\\/");
    std::wstring type = dot == std::wstring::npos || name[dot] != L'.' ? std::wstring() : name.substr(dot);
    if (!type.empty()) ::CharUpperBuffW(type.data(), static_cast<DWORD>(type.size()));
    return type;
}

class TFlag {
public:
    explicit TFlag(bool& flag) : flag_(flag) { flag_ = true; }
    TFlag(const TFlag&) = delete;
    TFlag& operator=(const TFlag&) = delete;
    ~TFlag() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

std::vector<TScriptListRow> ScriptListRows(const std::vector<std::pair<ScriptRef, TScriptInfo>>& scripts, bool headers) {
    std::vector<TScriptListRow> rows;
    int lastGroup = -1;
    for (const auto& [script, info] : scripts) {
        const int group = info.IsLibrary ? 0 : 1;
        if (headers && group != lastGroup) rows.push_back({nullptr, GroupCaption(group), group, false});
        lastGroup = group;
        rows.push_back({script, info.Name, group, info.Enabled});
    }
    return rows;
}

TScriptListPane::TScriptListPane(HWND parent, int id)
    : list_(CreateChild(parent, WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                        WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | LVS_SINGLESEL |
                            LVS_SHAREIMAGELISTS,  // the pane frees the icons, not the list as well
                        id)) {
    ListView_SetExtendedListViewStyle(list_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    AddColumn(list_, 0, L"Script", 100);
    const int smallIcon = ::GetSystemMetrics(SM_CXSMICON);
    icons_ = std::make_unique<base::ImageList>(smallIcon, smallIcon, ILC_COLOR32 | ILC_MASK, 8, 8);
    ListView_SetImageList(list_, icons_->get(), LVSIL_SMALL);
    // Wine refuses group view: both calls answer 0 and draw no headers.
    if (ListView_EnableGroupView(list_, TRUE) == 1 && ListView_IsGroupViewEnabled(list_)) {
        groupView_ = true;
        for (int group = 0; group < 2; ++group) {
            LVGROUP g{};
            g.cbSize = sizeof(g);
            g.mask = LVGF_HEADER | LVGF_GROUPID;
            g.pszHeader = const_cast<wchar_t*>(GroupCaption(group));
            g.iGroupId = group;
            if (ListView_InsertGroup(list_, -1, &g) < 0) groupView_ = false;
        }
        if (!groupView_) ListView_EnableGroupView(list_, FALSE);
    }
}

void TScriptListPane::InsertHeaderItem(const TScriptListRow& row) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = ListView_GetItemCount(list_);
    item.pszText = const_cast<wchar_t*>(row.Caption.c_str());
    item.iImage = I_IMAGENONE;
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(0);  // no check box
    const int index = ListView_InsertItem(list_, &item);
    ListView_SetItemState(list_, index, INDEXTOSTATEIMAGEMASK(0), LVIS_STATEIMAGEMASK);
    rows_.push_back(row);
}

void TScriptListPane::Clear() {
    TFlag filling(filling_);
    ListView_DeleteAllItems(list_);
    rows_.clear();
}

void TScriptListPane::Fill(const TEngineLink& engine) {
    TFlag filling(filling_);
    ListView_DeleteAllItems(list_);
    rows_.clear();
    ::ImageList_RemoveAll(icons_->get());
    std::vector<std::pair<ScriptRef, TScriptInfo>> scripts;
    for (ScriptRef script : engine.Items()) scripts.emplace_back(script, engine.Describe(script));
    std::map<std::wstring, int> typeImages;
    for (const TScriptListRow& row : ScriptListRows(scripts, !groupView_)) {
        if (!row.Script) {
            InsertHeaderItem(row);
            continue;
        }
        // The shell's icon depends on the type alone: one lookup and one image per extension.
        const std::wstring type = FileType(row.Caption);
        auto known = typeImages.find(type);
        if (known == typeImages.end()) {
            SHFILEINFOW shell{};
            int image = I_IMAGENONE;
            if (::SHGetFileInfoW(row.Caption.c_str(), FILE_ATTRIBUTE_NORMAL, &shell, sizeof(shell),
                                 SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON) &&
                shell.hIcon) {
                const base::UniqueHicon icon(shell.hIcon);
                image = icons_->AddIcon(icon.get());
            }
            known = typeImages.emplace(type, image).first;
        }
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | (groupView_ ? LVIF_GROUPID : 0);
        item.iItem = ListView_GetItemCount(list_);
        item.pszText = const_cast<wchar_t*>(row.Caption.c_str());
        item.lParam = reinterpret_cast<LPARAM>(row.Script);
        item.iImage = known->second;
        item.iGroupId = row.Group;
        const int index = ListView_InsertItem(list_, &item);
        rows_.push_back(row);
        ListView_SetCheckState(list_, index, row.Checked);
    }
    FitColumn();
    const int failed = ItemOfScript(failedScript_);
    failedScript_ = nullptr;
    if (failed >= 0) {
        ListView_SetItemState(list_, failed, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(list_, failed, FALSE);
    }
}

void TScriptListPane::FitColumn() {
    RECT list{};
    ::GetClientRect(list_, &list);
    ListView_SetColumnWidth(list_, 0, std::max<LONG>(list.right, 1));
}

ScriptRef TScriptListPane::ScriptOfItem(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= rows_.size()) return nullptr;
    return rows_[static_cast<size_t>(item)].Script;
}

int TScriptListPane::SelectedItem() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

int TScriptListPane::ItemOfScript(ScriptRef script) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (script && rows_[i].Script == script) return static_cast<int>(i);
    return -1;
}

int TScriptListPane::ItemNamed(const std::wstring& name) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Script && base::EqualsNoCase(rows_[i].Caption, name)) return static_cast<int>(i);
    return -1;
}

void TScriptListPane::Select(int item) {
    ListView_SetItemState(list_, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list_, item, FALSE);
}

bool TScriptListPane::Checked(int item) const { return ListView_GetCheckState(list_, item) != FALSE; }

void TScriptListPane::SelectFailed(ScriptRef script) {
    const int item = ItemOfScript(script);
    if (item < 0) {
        failedScript_ = script;  // still loading: selected once listed
        return;
    }
    Select(item);
}

void TScriptListPane::ItemChecked(int item, TEngineLink& engine) {
    const ScriptRef script = ScriptOfItem(item);
    if (!script) return;
    if (rows_[static_cast<size_t>(item)].Group == 0) {
        if (!Checked(item)) ListView_SetCheckState(list_, item, TRUE);
        return;
    }
    const bool checked = Checked(item);
    try {
        engine.SetEnabled(script, checked);
    } catch (...) {
        // The switch could not be stored: the box shows what the script still is.
        ListView_SetCheckState(list_, item, !checked);
        throw;
    }
}

bool TScriptListPane::RefusesChange(const NMLISTVIEW& change) const {
    if (filling_ || change.iItem < 0 || !(change.uChanged & LVIF_STATE) || ScriptOfItem(change.iItem)) return false;
    const UINT changed = change.uNewState ^ change.uOldState;
    const bool selects = (changed & LVIS_SELECTED) && (change.uNewState & LVIS_SELECTED);
    return selects || (changed & LVIS_STATEIMAGEMASK);
}

TScriptListPane::TItemChange TScriptListPane::Changed(const NMLISTVIEW& change) const {
    TItemChange result;
    if (filling_ || change.iItem < 0 || !(change.uChanged & LVIF_STATE)) return result;
    const UINT changed = change.uNewState ^ change.uOldState;
    // A check box's first state image comes with the item, not from the user.
    result.Checked = (changed & LVIS_STATEIMAGEMASK) && (change.uOldState & LVIS_STATEIMAGEMASK);
    result.Selection = (changed & LVIS_SELECTED) != 0;
    result.Selected = (change.uNewState & LVIS_SELECTED) != 0;
    return result;
}

LRESULT TScriptListPane::CustomDraw(NMLVCUSTOMDRAW* draw) const {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        if (!ScriptOfItem(static_cast<int>(draw->nmcd.dwItemSpec))) {
            ::SelectObject(draw->nmcd.hdc, headerFont_);
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    }
    return CDRF_DODEFAULT;
}

}  // namespace corvel
