// The programs' own windows in-process at 144 dpi, where each control's font can be read: every
// caption fits its control. Then each window is moved to monitors of other DPIs the way the system
// does it (WM_DPICHANGED with its suggested rectangle): it takes that rectangle, and its controls and
// fonts follow the new DPI with nothing clipped.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "base/Com.h"
#include "base/Dpi.h"
#include "base/LogFile.h"
#include "base/Ole.h"
#include "corvel/F_Main.h"
#include "corvel/MainLayout.h"
#include "orbinet/frmMain.h"
#include "rubrant/MainForm.h"
#include "rubrant/SettingsForm.h"
#include "tests/corvel/FakeEngine.h"
#include "tests/dpi/LayoutCheck.h"
#include "tests/orbinet/Fakes.h"
#include "tests/support/TestSupport.h"

using layout_check::Fonts;
using layout_check::NothingClipped;

namespace {

constexpr UINT kHighDpi = 144;

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Where a control is in its parent's client area.
RECT PlaceInParent(HWND control) {
    RECT rect = WindowRect(control);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LONG FontHeight(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return font.lfHeight;
}

LONG MessageFontHeight(UINT dpi) {
    LOGFONTW font{};
    const base::UniqueGdi made = base::MessageFontForDpi(dpi);
    GetObjectW(made.get(), sizeof(font), &font);
    return font.lfHeight;
}

// The system's message for a window going to a monitor at dpi: the design's client area at that DPI
// inside the frame the window has (under Wine the frame keeps the screen's DPI), top left kept.
RECT MoveToMonitorAt(HWND window, int designClientWidth, int designClientHeight, UINT dpi) {
    RECT client{};
    GetClientRect(window, &client);
    RECT suggested = WindowRect(window);
    suggested.right += base::ScaleForDpi(designClientWidth, dpi) - client.right;
    suggested.bottom += base::ScaleForDpi(designClientHeight, dpi) - client.bottom;
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return suggested;
}

// From 144 dpi, where the windows are made, to monitors at 100 % and 125 % and back to 150 %.
constexpr UINT kMoves[] = {96, 120, kHighDpi};

class HighDpiForm : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(base::DpiFor(nullptr), kHighDpi) << "not in the high-DPI prefix (./run makes it)"; }
};

TEST_F(HighDpiForm, RubrantSettingsWindowAtEachDpi) {
    base::Owned<rubrant::TfrmSettings> settings(nullptr);
    settings.Show();
    const HWND label = FindWindowExW(settings.hwnd(), nullptr, WC_STATICW, nullptr);
    ASSERT_NE(label, nullptr);
    const auto expectLaidOutFor = [&](UINT dpi) {
        const RECT place = PlaceInParent(label);
        EXPECT_EQ(place.left, base::ScaleForDpi(16, dpi));
        EXPECT_EQ(place.top, base::ScaleForDpi(20, dpi));
        EXPECT_EQ(place.right - place.left, base::ScaleForDpi(90, dpi));
        EXPECT_EQ(FontHeight(label), MessageFontHeight(dpi));
        EXPECT_EQ(FontHeight(settings.edtInterval()), MessageFontHeight(dpi));
        // The up-down control at the right end of the edit's place (over its border), the edit made narrower for it.
        EXPECT_NEAR(PlaceInParent(settings.udInterval()).right, base::ScaleForDpi(110 + 80, dpi), 2);
        EXPECT_LT(PlaceInParent(settings.edtInterval()).right, base::ScaleForDpi(110 + 80, dpi));
        EXPECT_TRUE(NothingClipped(settings.hwnd(), 3, Fonts::Own));
    };
    expectLaidOutFor(kHighDpi);
    for (const UINT dpi : kMoves) {
        SCOPED_TRACE(dpi);
        const RECT suggested = MoveToMonitorAt(settings.hwnd(), 426, 293, dpi);
        const RECT now = WindowRect(settings.hwnd());
        EXPECT_TRUE(EqualRect(&suggested, &now));
        expectLaidOutFor(dpi);
    }
}

// The pictures of Rubrant's menu at the size of the system's small icons, as the menu's check marks are.
TEST_F(HighDpiForm, RubrantMenuPicturesAtTheSmallIconSize) {
    const rubrant::TTrayMenu tray = rubrant::BuildTrayMenu();
    for (const auto& picture : tray.Pictures) {
        BITMAP bitmap{};
        ASSERT_TRUE(GetObjectW(picture.get(), sizeof(bitmap), &bitmap));
        EXPECT_EQ(bitmap.bmWidth, base::ScaleForDpi(16, kHighDpi));
        EXPECT_EQ(std::abs(bitmap.bmHeight), base::ScaleForDpi(16, kHighDpi));
    }
}

