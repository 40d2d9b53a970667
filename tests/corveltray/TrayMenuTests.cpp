// Corveltray's icon menu as it is built and laid out: Pause or Resume first with its picture, Exit
// last and the bold default, the added items between them, and no text cut.
#include <gtest/gtest.h>

#include "corveltray/TrayMenu.h"
#include "tests/support/Menus.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

TEST(CorveltrayMenu, PauseFirstExitLastTheAddedItemsBetweenAndNoTextCut) {
    const struct {
        bool active, startsWithWindows;
        const wchar_t* first;
        HBITMAP firstPicture;
    } cases[] = {
        {true, false, L"Pause", HBMMENU_POPUP_MINIMIZE},
        {false, true, L"Resume", HBMMENU_POPUP_RESTORE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.first));
        const base::PopupMenu menu = corveltray::BuildTrayMenu(c.active, c.startsWithWindows);
        const std::vector<MenuItemView> items = MenuItems(menu.get());
        const struct {
            UINT id;
            const wchar_t* text;
            HBITMAP picture;
        } expected[] = {
            {corveltray::kCmdPauseResume, c.first, c.firstPicture},
            {0, nullptr, nullptr},
            {corveltray::kCmdOpenLog, L"Open log", HBMMENU_CALLBACK},
            {corveltray::kCmdOpenScripts, L"Open Scripts folder", HBMMENU_CALLBACK},
            {corveltray::kCmdStartWithWindows, L"Start with Windows", HBMMENU_CALLBACK},
            {0, nullptr, nullptr},
            {corveltray::kCmdExit, L"Exit", HBMMENU_POPUP_CLOSE},
        };
        ASSERT_EQ(items.size(), std::size(expected));
        std::vector<std::wstring> texts;
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            if (!expected[i].text) {
                EXPECT_TRUE(items[i].separator);
                continue;
            }
            EXPECT_EQ(items[i].id, expected[i].id);
            EXPECT_EQ(items[i].text, expected[i].text);
            EXPECT_EQ(items[i].bitmap, expected[i].picture);
            texts.push_back(items[i].text);
        }
        EXPECT_EQ(items.front().state, 0u);
        EXPECT_EQ(items.back().state, static_cast<UINT>(MFS_DEFAULT | MFS_HILITE));
        EXPECT_EQ(GetMenuDefaultItem(menu.get(), FALSE, 0), corveltray::kCmdExit);
        EXPECT_EQ((items[4].state & MFS_CHECKED) != 0, c.startsWithWindows);

        // The program answers the added items' measure with the system pictures' size, as here.
        const int pictures = GetSystemMetrics(SM_CXMENUSIZE);
        const int least = LeastMenuWidth(texts, pictures);
        ASSERT_GT(least, 0) << "the reference menu was not shown";
        EXPECT_GE(ShownMenuWidth(menu.get(), pictures), least) << "a text is cut";
    }
}

}  // namespace
