// What the window's lists hold, read back as text: the items of a list view, its rows of two
// columns, the lines of a list box.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

namespace corvel_tests {

using Rows = std::vector<std::pair<std::wstring, std::wstring>>;

inline std::wstring ItemText(HWND list, int item, int column = 0) {
    wchar_t text[1024] = L"";
    ListView_GetItemText(list, item, column, text, 1024);
    return text;
}

inline std::vector<std::wstring> ItemTexts(HWND list) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) texts.push_back(ItemText(list, i));
    return texts;
}

inline Rows GridRows(HWND list) {
    Rows rows;
    for (int i = 0; i < ListView_GetItemCount(list); ++i) rows.emplace_back(ItemText(list, i, 0), ItemText(list, i, 1));
    return rows;
}

inline std::vector<std::wstring> BoxLines(HWND box) {
    std::vector<std::wstring> lines;
    const auto count = ::SendMessageW(box, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring line(static_cast<size_t>(::SendMessageW(box, LB_GETTEXTLEN, i, 0)), L'\0');
        ::SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(line);
    }
    return lines;
}

}  // namespace corvel_tests
