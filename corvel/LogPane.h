// The log list lbxLog: the engine's lines, indented by level. A tick's lines are gathered while it
// reports them and appended at the catch-up after it; the list keeps at most kMaxLogLines, the
// oldest go first, and its scroll width only grows. What waits is bounded alike: lines the list
// would drop anyway are dropped while they wait.
#pragma once
#include <windows.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace corvel {

// What one catch-up appends of the lines waiting.
struct TLogBatch {
    size_t Skip = 0;     // the first lines, which the list would drop at once
    size_t Longest = 0;  // index of the longest line appended (the first of equals): the one measured
};
TLogBatch PlanLogBatch(const std::vector<std::wstring>& lines);

class TLogPane {
public:
    TLogPane(HWND parent, int id);
    TLogPane(const TLogPane&) = delete;
    TLogPane& operator=(const TLogPane&) = delete;

    HWND hwnd() const noexcept { return list_; }
    // The lines at their design height for this DPI.
    void SetDpi(UINT dpi);
    // One message of the engine: its lines wait for the next CatchUp.
    void Add(const std::wstring& text, int indent);
    bool Pending() const noexcept { return !pending_.empty(); }
    size_t PendingLines() const noexcept { return pending_.size(); }
    // Appends the waiting lines, oldest first, selects the last and widens the scroll width to the
    // longest line in the list's font (times 1.1). With until, stops once that time has passed (a
    // few lines at least); returns whether lines still wait.
    bool CatchUp(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

private:
    HWND list_;
    std::deque<std::wstring> pending_;  // lines reported, not yet in the list, in order
};

}  // namespace corvel
