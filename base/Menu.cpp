#include "base/Menu.h"

#include <string>

#include "base/WinError.h"

namespace base {

namespace {

UINT StateBits(UINT state) {
    UINT bits = 0;
    if (state & kMenuChecked) bits |= MFS_CHECKED;
    if (state & kMenuDefault) bits |= MFS_DEFAULT;
    if (state & kMenuDisabled) bits |= MFS_DISABLED;
    return bits;
}

void SetItem(HMENU menu, UINT id, MENUITEMINFOW& info) {
    info.cbSize = sizeof(info);
    if (!::SetMenuItemInfoW(menu, id, FALSE, &info)) ThrowLastError(L"SetMenuItemInfoW");
}

void SetStateBit(HMENU menu, UINT id, UINT bit, bool on) {
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_STATE;
    if (!::GetMenuItemInfoW(menu, id, FALSE, &info)) ThrowLastError(L"GetMenuItemInfoW");
    info.fState = on ? (info.fState | bit) : (info.fState & ~bit);
    SetItem(menu, id, info);
}

}  // namespace

PopupMenu::PopupMenu() : menu_(::CreatePopupMenu()) {
    if (!menu_) ThrowLastError(L"CreatePopupMenu");
}

PopupMenu& PopupMenu::Add(UINT id, std::wstring_view text, UINT state, HBITMAP bitmap) {
    std::wstring copy(text);
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | (bitmap ? MIIM_BITMAP : 0);
    info.wID = id;
    info.fState = StateBits(state);
    info.dwTypeData = copy.data();
    info.cch = static_cast<UINT>(copy.size());
    info.hbmpItem = bitmap;
    if (!::InsertMenuItemW(menu_.get(), ::GetMenuItemCount(menu_.get()), TRUE, &info))
        ThrowLastError(L"InsertMenuItemW");
    return *this;
}

PopupMenu& PopupMenu::Separator() {
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_FTYPE;
    info.fType = MFT_SEPARATOR;
    if (!::InsertMenuItemW(menu_.get(), ::GetMenuItemCount(menu_.get()), TRUE, &info))
        ThrowLastError(L"InsertMenuItemW");
    return *this;
}

void PopupMenu::SetChecked(UINT id, bool checked) { SetStateBit(menu_.get(), id, MFS_CHECKED, checked); }
void PopupMenu::SetEnabled(UINT id, bool enabled) { SetStateBit(menu_.get(), id, MFS_DISABLED, !enabled); }

void PopupMenu::SetDefault(UINT id) {
    if (!::SetMenuDefaultItem(menu_.get(), id, FALSE)) ThrowLastError(L"SetMenuDefaultItem");
}

void PopupMenu::SetText(UINT id, std::wstring_view text) {
    std::wstring copy(text);
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_STRING;
    info.dwTypeData = copy.data();
    info.cch = static_cast<UINT>(copy.size());
    SetItem(menu_.get(), id, info);
}

void PopupMenu::SetBitmap(UINT id, HBITMAP bitmap) {
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = bitmap;
    SetItem(menu_.get(), id, info);
}

void PopupMenu::Remove(UINT id) noexcept { ::DeleteMenu(menu_.get(), id, MF_BYCOMMAND); }

bool PopupMenu::Contains(UINT id) const noexcept { return ::GetMenuState(menu_.get(), id, MF_BYCOMMAND) != UINT(-1); }

UINT TrackAtCursor(HWND owner, HMENU menu, UINT flags) {
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(owner);
    const UINT result = static_cast<UINT>(::TrackPopupMenu(menu, flags, at.x, at.y, 0, owner, nullptr));
    ::PostMessageW(owner, WM_NULL, 0, 0);
    return result;
}

void MeasureBlankPicture(MEASUREITEMSTRUCT& item) noexcept {
    item.itemWidth = static_cast<UINT>(::GetSystemMetrics(SM_CXMENUSIZE));
    item.itemHeight = static_cast<UINT>(::GetSystemMetrics(SM_CYMENUSIZE));
}

}  // namespace base
