#include "corvel/ScriptPages.h"

#include <algorithm>

#include "corvel/PaneControls.h"

namespace corvel {

TScriptPages::TScriptPages(HWND parent, int id, TImages images)
    : tabs_(CreateChild(parent, 0, WC_TABCONTROLW, L"", WS_TABSTOP, id)), images_(images) {
    InsertTab(0, L"Information", images_.Information, TPage::Information);
}

void TScriptPages::InsertTab(int index, const wchar_t* caption, int image, TPage page) {
    TCITEMW tab{};
    tab.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    tab.pszText = const_cast<wchar_t*>(caption);
    tab.iImage = image;
    tab.lParam = static_cast<LPARAM>(page);
    TabCtrl_InsertItem(tabs_, index, &tab);
}

void TScriptPages::SetPageControls(HWND information, HWND output, HWND code) {
    information_ = information;
    output_ = output;
    code_ = code;
}

void TScriptPages::SetImageList(HIMAGELIST images) { TabCtrl_SetImageList(tabs_, images); }

RECT TScriptPages::PageRect(const RECT& place) const {
    RECT page{0, 0, place.right - place.left, place.bottom - place.top};
    TabCtrl_AdjustRect(tabs_, FALSE, &page);
    ::OffsetRect(&page, place.left, place.top);
    return page;
}

std::vector<TPage> TScriptPages::VisiblePages() const {
    std::vector<TPage> pages;
    const int count = TabCtrl_GetItemCount(tabs_);
    for (int i = 0; i < count; ++i) {
        TCITEMW tab{};
        tab.mask = TCIF_PARAM;
        TabCtrl_GetItem(tabs_, i, &tab);
        pages.push_back(static_cast<TPage>(tab.lParam));
    }
    return pages;
}

TPage TScriptPages::ActivePage() const {
    const auto pages = VisiblePages();
    const int current = TabCtrl_GetCurSel(tabs_);
    return current >= 0 && static_cast<size_t>(current) < pages.size() ? pages[static_cast<size_t>(current)]
                                                                        : TPage::Information;
}

bool TScriptPages::Select(TPage page) {
    const auto pages = VisiblePages();
    const auto found = std::find(pages.begin(), pages.end(), page);
    if (found == pages.end()) return false;
    TabCtrl_SetCurSel(tabs_, static_cast<int>(found - pages.begin()));
    ShowActiveControl();
    return true;
}

void TScriptPages::ShowScriptTabs(bool show) {
    if (show == scriptTabsShown_) return;
    scriptTabsShown_ = show;
    if (show) {
        InsertTab(1, L"Output", images_.Output, TPage::Output);
        InsertTab(2, L"Code", images_.Code, TPage::Code);
    } else {
        if (ActivePage() != TPage::Information) TabCtrl_SetCurSel(tabs_, 0);
        while (TabCtrl_GetItemCount(tabs_) > 1) TabCtrl_DeleteItem(tabs_, 1);
        TabCtrl_SetCurSel(tabs_, 0);
    }
    ShowActiveControl();
}

void TScriptPages::ShowActiveControl() {
    const TPage page = ActivePage();
    ::ShowWindow(information_, page == TPage::Information ? SW_SHOW : SW_HIDE);
    ::ShowWindow(output_, page == TPage::Output ? SW_SHOW : SW_HIDE);
    ::ShowWindow(code_, page == TPage::Code ? SW_SHOW : SW_HIDE);
}

}  // namespace corvel
