#include "corveltray/TrayMenu.h"

#include <cwchar>

#include "base/WinError.h"

namespace corveltray {
namespace {

void InsertItem(HMENU menu, UINT position, UINT id, const wchar_t* text, UINT state, HBITMAP bitmap) {
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_BITMAP;
    item.fState = state;
    item.wID = id;
    item.dwTypeData = const_cast<wchar_t*>(text);
    item.cch = static_cast<UINT>(std::wcslen(text));
    item.hbmpItem = bitmap;
    if (!::InsertMenuItemW(menu, position, TRUE, &item)) base::ThrowLastError(L"InsertMenuItemW");
}

}  // namespace

base::PopupMenu BuildTrayMenu(bool active, bool startsWithWindows) {
    base::PopupMenu menu;
    InsertItem(menu.get(), 0, kCmdPauseResume, active ? L"Pause" : L"Resume", 0,
               active ? HBMMENU_POPUP_MINIMIZE : HBMMENU_POPUP_RESTORE);
    menu.Separator();
    InsertItem(menu.get(), 2, kCmdOpenLog, L"Open log", 0, HBMMENU_CALLBACK);
    InsertItem(menu.get(), 3, kCmdOpenScripts, L"Open Scripts folder", 0, HBMMENU_CALLBACK);
    InsertItem(menu.get(), 4, kCmdStartWithWindows, L"Start with Windows", startsWithWindows ? MFS_CHECKED : 0,
               HBMMENU_CALLBACK);
    menu.Separator();
    // Exit is the bold default item, matching the double click.
    InsertItem(menu.get(), 6, kCmdExit, L"Exit", MFS_DEFAULT | MFS_HILITE, HBMMENU_POPUP_CLOSE);
    return menu;
}

}  // namespace corveltray
