// The page control pgcScript over the information grid, the output and the code: the Output and
// Code tabs only while a script is selected, and of the pages' controls only the open page's shown.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <vector>

namespace corvel {

// The pages of pgcScript.
enum class TPage { Information = 0, Output = 1, Code = 2 };

class TScriptPages {
public:
    // The tabs' pictures, indices into the control's image list.
    struct TImages {
        int Information = -1, Output = -1, Code = -1;
    };
    // With the "Information" tab alone.
    TScriptPages(HWND parent, int id, TImages images);
    TScriptPages(const TScriptPages&) = delete;
    TScriptPages& operator=(const TScriptPages&) = delete;

    HWND hwnd() const noexcept { return tabs_; }
    // The control of each page (siblings of the tab control, placed over its inside).
    void SetPageControls(HWND information, HWND output, HWND code);
    void SetImageList(HIMAGELIST images);
    // Where the pages' controls go for the tab control placed at `place` (parent coordinates).
    RECT PageRect(const RECT& place) const;

    // The Output and Code tabs come or go; when they go, Information opens.
    void ShowScriptTabs(bool show);
    std::vector<TPage> VisiblePages() const;
    TPage ActivePage() const;
    // Opens the page; false when its tab is not shown.
    bool Select(TPage page);
    // After the open tab changed: the open page's control shown, the others hidden.
    void ShowActiveControl();

private:
    void InsertTab(int index, const wchar_t* caption, int image, TPage page);

    HWND tabs_;
    TImages images_;
    HWND information_ = nullptr, output_ = nullptr, code_ = nullptr;
    bool scriptTabsShown_ = false;
};

}  // namespace corvel
