#include "base/TrayNotices.h"

#include <algorithm>

namespace base {

namespace {

constexpr size_t kBalloonText = 255;

}  // namespace

std::optional<std::wstring> NoticeThrottle::Post(std::wstring notice, Clock::time_point now) {
    if (waiting_.empty() && (!lastShown_ || now - *lastShown_ >= kNoticeInterval)) {
        lastShown_ = now;
        return BalloonText({std::move(notice)});
    }
    waiting_.push_back(std::move(notice));
    return std::nullopt;
}

std::optional<NoticeThrottle::Clock::time_point> NoticeThrottle::DueAt() const {
    if (waiting_.empty()) return std::nullopt;
    return lastShown_ ? *lastShown_ + kNoticeInterval : Clock::time_point{};
}

std::optional<std::wstring> NoticeThrottle::Due(Clock::time_point now) {
    const std::optional<Clock::time_point> due = DueAt();
    if (!due || now < *due) return std::nullopt;
    std::wstring text = BalloonText(waiting_);
    waiting_.clear();
    lastShown_ = now;
    return text;
}

std::wstring NoticeThrottle::BalloonText(const std::vector<std::wstring>& notices) {
    if (notices.empty()) return {};
    std::wstring more;
    if (notices.size() == 2) more = L"\n1 more notice is in the log.";
    else if (notices.size() > 2) more = L"\n" + std::to_wstring(notices.size() - 1) + L" more notices are in the log.";
    std::wstring text = notices.front();
    if (text.size() + more.size() > kBalloonText) {
        // Cut the notice, never the count: "..." says that the log has the rest.
        text.resize(kBalloonText - more.size() - 3);
        text += L"...";
    }
    return text + more;
}

TrayNotices::TrayNotices(TrayIcon& icon, std::wstring title, TimerSource& timers, Now now)
    : icon_(icon), title_(std::move(title)), now_(std::move(now)), timer_(timers) {}

void TrayNotices::Post(const std::wstring& notice) {
    if (const std::optional<std::wstring> now = throttle_.Post(notice, now_())) {
        Show(*now);
        return;
    }
    if (!timer_.Running()) StartTimer();
}

void TrayNotices::StartTimer() {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*throttle_.DueAt() - now_());
    timer_.Start(static_cast<UINT>(std::max<long long>(wait.count(), 10)), [this] { TimerTick(); });
}

void TrayNotices::TimerTick() {
    const std::optional<std::wstring> text = throttle_.Due(now_());
    if (!text) return StartTimer();  // early by the timer's grain: the rest of the wait
    timer_.Stop();
    Show(*text);
}

void TrayNotices::Show(const std::wstring& text) noexcept {
    try {
        icon_.ShowBalloon(title_, text, NIIF_WARNING);
    } catch (const std::exception&) {
        // The log has every notice.
    }
}

}  // namespace base
