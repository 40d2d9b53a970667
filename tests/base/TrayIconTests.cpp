/*
 * Covers the notification area icon and the popup menu. Most icon tests replace the shell with
 * FakeShell, which copies each message with its record and answers with success or a chosen error,
 * so a test can read back what was sent and in what order. One icon test goes to the system's
 * shell with a real owner window. The menu tests work on real menus; the one that opens a menu
 * first sets a timer to close it, because showing a menu blocks until it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "base/Menu.h"
#include "base/TrayIcon.h"
#include "base/WinError.h"
#include "tests/base/ErrorCode.h"
#include "base/Window.h"

using namespace base;

namespace {

// Records what the icon hands to the shell and refuses as told.
struct FakeShell {
    struct Call {
        DWORD message;
        // Held by value: the function receives a reference to the caller's record, which may
        // change or vanish after the call.
        NOTIFYICONDATAW data;
    };
    std::vector<Call> calls;
    // How many of the coming add requests are turned down before one succeeds.
    int refuseAdds = 0;
    // The error code left for the caller to find with a refusal; 0 imitates a shell that gives no
    // reason.
    DWORD refusal = ERROR_TIMEOUT;
    bool refuseAll = false;

    // The returned function holds this, so the FakeShell must stay in place and outlive the icon;
    // the tests declare it first.
    TrayIcon::ShellNotify Function() {
        return [this](DWORD message, NOTIFYICONDATAW& data) {
            calls.push_back({message, data});
            // The order of the conditions matters: the counter goes down only on an add request,
            // and not while everything is refused.
            if (refuseAll || (message == NIM_ADD && refuseAdds-- > 0)) {
                // Set after the call was recorded, so that the allocation in push_back cannot
                // disturb the code.
                SetLastError(refusal);
                return FALSE;
            }
            return TRUE;
        };
    }
    int Count(DWORD message) const {
        int n = 0;
        for (const auto& call : calls) n += call.message == message;
        return n;
    }
};

// Closes the open menu from inside its own loop, as a click elsewhere would.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed, so it is ended first and closes one menu only.
    KillTimer(nullptr, id);
    EndMenu();
}

class Owner : public Window {
public:
    Owner() { Create(L"QuandBaseTrayOwner", L"", WS_POPUP, WS_EX_TOOLWINDOW, nullptr); }
    // Destroys the window while the object is still whole.
    ~Owner() override { Destroy(); }
};

}  // namespace

// The size tells the shell which fields exist. For the second version the fields without handles
// take 912 bytes; the handles and the numbers before and between them take 24 with 4-byte pointers
// and 40 with 8-byte ones, hence 936 and 952.
TEST(TrayIcon, TheRecordFitsItsVersion) {
    const struct {
        TrayRecord record;
        DWORD size;
        size_t tip;
    } cases[] = {{TrayRecord::V1, NOTIFYICONDATAW_V1_SIZE, 63},
                 {TrayRecord::V2, NOTIFYICONDATAW_V2_SIZE, 127},
                 {TrayRecord::V3, NOTIFYICONDATAW_V3_SIZE, 127},
                 {TrayRecord::Full, sizeof(NOTIFYICONDATAW), 127}};
    // The record of the first shell with balloons, as a 32-bit program hands it over.
    EXPECT_EQ(NOTIFYICONDATAW_V2_SIZE, sizeof(void*) == 4 ? 936u : 952u);
    for (const auto& c : cases) {
        FakeShell shell;
        // The window handle is made up: the fake shell only stores it and never sends it a
        // message.
        TrayIcon icon(reinterpret_cast<HWND>(0x1234), {.id = 7, .callbackMessage = WM_USER + 1, .record = c.record},
                      shell.Function());
        icon.SetIcon(LoadIconW(nullptr, IDI_APPLICATION));
        // Longer than any version's field. What remains is the field less its terminator: 64 gives
        // 63, 128 gives 127.
        icon.SetTip(std::wstring(300, L'x'));
        icon.Add();
        // Setting the picture and the tip before Add sent nothing, so there are two calls: the add
        // and the version request that must follow it.
        ASSERT_EQ(shell.calls.size(), 2u);
        const NOTIFYICONDATAW& add = shell.calls[0].data;
        EXPECT_EQ(shell.calls[0].message, DWORD(NIM_ADD));
        EXPECT_EQ(add.cbSize, c.size);
        EXPECT_EQ(add.uID, 7u);
        EXPECT_EQ(add.uCallbackMessage, UINT(WM_USER + 1));
        // A single add carries the callback message, the picture and the tip together.
        EXPECT_EQ(add.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
        EXPECT_EQ(std::wstring(add.szTip).size(), c.tip);
        EXPECT_EQ(shell.calls[1].message, DWORD(NIM_SETVERSION));
        EXPECT_EQ(shell.calls[1].data.uVersion, UINT(NOTIFYICON_VERSION));
        EXPECT_TRUE(icon.VersionAccepted());
    }
}

TEST(TrayIcon, AddRetriesAsToldThenRaisesTheRefusal) {
    FakeShell shell;
    // Ten refusals and eleven attempts: the very last permitted one succeeds.
    shell.refuseAdds = 10;
    TrayIcon patient(nullptr, {.addAttempts = 11, .retryDelayMs = 1}, shell.Function());
    patient.Add();
    EXPECT_TRUE(patient.Added());
    EXPECT_EQ(shell.Count(NIM_ADD), 11);

    FakeShell refusing;
    refusing.refuseAll = true;
    TrayIcon icon(nullptr, {.version = 0, .addAttempts = 3, .retryDelayMs = 1}, refusing.Function());
    // When the attempts run out, the error raised is the one the shell left behind.
    EXPECT_EQ(ErrorCodeOf([&] { icon.Add(); }), DWORD(ERROR_TIMEOUT));
    EXPECT_FALSE(icon.Added());
    EXPECT_EQ(refusing.Count(NIM_ADD), 3);
    // A refusal with no error code still reads as a failure, in words of its own.
    refusing.refusal = 0;
    // Written out as try and catch because both the code and the text of the error are checked.
    try {
        icon.Add();
        ADD_FAILURE() << "a refused add passed";
    } catch (const base::WinError& e) {
        EXPECT_EQ(e.code(), DWORD(ERROR_GEN_FAILURE));
        EXPECT_EQ(e.message(), L"The notification area refused the icon.");
    }
}

TEST(TrayIcon, ChangesGoToTheShellAndRefusalsAreRaised) {
    FakeShell shell;
    TrayIcon icon(nullptr, {}, shell.Function());
    // Not added: nothing reaches the shell, and a balloon has nowhere to go.
    icon.SetTip(L"tip");
    EXPECT_EQ(ErrorCodeOf([&] { icon.ShowBalloon(L"t", L"x"); }), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(shell.calls.empty());

    icon.Add();
    icon.SetTip(L"new tip");
    // Once the icon is added, a change goes out at once and flags only the field that changed.
    EXPECT_EQ(shell.calls.back().message, DWORD(NIM_MODIFY));
    EXPECT_EQ(shell.calls.back().data.uFlags, UINT(NIF_TIP));
    EXPECT_EQ(std::wstring(shell.calls.back().data.szTip), L"new tip");
    // Title and text are cut to their fields less the terminator: 100 becomes 63 and 400 becomes
    // 255.
    icon.ShowBalloon(std::wstring(100, L't'), std::wstring(400, L'x'), NIIF_ERROR, 2000);
    // Refers into the vector, so it must be read before the next call to the shell, which may move
    // the elements.
    const NOTIFYICONDATAW& balloon = shell.calls.back().data;
    EXPECT_EQ(balloon.uFlags, UINT(NIF_INFO));
    EXPECT_EQ(std::wstring(balloon.szInfoTitle).size(), 63u);
    EXPECT_EQ(std::wstring(balloon.szInfo).size(), 255u);
    EXPECT_EQ(balloon.dwInfoFlags, DWORD(NIIF_ERROR));
    EXPECT_EQ(balloon.uTimeout, 2000u);

    shell.refuseAll = true;
    EXPECT_EQ(ErrorCodeOf([&] { icon.SetIcon(nullptr); }), DWORD(ERROR_TIMEOUT));
    EXPECT_EQ(ErrorCodeOf([&] { icon.Delete(); }), DWORD(ERROR_TIMEOUT));
    // The icon counts as gone even though the shell refused the deletion.
    EXPECT_FALSE(icon.Added());
}

TEST(TrayIcon, AnIconThatWasAddedReturnsAfterTheShellRestarts) {
    FakeShell shell;
    TrayIcon icon(nullptr, {.version = 0}, shell.Function());
    const UINT restarted = TrayIcon::TaskbarCreatedMessage();
    ASSERT_NE(restarted, 0u);
    // The result says whether the message was the shell's restart notice, not whether an icon was
    // put back.
    EXPECT_TRUE(icon.HandleTaskbarCreated(restarted));  // never added: stays away
    EXPECT_EQ(shell.Count(NIM_ADD), 0);
    icon.Add();
    EXPECT_FALSE(icon.HandleTaskbarCreated(WM_TIMER));
    EXPECT_TRUE(icon.HandleTaskbarCreated(restarted));
    // The first add and the one after the restart.
    EXPECT_EQ(shell.Count(NIM_ADD), 2);
    icon.Delete();
    EXPECT_TRUE(icon.HandleTaskbarCreated(restarted));  // removed on purpose: stays away
    EXPECT_EQ(shell.Count(NIM_ADD), 2);
}

// The real shell (Wine's own notification area on the test display).
TEST(TrayIcon, TheSystemShellTakesAddTipBalloonAndDelete) {
    // Declared before the icon, so the window still exists when the icon is destroyed.
    Owner owner;
    // No function is passed, so the icon talks to the real shell.
    TrayIcon icon(owner.hwnd(), {.id = 3, .callbackMessage = WM_APP + 5});
    icon.SetIcon(LoadIconW(nullptr, IDI_APPLICATION));
    icon.SetTip(L"Base test icon");
    icon.Add();
    EXPECT_TRUE(icon.Added());
    icon.SetTip(L"Base test icon, changed");
    icon.ShowBalloon(L"Title", L"Text", NIIF_INFO, 1000);
    icon.Refresh();
    icon.Delete();
    EXPECT_FALSE(icon.Added());
}

TEST(PopupMenu, ItemsCarryTheirStatesAndPictures) {
    PopupMenu menu;
    // Add and Separator return the menu, which allows the chain. The separator counts as an item,
    // making four.
    menu.Add(2, L"Pause", kMenuPlain, HBMMENU_POPUP_MINIMIZE)
        .Separator()
        .Add(3, L"&Debug", kMenuChecked | kMenuDisabled)
        .Add(1, L"Exit", kMenuDefault, HBMMENU_POPUP_CLOSE);
    EXPECT_EQ(GetMenuItemCount(menu.get()), 4);
    EXPECT_EQ(GetMenuDefaultItem(menu.get(), FALSE, 0), 1u);
    // Looks items up by identifier, not by position, so the order in the menu does not matter.
    auto info = [&](UINT id) {
        MENUITEMINFOW item{sizeof(item)};
        item.fMask = MIIM_STATE | MIIM_BITMAP | MIIM_FTYPE;
        EXPECT_TRUE(GetMenuItemInfoW(menu.get(), id, FALSE, &item));
        return item;
    };
    EXPECT_EQ(info(2).hbmpItem, HBMMENU_POPUP_MINIMIZE);
    // The disabled state covers more than one bit, so the masked value is compared as a whole
    // instead of only with zero.
    EXPECT_EQ(info(3).fState & (MFS_CHECKED | MFS_DISABLED), UINT(MFS_CHECKED | MFS_DISABLED));
    EXPECT_EQ(info(1).fState & MFS_DEFAULT, UINT(MFS_DEFAULT));

    menu.SetChecked(3, false);
    menu.SetEnabled(3, true);
    EXPECT_EQ(info(3).fState & (MFS_CHECKED | MFS_DISABLED), 0u);
    menu.SetText(2, L"Resume");
    menu.SetBitmap(2, HBMMENU_POPUP_RESTORE);
    wchar_t text[16] = L"";
    GetMenuStringW(menu.get(), 2, text, 16, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Resume");
    EXPECT_EQ(info(2).hbmpItem, HBMMENU_POPUP_RESTORE);
    // A menu has one default item, so this takes the mark from item 1.
    menu.SetDefault(2);
    EXPECT_EQ(GetMenuDefaultItem(menu.get(), FALSE, 0), 2u);
    menu.Remove(3);
    EXPECT_FALSE(menu.Contains(3));
    EXPECT_TRUE(menu.Contains(1));
    // An identifier that is not in the menu raises instead of being ignored.
    EXPECT_THROW(menu.SetChecked(99, true), WinError);
}

// The menu closes when the user clicks elsewhere only if its owner came to the foreground; the empty
// message after it lets the next showing stay open.
TEST(PopupMenu, TrackAtCursorPostsTheEmptyMessageAfterTheMenu) {
    Owner owner;
    PopupMenu menu;
    menu.Add(1, L"Exit");
    // Must be set before the menu opens, since the next call returns only after it has closed. The
    // menu's own loop delivers the timer.
    const UINT_PTR closer = SetTimer(nullptr, 0, 50, &CloseMenu);
    ASSERT_NE(closer, 0u);
    // With TPM_RETURNCMD the result is the chosen item; 0 means the menu closed without a choice.
    EXPECT_EQ(TrackAtCursor(owner.hwnd(), menu.get(), TPM_RETURNCMD | TPM_NONOTIFY), 0u);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, owner.hwnd(), WM_NULL, WM_NULL, PM_REMOVE));
}
