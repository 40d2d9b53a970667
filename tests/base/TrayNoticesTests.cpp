// Notices in the notification area: one balloon at most in ten seconds, the later notices counted
// in the next, and what reaches the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/TrayIcon.h"
#include "base/TrayNotices.h"
#include "base/Window.h"
#include "tests/support/ManualTimers.h"

using namespace base;
using namespace std::chrono_literals;
using Clock = NoticeThrottle::Clock;

namespace {

TEST(NoticeThrottle, OneBalloonInTenSecondsTheLaterNoticesCountedInTheNext) {
    NoticeThrottle throttle;
    const Clock::time_point t0{};
    EXPECT_EQ(throttle.Post(L"a", t0 + 1s), L"a");
    EXPECT_EQ(throttle.DueAt(), std::nullopt);
    EXPECT_EQ(throttle.Post(L"b", t0 + 2s), std::nullopt);
    EXPECT_EQ(throttle.Post(L"c", t0 + 5s), std::nullopt);
    EXPECT_EQ(throttle.Post(L"d", t0 + 10s), std::nullopt) << "the interval is not over";
    EXPECT_EQ(throttle.DueAt(), t0 + 11s);
    EXPECT_EQ(throttle.Due(t0 + 10s + 999ms), std::nullopt);
    EXPECT_EQ(throttle.Due(t0 + 11s), L"b\n2 more notices are in the log.");
    EXPECT_EQ(throttle.Due(t0 + 30s), std::nullopt) << "nothing waits";
    // Ten seconds after that balloon, not after the first: one waits, then the next goes at once.
    EXPECT_EQ(throttle.Post(L"e", t0 + 20s), std::nullopt);
    EXPECT_EQ(throttle.Due(t0 + 21s), L"e");
    EXPECT_EQ(throttle.Post(L"f", t0 + 31s), L"f");
}

TEST(NoticeThrottle, TheCountStaysWhenTheTextIsTooLongForABalloon) {
    const struct {
        size_t notices;
        const wchar_t* ending;
    } cases[] = {{1, L"x..."}, {2, L"\n1 more notice is in the log."}, {12, L"\n11 more notices are in the log."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notices);
        const std::vector<std::wstring> notices(c.notices, std::wstring(400, L'x'));
        const std::wstring text = NoticeThrottle::BalloonText(notices);
        EXPECT_EQ(text.size(), 255u);
        EXPECT_TRUE(text.ends_with(c.ending)) << testing::PrintToString(text.substr(200));
        EXPECT_NE(text.find(L"..."), std::wstring::npos);
    }
    EXPECT_EQ(NoticeThrottle::BalloonText({L"short", L"other"}), L"short\n1 more notice is in the log.");
}

class Owner : public Window {
public:
    Owner() { Create(L"QuandBaseNoticeOwner", L"", WS_POPUP, WS_EX_TOOLWINDOW, nullptr); }
    ~Owner() override { Destroy(); }
};

TEST(TrayNotices, BalloonsGoToTheShellAtMostOneInTheInterval) {
    std::vector<std::wstring> balloons;
    std::vector<std::wstring> titles;
    Owner owner;
    TrayIcon icon(owner.hwnd(), {}, [&](DWORD message, NOTIFYICONDATAW& data) {
        if (message == NIM_MODIFY && (data.uFlags & NIF_INFO)) {
            balloons.emplace_back(data.szInfo);
            titles.emplace_back(data.szInfoTitle);
        }
        return TRUE;
    });
    icon.Add();
    testing_support::ManualTimers timers;
    TrayNotices notices(icon, L"Program", timers, [&] { return Clock::time_point(timers.Now()); });
    timers.Advance(1s);
    notices.Post(L"Script a.js did not load: x (line 1, column 0).");
    notices.Post(L"second");
    notices.Post(L"third");
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0], L"Script a.js did not load: x (line 1, column 0).");
    EXPECT_EQ(titles[0], L"Program");
    timers.Advance(9s);
    ASSERT_EQ(balloons.size(), 1u) << "within the interval";
    timers.Advance(1s);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1], L"second\n1 more notice is in the log.");
    timers.Advance(60s);
    EXPECT_EQ(balloons.size(), 2u);
    EXPECT_EQ(timers.Count(), 0u) << "the timer runs only while notices wait";
    notices.Post(L"later");
    ASSERT_EQ(balloons.size(), 3u);
    EXPECT_EQ(balloons[2], L"later");
}

}  // namespace
