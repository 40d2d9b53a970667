// Every program's windows at 144 dpi (150 %), observed from outside. This test program runs in the
// Wine prefix whose screen is at that DPI (CTest marks it QUAND_AT_HIGH_DPI, ./run makes the prefix):
// each visible control lies inside its parent's client area, each message box's text fits it, and
// each menu is wide enough for its items. The captions of the programs' own windows are measured
// in-process, in their own fonts (HighDpiFormTests.cpp).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Dpi.h"
#include "base/Handles.h"
#include "rubrant/Resource.h"
#include "tests/dpi/LayoutCheck.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
using layout_check::Fonts;
using layout_check::NothingClipped;
namespace fs = std::filesystem;

namespace {

constexpr UINT kHighDpi = 144;

// A message box of the process, answered with its button once checked.
void CheckMessageBox(DWORD pid, int answer) {
    const std::optional<MessageBoxInfo> box = WaitForMessageBox(pid);
    ASSERT_TRUE(box) << "no message box";
    EXPECT_EQ(base::DpiFor(box->window), kHighDpi);
    // The icon, the text and at least one button.
    EXPECT_TRUE(NothingClipped(box->window, 3, Fonts::MessageBoxesOnly)) << Narrow(box->caption);
    AnswerMessageBox(box->window, answer);
    ASSERT_TRUE(WaitUntil([&] { return MessageBoxesOf(pid).empty(); }));
}

// The popup menu the process shows (class "#32768"), once it is on the screen.
std::optional<HWND> WaitForMenu(DWORD pid) {
    HWND menu = nullptr;
    if (!WaitUntil([&] {
            for (HWND window : WindowsOfProcess(pid, L"#32768"))
                if (IsWindowVisible(window)) menu = window;
            return menu != nullptr;
        }))
        return std::nullopt;
    return menu;
}

// The menu fits its items; then closed with Esc as a user would.
void CheckMenu(DWORD pid, const std::vector<std::wstring>& items) {
    const std::optional<HWND> menu = WaitForMenu(pid);
    ASSERT_TRUE(menu) << "no menu";
    EXPECT_TRUE(layout_check::MenuFits(*menu, items));
    PostMessageW(*menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(*menu); }));
}

class HighDpi : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole check means nothing unless the screen really is at 150 %.
        ASSERT_EQ(base::DpiFor(nullptr), kHighDpi) << "not in the high-DPI prefix (./run makes it)";
    }
    TempFolder temp_;
};

// Rubrant's hidden (message-only) form takes the tray menu's commands and the icon's callback message.
constexpr UINT kRubrantTrayMessage = WM_USER + 1;

TEST_F(HighDpi, RubrantSettingsWindowAboutBoxAndMenu) {
    ChildProcess rubrant(ProgramPath(L"Rubrant.exe"));
    const std::optional<HWND> form = WaitForMessageWindow(rubrant.pid(), L"TfrmMain");
    ASSERT_TRUE(form);
    PostMessageW(*form, WM_COMMAND, IDM_TRAY_SETTINGS, 0);
    const std::optional<HWND> settings = WaitForWindow(rubrant.pid(), L"TfrmSettings");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(*settings) != FALSE; }));
    EXPECT_EQ(base::DpiFor(*settings), kHighDpi);
    // Its design's client area at 150 %.
    RECT client{};
    GetClientRect(*settings, &client);
    EXPECT_EQ(client.right, base::ScaleForDpi(426, kHighDpi));
    EXPECT_EQ(client.bottom, base::ScaleForDpi(293, kHighDpi));
    EXPECT_TRUE(NothingClipped(*settings, 3, Fonts::MessageBoxesOnly));

    PostMessageW(*form, WM_COMMAND, IDM_TRAY_ABOUT, 0);
    CheckMessageBox(rubrant.pid(), IDOK);
    PostMessageW(*form, WM_COMMAND, IDM_TRAY_HIDE, 0);
    CheckMessageBox(rubrant.pid(), IDNO);
    PostMessageW(*form, kRubrantTrayMessage, 0, WM_CONTEXTMENU);
    CheckMenu(rubrant.pid(), {L"&About...", L"&Settings...", L"&Hide icon", L"E&xit"});

    PostMessageW(*form, WM_COMMAND, IDM_TRAY_EXIT, 0);
    EXPECT_EQ(rubrant.WaitForExit(), std::optional<DWORD>(0));
}

