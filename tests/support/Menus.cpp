#include "tests/support/Menus.h"

#include "tests/support/TestSupport.h"

namespace testing_support {
namespace {

constexpr wchar_t kOwnerClass[] = L"QuandTestMenuOwner";
constexpr UINT_PTR kGiveUpTimer = 1;

struct Showing {
    int pictureSize = 0;
    int width = 0;
};

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* showing = reinterpret_cast<Showing*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        item->itemWidth = item->itemHeight = static_cast<UINT>(showing->pictureSize);
        return TRUE;
    }
    case WM_DRAWITEM:
        return TRUE;
    case WM_ENTERIDLE:
        // The menu is laid out and shown once the loop waits for input.
        if (wParam == MSGF_MENU && showing) {
            RECT r{};
            if (::GetWindowRect(reinterpret_cast<HWND>(lParam), &r)) showing->width = r.right - r.left;
            ::EndMenu();
        }
        return 0;
    case WM_TIMER:
        ::EndMenu();  // no idle message came: the width stays 0 and the test fails
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::vector<MenuItemView> MenuItems(HMENU menu) {
    std::vector<MenuItemView> items;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = L"";
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_BITMAP | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) break;
        MenuItemView item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.id = item.separator ? 0 : info.wID;
        item.text = item.separator ? L"" : text;
        item.state = info.fState;
        item.bitmap = info.hbmpItem;
        items.push_back(item);
    }
    return items;
}

int ShownMenuWidth(HMENU menu, int pictureSize) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kOwnerClass;
    ::RegisterClassW(&wc);  // a second registration fails harmlessly
    HWND owner = ::CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    if (!owner) return 0;
    Showing showing{pictureSize, 0};
    ::SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&showing));
    ::SetTimer(owner, kGiveUpTimer, 10000, nullptr);
    ::SetForegroundWindow(owner);
    ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 20, 20, 0, owner, nullptr);
    ::DestroyWindow(owner);
    return showing.width;
}

int LeastMenuWidth(const std::vector<std::wstring>& texts, int pictureSize) {
    HMENU menu = ::CreatePopupMenu();
    UINT id = 1;
    for (const std::wstring& text : texts) {
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_BITMAP;
        info.wID = id++;
        info.dwTypeData = const_cast<wchar_t*>(text.c_str());
        info.hbmpItem = HBMMENU_CALLBACK;
        ::InsertMenuItemW(menu, ::GetMenuItemCount(menu), TRUE, &info);
    }
    const int width = ShownMenuWidth(menu, pictureSize);
    ::DestroyMenu(menu);
    return width;
}

HWND OpenMenuOf(DWORD pid) {
    for (HWND menu : WindowsOfProcess(pid, L"#32768"))
        if (::IsWindowVisible(menu)) return menu;
    return nullptr;
}

bool ChooseMenuItem(DWORD pid, int item) {
    // Keys that reach a menu window as it is being shown (or the one closing before it) can be lost:
    // as long as a menu stays open nothing was chosen, so the keys go again to the menu open then.
    const auto deadline = std::chrono::steady_clock::now() + kDefaultDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        HWND menu = nullptr;
        if (!WaitUntil([&] { return (menu = OpenMenuOf(pid)) != nullptr; })) return false;
        // Home selects the first item, each Down the next that is no separator; Enter chooses.
        ::PostMessageW(menu, WM_KEYDOWN, VK_HOME, 0);
        for (int i = 0; i < item; ++i) ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menu, WM_CHAR, L'\r', 0);
        if (WaitUntil([&] { return OpenMenuOf(pid) == nullptr; }, std::chrono::seconds(3))) return true;
    }
    return false;
}

}  // namespace testing_support
