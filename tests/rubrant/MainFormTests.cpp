// The main form's parts that are not windows: error latch, deferred teardown, the key-press
// balloon's title, the tray menu and the About text.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/WinError.h"
#include "rubrant/DeferredTeardown.h"
#include "rubrant/ErrorLatch.h"
#include "rubrant/MainForm.h"
#include "rubrant/Resource.h"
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

TEST(DeferredTeardown, RunsAtOnceOrWhenTheOutermostWalkEnds) {
    int runs = 0;
    rubrant::TDeferredTeardown teardown([&] { ++runs; });
    {
        const rubrant::TDeferredTeardown::Scope outer(teardown);
        {
            const rubrant::TDeferredTeardown::Scope inner(teardown);
            teardown.Request();  // as WM_ENDSESSION inside a window call of the walk
        }
        EXPECT_EQ(runs, 0) << "the outer walk still runs";
    }
    EXPECT_EQ(runs, 1);
    teardown.Request();
    EXPECT_EQ(runs, 2);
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
        {IDM_TRAY_EXIT, L"E&xit", nullptr},
    };
    ASSERT_EQ(GetMenuItemCount(tray.get()), 6);
    ASSERT_NE(tray.Pictures[0].get(), nullptr);
    ASSERT_NE(tray.Pictures[1].get(), nullptr);
    for (UINT position = 0; position < 6; ++position) {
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

}  // namespace