TEST_F(HighDpi, RubrantClassicBoxesAndMenu) {
    const fs::path app = temp_.MakeFolder(L"app");
    fs::copy_file(ProgramPath(L"rubrant-classic.exe"), app / L"rubrant-classic.exe");
    ChildProcess classic(app / L"rubrant-classic.exe");
    HWND form = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND window : WindowsOfProcess(classic.pid()))
            if (ClassName(window).rfind(L"rubrant-classic.frmMain-", 0) == 0) form = window;
        return form != nullptr;
    }));
    constexpr WPARAM kAbout = 201, kHideIcon = 204;
    PostMessageW(form, WM_COMMAND, kAbout, 0);
    CheckMessageBox(classic.pid(), IDOK);
    // The longest box: the settings file's full path in it.
    PostMessageW(form, WM_COMMAND, kHideIcon, 0);
    CheckMessageBox(classic.pid(), IDNO);
    // The icon's callback is the mouse message itself; a right button down opens the menu.
    const std::optional<HWND> icon = WaitForWindow(classic.pid(), L"rubrant-classic.ctlTrayIcon");
    ASSERT_TRUE(icon);
    PostMessageW(*icon, WM_MOUSEMOVE, 0, WM_RBUTTONDOWN);
    CheckMenu(classic.pid(), {L"&About...", L"&Settings...", L"Hide &icon", L"E&xit"});
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(classic.WaitForExit(), std::optional<DWORD>(0));
}

// A script host copied with the status component into a folder of its own, with one script.
fs::path ScriptHostFolder(const TempFolder& temp, const wchar_t* exe) {
    const fs::path app = temp.MakeFolder(L"app");
    fs::copy_file(ProgramPath(exe), app / exe);
    fs::copy_file(ProgramPath(L"vespcom.dll"), app / L"vespcom.dll");
    WriteFileBytes(temp.MakeFolder(L"app\\Scripts") / L"hello.js", "function onUpdate(vesp) {}\r\n");
    return app;
}

TEST_F(HighDpi, ScriptHostWindows) {
    const struct {
        const wchar_t* exe;
        const wchar_t* windowClass;
        int controls;  // at least
        bool trayMenu;
    } hosts[] = {
        // The toolbar, the script list, the pages, the status and the log.
        {L"Corvel.exe", L"TfrmMain", 5, true},
        // Pause, the script list, the tabs, the console, the status frame, its list and the log.
        {L"Orbinet.exe", L"OrbinetMainWindow", 7, false},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(Narrow(host.exe));
        TempFolder temp;
        const fs::path app = ScriptHostFolder(temp, host.exe);
        ChildProcess program(app / host.exe);
        const std::optional<HWND> window = WaitForWindow(program.pid(), host.windowClass);
        ASSERT_TRUE(window);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(*window) != FALSE; }));
        EXPECT_EQ(base::DpiFor(*window), kHighDpi);
        EXPECT_TRUE(NothingClipped(*window, host.controls, Fonts::MessageBoxesOnly));
        if (host.trayMenu) {
            // Its icon's menu, opened as a right click on the icon opens it.
            constexpr UINT kTrayMessage = WM_USER + 1;
            PostMessageW(*window, kTrayMessage, 0, WM_RBUTTONUP);
            CheckMenu(program.pid(), {L"&Hide", L"&Pause", L"E&xit"});
        }
        PostMessageW(*window, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
    }
}

TEST_F(HighDpi, CorveltrayMenu) {
    const fs::path app = ScriptHostFolder(temp_, L"Corveltray.exe");
    ChildProcess tray(app / L"Corveltray.exe");
    // Its message-only window owns the icon; copies of other cases may have one too.
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, L"Corveltray", nullptr)) != nullptr;) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == tray.pid()) return true;
        }
        return false;
    })) << [&] {
        std::string all = "running: " + std::to_string(tray.IsRunning()) + ", windows:";
        for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == tray.pid()) all += " " + Narrow(ClassName(w));
        }
        for (HWND w : WindowsOfProcess(tray.pid())) all += " top:" + Narrow(ClassName(w)) + "/" + Narrow(WindowText(w));
        return all;
    }();
    constexpr UINT kTrayCallback = WM_USER + 1;
    PostMessageW(window, kTrayCallback, 0, MAKELPARAM(WM_RBUTTONUP, 0));
    CheckMenu(tray.pid(), {L"Pause", L"Exit", L"Open log", L"Open Scripts folder"});
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(tray.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
