// The main form's parts that are not windows: error latch, the key-press
// balloon's title, the tray menu, the icon after a shell restart and the About text.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include "tests/support/TestSupport.h"
#include "tests/support/FakeConsole.h"
#include "tests/support/StatusRecord.h"
#include "base/Handles.h"
#include "base/WinError.h"
#include "rubrant/ErrorLatch.h"
#include "rubrant/MainForm.h"
#include "rubrant/Resource.h"
#include "rubrant/TrayIcon.h"
#include "status/VespIntf.h"

namespace {

// A new instance, whatever address it gets, never finds the failure latched for an old one, and
// the entries of instances that are gone are dropped.
TEST(ErrorLatch, KeyedBySerialsThatNoNewInstanceShares) {
    rubrant::TErrorLatch latch;
    std::uint64_t oldSerial = 0;
    {
        vesp::TInstance old(1234);
        oldSerial = old.Serial;
        EXPECT_TRUE(latch.ShouldReport(old.Serial, L"hung"));
        EXPECT_FALSE(latch.ShouldReport(old.Serial, L"hung"));
        EXPECT_TRUE(latch.ShouldReport(old.Serial, L"other failure"));
    }
    vesp::TInstance successor(1234);  // may well take the old one's place in memory
    EXPECT_NE(successor.Serial, oldSerial);
    EXPECT_TRUE(latch.ShouldReport(successor.Serial, L"hung"));
    latch.Retain({successor.Serial});
    EXPECT_EQ(latch.size(), 1u);
    EXPECT_FALSE(latch.ShouldReport(successor.Serial, L"hung"));
    latch.Clear(successor.Serial);
    EXPECT_TRUE(latch.ShouldReport(successor.Serial, L"hung"));
}

// The balloon names the failure itself: a Windows error by its code's text, anything else by its
// own text, never by whatever last error the thread has when the balloon is shown.
TEST(KeyPressFailure, TitleNamesTheFailureNotTheLastError) {
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(rubrant::KeyPressFailureTitle(std::runtime_error("no candidate")), L"no candidate");
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(rubrant::KeyPressFailureTitle(base::WinError(ERROR_FILE_NOT_FOUND, L"FindFiles")),
              base::SystemMessage(ERROR_FILE_NOT_FOUND));
}

TEST(TrayMenu, ItemsWithTheirPicturesAndTheDefault) {
    const rubrant::TTrayMenu tray = rubrant::BuildTrayMenu();
    struct Item {
        UINT id;
        const wchar_t* text;
        HGDIOBJ picture;
    };
    const Item items[] = {
        {IDM_TRAY_ABOUT, L"&About...", nullptr},
        {0, nullptr, nullptr},
        {IDM_TRAY_SETTINGS, L"&Settings...", tray.Pictures[0].get()},
        {IDM_TRAY_HIDE, L"&Hide icon", tray.Pictures[1].get()},
        {0, nullptr, nullptr},
        {IDM_TRAY_AUTOSTART, L"Start with Windows", tray.Pictures[2].get()},
        {0, nullptr, nullptr},
        {IDM_TRAY_EXIT, L"E&xit", nullptr},
    };
    ASSERT_EQ(GetMenuItemCount(tray.get()), static_cast<int>(std::size(items)));
    for (const auto& picture : tray.Pictures) ASSERT_NE(picture.get(), nullptr);
    for (UINT position = 0; position < std::size(items); ++position) {
        SCOPED_TRACE(position);
        wchar_t text[64] = L"";
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 64;
        ASSERT_TRUE(GetMenuItemInfoW(tray.get(), position, TRUE, &info));
        const Item& expected = items[position];
        if (!expected.text) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_EQ(info.wID, expected.id);
        EXPECT_STREQ(text, expected.text);
        EXPECT_EQ(static_cast<HGDIOBJ>(info.hbmpItem), expected.picture);
    }
    EXPECT_EQ(GetMenuDefaultItem(tray.get(), FALSE, 0), static_cast<UINT>(IDM_TRAY_SETTINGS));
}

// The icon after the shell started again, against a shell whose notification areas each know the
// icons added to them: a new area gets it (the old one's delete refused there), the same area
// nothing, an area that comes back gets it once, none at all waits for the next, a refusal is
// tried again and raised once per area when it lasts, and a hidden icon never comes back.
TEST(TTrayIcon, FollowsEachNewNotificationArea) {
    enum Act { Start, Follow, Hide };
    struct Step {
        Act act;
        int area;         // 0: no notification area
        bool accepting;   // the area takes new icons
        const char* calls;  // to the shell: Add, Delete, setVersion
        bool raises;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"restart", {{Start, 1, true, "AV", false}, {Follow, 1, true, "", false}, {Follow, 2, true, "DAV", false},
                     {Follow, 2, true, "", false}}},
        {"earlier area back", {{Start, 1, true, "AV", false}, {Follow, 2, true, "DAV", false},
                               {Follow, 1, true, "DAV", false}, {Follow, 1, true, "", false}}},
        {"no area for a while", {{Start, 0, true, "A", true}, {Follow, 0, true, "", false}, {Follow, 1, true, "AV", false}}},
        {"starting shell refuses", {{Start, 1, true, "AV", false}, {Follow, 2, false, "DA", false},
                                    {Follow, 2, false, "A", true}, {Follow, 2, false, "A", false},
                                    {Follow, 2, true, "AV", false}, {Follow, 2, true, "", false}}},
        {"refused at start", {{Start, 1, false, "A", true}, {Follow, 1, false, "A", false}, {Follow, 1, false, "A", false},
                              {Follow, 1, true, "AV", false}}},
        {"hidden", {{Start, 1, true, "AV", false}, {Hide, 1, true, "D", false}, {Follow, 2, true, "", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int area = 0;
        bool accepting = true;
        std::map<int, int> known;  // icons each area knows
        std::string calls;
        auto shell = [&](DWORD message, NOTIFYICONDATAW&) -> BOOL {
            switch (message) {
            case NIM_ADD:
                calls += 'A';
                if (!area || !accepting || known[area]) return FALSE;
                ++known[area];
                return TRUE;
            case NIM_DELETE:
                calls += 'D';
                if (!area || !known[area]) return FALSE;
                --known[area];
                return TRUE;
            case NIM_SETVERSION: calls += 'V'; return TRUE;
            default: calls += 'M'; return area && known[area];
            }
        };
        auto find = [&] { return area ? reinterpret_cast<HWND>(static_cast<INT_PTR>(0x100 * area)) : nullptr; };
        rubrant::TTrayIcon icon(nullptr, 1, WM_USER + 1, nullptr, L"tip", shell, find);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            area = step.area;
            accepting = step.accepting;
            calls.clear();
            bool raised = false;
            try {
                if (step.act == Start) icon.Add();
                else if (step.act == Follow) icon.FollowShell();
                else icon.Remove();
            } catch (const base::WinError&) {
                raised = true;
            }
            EXPECT_EQ(calls, step.calls);
            EXPECT_EQ(raised, step.raises);
        }
        for (const auto& [which, icons] : known) EXPECT_LE(icons, 1) << "area " << which;
    }
}

TEST(AboutBox, CopyrightIsFollowedByTheYears) {
    vesp::TFileVersionInfo info(L"C:\\no-such-program.exe");
    info.Major = 1;
    info.Build = 7;
    info.LegalCopyright = L"Copyright (C) Quandrel Assistants";
    info.Comments = L"Keeps titles.";
    EXPECT_EQ(rubrant::AboutText(info, L"C:\\x\\Rubrant.exe"),
              std::wstring(L"Quandrel Captrix v1.0.0.7\nCopyright (C) Quandrel Assistants ") + rubrant::kCopyrightYears +
                  L"\n\nKeeps titles.\n\nC:\\x\\Rubrant.exe");
}

// A host window on a thread of its own whose first answer to a title request lets the session's
// end in: the form gets WM_ENDSESSION while its title check waits for that answer.
class EndingHost {
public:
    explicit EndingHost(HWND form) {
        form_ = form;
        thread_ = std::thread([this] {
            testing_support::FakeConsole console;
            window_ = console.hwnd();
            previous_ = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EndingHost::Proc)));
            threadId_ = GetCurrentThreadId();
            ready_ = true;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        testing_support::WaitUntil([this] { return ready_.load(); });
    }
    ~EndingHost() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return window_; }
    static bool Sent() { return sent_; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_GETTEXTLENGTH && !sent_.exchange(true)) SendMessageW(form_, WM_ENDSESSION, TRUE, 0);
        return CallWindowProcW(previous_, window, message, wParam, lParam);
    }
    static inline HWND form_ = nullptr;
    static inline WNDPROC previous_ = nullptr;
    static inline std::atomic<bool> sent_{false};
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<bool> ready_{false};
};

// Logging off while the 500 ms check waits for a host: the teardown waits until the walk over the
// hosts has ended, so the walk never touches a freed instance, and the host's own title, given
// back by the teardown, is the last one it gets.
TEST(MainForm, EndSessionDuringTheTitleCheckWaitsForTheWalk) {
    testing_support::TempFolder temp;  // the form's own scan finds no host
    rubrant::TfrmMain form;
    EndingHost host(form.hwnd());
    vesp::TInstance* instance = vesp::Executables().FindInstanceByWindow(host.hwnd());
    ASSERT_NE(instance, nullptr);
    vesp::TQuandStatus::Create(testing_support::StatusRecord{.window = host.hwnd()}.Data(), instance);
    const std::wstring restored = L"Quandrel v" + std::wstring(instance->Version.begin(), instance->Version.end());
    instance->SetTitle(L"Quandrel v3.70");  // titled by us once, as the host wrote it back
    // The next check finds the host's own title and asks the window for it.
    ASSERT_TRUE(testing_support::WaitUntil([] { return vesp::Executables().Items.empty(); }));
    EXPECT_TRUE(EndingHost::Sent());
    EXPECT_EQ(testing_support::WindowText(host.hwnd()), restored);
}

}  // namespace
