// Menus as tests see them: the items of a menu of this process, the width of the window the system
// lays a menu out in, the least width at which none of its texts is cut, and choosing an item of a
// menu another process has open.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

struct MenuItemView {
    UINT id = 0;
    std::wstring text;
    bool separator = false;
    UINT state = 0;  // MFS_CHECKED, MFS_DEFAULT, ...
    HBITMAP bitmap = nullptr;
};
std::vector<MenuItemView> MenuItems(HMENU menu);

// Shows the menu from a window of this thread, which answers WM_MEASUREITEM with pictures of that size,
// and gives the width of the window the system made for it.
int ShownMenuWidth(HMENU menu, int pictureSize);
// The width of a menu of these texts in which every item shows a picture of that size: laid out
// alike, none of its texts is cut. A menu of the same texts must be at least as wide.
int LeastMenuWidth(const std::vector<std::wstring>& texts, int pictureSize);

// The menu window (class "#32768") a process shows, or null.
HWND OpenMenuOf(DWORD pid);
// Chooses the item at that place among the items that are not separators (0 the first), with the
// keys a user would press; true once the menu has closed.
bool ChooseMenuItem(DWORD pid, int item);

}  // namespace testing_support
