// Popup menus built in code: items with checked, default (bold) and disabled states and a picture
// per item, and showing a menu at the cursor the way a notification-area menu must be shown.
#pragma once
#include <windows.h>

#include <string_view>

#include "base/Handles.h"

namespace base {

enum MenuItemState : UINT {
    kMenuPlain = 0,
    kMenuChecked = 1u << 0,
    kMenuDefault = 1u << 1,  // drawn bold; the item a double click on the icon stands for
    kMenuDisabled = 1u << 2,
};

class PopupMenu {
public:
    // Raises WinError when the system cannot make a menu.
    PopupMenu();
    // Takes a menu the caller made.
    explicit PopupMenu(UniqueHmenu menu) noexcept : menu_(std::move(menu)) {}

    HMENU get() const noexcept { return menu_.get(); }

    // Appends an item. bitmap (not owned; a system bitmap such as HBMMENU_POPUP_CLOSE or one the
    // caller keeps while the menu lives) is its picture. Each raises WinError when refused.
    PopupMenu& Add(UINT id, std::wstring_view text, UINT state = kMenuPlain, HBITMAP bitmap = nullptr);
    PopupMenu& Separator();

    // Changes of an existing item, found by its id.
    void SetChecked(UINT id, bool checked);
    void SetEnabled(UINT id, bool enabled);
    void SetDefault(UINT id);
    void SetText(UINT id, std::wstring_view text);
    void SetBitmap(UINT id, HBITMAP bitmap);
    // Removes the item; nothing when there is none.
    void Remove(UINT id) noexcept;
    bool Contains(UINT id) const noexcept;

private:
    UniqueHmenu menu_;
};

// Shows the menu at the cursor for the owner: the owner comes to the foreground first (else the menu
// stays open when the user clicks elsewhere; a refusal is harmless), and an empty message is posted
// after it (else the next showing closes at once). Returns TrackPopupMenu's result: the chosen
// command with TPM_RETURNCMD, else whether it succeeded (commands then arrive as WM_COMMAND).
UINT TrackAtCursor(HWND owner, HMENU menu, UINT flags = TPM_RIGHTBUTTON);

// WM_MEASUREITEM of a menu item with HBMMENU_CALLBACK that stands beside items with the system's
// pictures (HBMMENU_POPUP_CLOSE ...): it takes a blank of their size, and its owner draws nothing.
// Wine starts the text of an item without a picture where the pictured ones start theirs but leaves
// the picture out of that item's width, so the widest text of such an item would be cut.
void MeasureBlankPicture(MEASUREITEMSTRUCT& item) noexcept;

}  // namespace base
