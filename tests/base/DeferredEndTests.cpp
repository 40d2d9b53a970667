// The end of a program held back while a handler is under way: in nested scopes, behind a message
// box that a handler opened, in a thread timer's tick.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/DeferredEnd.h"
#include "base/ThreadTimer.h"
#include "base/Window.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

TEST(DeferredEnd, RunsAtOnceOutsideHandlersAndAfterTheOutermostInside) {
    int ends = 0;
    base::DeferredEnd end([&] { ++ends; });
    EXPECT_FALSE(base::InHandler());
    end.Request();
    EXPECT_EQ(ends, 1);
    {
        const base::HandlerScope outer;
        {
            const base::HandlerScope inner;  // as a script's box inside a tick
            end.Request();
            end.Request();  // a second close while the first waits is the same request
            EXPECT_TRUE(end.Pending());
        }
        EXPECT_EQ(ends, 1) << "the outer handler still runs";
    }
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(end.Pending());
}

TEST(DeferredEnd, ADestroyedEndNeverRuns) {
    int ends = 0;
    {
        const base::HandlerScope handler;
        base::DeferredEnd end([&] { ++ends; });
        end.Request();
    }
    EXPECT_EQ(ends, 0);
}

// A window whose handler opens a message box, as a script's Alert inside a tick; closing it destroys
// it by its end.
class BoxWindow final : public base::Window {
public:
    std::vector<std::string> events;
    static constexpr UINT kShowBox = WM_APP + 7;

    BoxWindow() { Create(L"DeferredEndTests.BoxWindow", L"box owner", WS_OVERLAPPED, 0, nullptr); }
    ~BoxWindow() override { Destroy(); }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case kShowBox:
            ::MessageBoxW(nullptr, L"open while the window is asked to close", L"DeferredEndTests", MB_OK);
            events.push_back(::IsWindow(hwnd()) ? "box answered, window alive" : "box answered, window gone");
            return 0;
        case WM_CLOSE:
            events.push_back("close");
            end_.Request();
            return 0;
        case WM_DESTROY:
            events.push_back("destroy");
            return 0;
        }
        return Window::OnMessage(message, wParam, lParam);
    }
    base::DeferredEnd end_{[this] { Destroy(); }};
};

TEST(DeferredEnd, ACloseWhileAHandlersBoxIsOpenWaitsForTheHandler) {
    BoxWindow window;
    const HWND hwnd = window.hwnd();
    std::thread user([hwnd] {
        const auto box = WaitForMessageBox(::GetCurrentProcessId());
        if (!box) return;
        // Reaches the window through the box's loop; handled (and held) when the call returns.
        ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
        AnswerMessageBox(box->window, IDOK);
    });
    ::SendMessageW(hwnd, BoxWindow::kShowBox, 0, 0);
    user.join();
    EXPECT_EQ(window.events, (std::vector<std::string>{"close", "box answered, window alive", "destroy"}));
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(DeferredEnd, ARequestInAThreadTimersTickWaitsForTheTick) {
    int ends = 0;
    bool endedInTick = true;
    base::DeferredEnd end([&] { ++ends; });
    base::ThreadTimer timer(base::SystemTimers());
    timer.Start(10, [&] {
        timer.Stop();
        end.Request();
        endedInTick = ends != 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return ends == 1; }));
    EXPECT_FALSE(endedInTick);
}

// What each message that asks a main window to end answers, and whether it ends the program: a close
// and an end of session that goes ahead do (logging off, or an installer's ENDSESSION_CLOSEAPP), a
// query only agrees, an end of session another program refused leaves it running.
TEST(DeferredEnd, EndMessagesAnswerWhatWindowsExpectsAndEndWhereTheyMust) {
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::optional<LRESULT> answer;
        bool ends;
    };
    const Case cases[] = {
        {WM_CLOSE, 0, 0, 0, true},
        {WM_QUERYENDSESSION, 0, 0, TRUE, false},
        {WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, TRUE, false},
        {WM_QUERYENDSESSION, 0, LPARAM(ENDSESSION_LOGOFF), TRUE, false},
        {WM_ENDSESSION, TRUE, 0, 0, true},
        {WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, 0, true},
        {WM_ENDSESSION, TRUE, LPARAM(ENDSESSION_LOGOFF), 0, true},
        {WM_ENDSESSION, FALSE, 0, 0, false},
        {WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP, 0, false},
        {WM_DESTROY, 0, 0, std::nullopt, false},
        {WM_COMMAND, 2, 0, std::nullopt, false},
        {WM_SYSCOMMAND, SC_CLOSE, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << " wParam " << c.wParam
                                        << " lParam " << c.lParam);
        int ends = 0;
        base::DeferredEnd end([&] { ++ends; });
        EXPECT_EQ(base::AnswerEndMessage(c.message, c.wParam, c.lParam, end), c.answer);
        EXPECT_EQ(ends, c.ends ? 1 : 0);
    }
}

}  // namespace