TEST_F(HighDpiForm, OrbinetWindowAtEachDpi) {
    base::OleInit ole;
    orbinet::frmMain form{false};
    orbinet_test::CreateForm(form);
    ShowWindow(form.hwnd(), SW_SHOWNOACTIVATE);
    for (int i = 0; i < 3; ++i)
        form.AddLog(L"A log line wider than the list at any of these sizes, one of a few: " + std::to_wstring(i), 0);
    const HWND pause = form.Control(orbinet::kIdPause);
    const HWND current = form.Control(orbinet::kIdCurrent);
    const HWND log = form.Control(orbinet::kIdLog);
    const auto expectLaidOutFor = [&](UINT dpi) {
        const RECT place = PlaceInParent(pause);
        EXPECT_EQ(place.left, base::ScaleForDpi(8, dpi));
        EXPECT_EQ(place.right - place.left, base::ScaleForDpi(169, dpi));
        EXPECT_EQ(place.bottom - place.top, base::ScaleForDpi(33, dpi));
        EXPECT_EQ(FontHeight(pause), base::ScaleForDpi(-11, dpi));
        EXPECT_EQ(FontHeight(form.Control(orbinet::kIdConsole)), base::ScaleForDpi(-11, dpi));
        EXPECT_TRUE(NothingClipped(form.hwnd(), 7, Fonts::Own));
    };
    expectLaidOutFor(kHighDpi);
    UINT from = kHighDpi;
    for (const UINT dpi : kMoves) {
        SCOPED_TRACE(dpi);
        const int column = ListView_GetColumnWidth(current, 1);
        const auto extent = static_cast<int>(SendMessageW(log, LB_GETHORIZONTALEXTENT, 0, 0));
        const RECT suggested = MoveToMonitorAt(form.hwnd(), orbinet::kClientWidth, orbinet::kClientHeight, dpi);
        const RECT now = WindowRect(form.hwnd());
        EXPECT_TRUE(EqualRect(&suggested, &now));
        expectLaidOutFor(dpi);
        // The columns keep their share, and the log's scroll width is its lines' in the new font.
        EXPECT_NEAR(ListView_GetColumnWidth(current, 1), MulDiv(column, static_cast<int>(dpi), static_cast<int>(from)), 1);
        EXPECT_NEAR(SendMessageW(log, LB_GETHORIZONTALEXTENT, 0, 0), MulDiv(extent, static_cast<int>(dpi), static_cast<int>(from)),
                    extent / 10);
        from = dpi;
    }
    DestroyWindow(form.hwnd());
}

// The width and height of an icon's image.
SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return {};
    const base::UniqueGdi colour(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    GetObjectW(colour ? colour.get() : mask.get(), sizeof(bitmap), &bitmap);
    return {bitmap.bmWidth, colour ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

TEST_F(HighDpiForm, CorvelWindowAndItsNotificationIcon) {
    const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    testing_support::TempFolder folder;
    base::ComInit com(COINIT_APARTMENTTHREADED);
    corvel::TScriptInfo script;
    script.Name = L"hello.js";
    script.Language = L"JScript";
    script.Code = L"function onUpdate(vesp) {}\n";
    HICON shellIcon = nullptr;
    corvel::TfrmMain::TOptions options;
    options.ProgramFolder = folder.path().wstring();
    options.EndsProgram = false;
    options.TrayRetryDelayMs = 1;
    options.Log = std::make_shared<base::LogFile>((folder.path() / L"Corvel.exe").wstring());
    options.OpenPath = [](const std::wstring&) {};
    options.CreateEngine = [&](const std::wstring& scriptsFolder) {
        auto engine = std::make_unique<corvel_tests::TFakeEngine>(scriptsFolder);
        engine->OnDisk = {script};
        return engine;
    };
    // What the notification area is handed.
    options.TrayShell = [&](DWORD, NOTIFYICONDATAW& data) -> BOOL {
        if (data.uFlags & NIF_ICON) shellIcon = data.hIcon;
        return TRUE;
    };
    corvel::TfrmMain form(std::move(options));
    const int small = GetSystemMetrics(SM_CXSMICON);
    EXPECT_EQ(small, base::ScaleForDpi(16, kHighDpi));
    const SIZE icon = IconSize(shellIcon);
    EXPECT_EQ(icon.cx, small);
    EXPECT_EQ(icon.cy, small);
    // The toolbar, the script list, the pages, the status and the log at least.
    EXPECT_TRUE(NothingClipped(form.hwnd(), 5, Fonts::Own));
    for (const UINT dpi : kMoves) {
        SCOPED_TRACE(dpi);
        MoveToMonitorAt(form.hwnd(), corvel::design::kClientWidth, corvel::design::kClientHeight, dpi);
        EXPECT_TRUE(NothingClipped(form.hwnd(), 5, Fonts::Own));
    }
}

}  // namespace
