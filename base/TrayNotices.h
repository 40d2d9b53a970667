// Notices for the user in the notification area: a balloon on the program's icon that names what
// happened, at most one in kNoticeInterval. Notices that come sooner wait for the interval's end and
// go out together in one balloon that shows the first and counts the others. A click on a balloon is
// the owner's (the callback's NIN_BALLOONUSERCLICK): the hosts open their log.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ThreadTimer.h"
#include "base/TrayIcon.h"

namespace base {

inline constexpr std::chrono::seconds kNoticeInterval{10};

// The throttle and the balloons' texts, with the time given: what TrayNotices does at each notice.
class NoticeThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // A notice at that time: the balloon text to show now, or nothing when it waits.
    std::optional<std::wstring> Post(std::wstring notice, Clock::time_point now);
    // When the waiting notices may go out; nothing when none wait.
    std::optional<Clock::time_point> DueAt() const;
    // The balloon of the waiting notices once due, else nothing.
    std::optional<std::wstring> Due(Clock::time_point now);

    // One notice, or the first of several with the count of the others, within a balloon's 255 characters.
    static std::wstring BalloonText(const std::vector<std::wstring>& notices);

private:
    std::optional<Clock::time_point> lastShown_;
    std::vector<std::wstring> waiting_;
};

class TrayNotices {
public:
    using Now = std::function<NoticeThrottle::Clock::time_point()>;

    // The icon (kept by the owner, outliving this) shows the balloons, titled with the program's title.
    // The timers and the clock are a test's to replace.
    TrayNotices(TrayIcon& icon, std::wstring title, TimerSource& timers = SystemTimers(),
                Now now = NoticeThrottle::Clock::now);
    // A balloon now, or when the interval ends. One the shell refuses is dropped: the log has the notice.
    void Post(const std::wstring& notice);

private:
    void Show(const std::wstring& text) noexcept;
    void StartTimer();
    void TimerTick();

    TrayIcon& icon_;
    std::wstring title_;
    Now now_;
    NoticeThrottle throttle_;
    ThreadTimer timer_;
};

}  // namespace base
