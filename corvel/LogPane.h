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

// The place in a script's file that a log line is about: the script that reported the line's message
// and the line of its file the message names (0 none).
struct TLogTarget {
    std::wstring Script;
    int Line = 0;
};

class TLogPane {
public:
    TLogPane(HWND parent, int id);
    TLogPane(const TLogPane&) = delete;
    TLogPane& operator=(const TLogPane&) = delete;

    HWND hwnd() const noexcept { return list_; }
    // The lines at their design height for this DPI.
    void SetDpi(UINT dpi);
    // One message of the engine, from the script named (empty: not a script's): its lines wait for
    // the next CatchUp.
    void Add(const std::wstring& text, int indent, const std::wstring& script = {});
    // What the line at that index of the list is about.
    TLogTarget TargetOf(int line) const;
    bool Pending() const noexcept { return !pending_.empty(); }
    size_t PendingLines() const noexcept { return pending_.size(); }
    // Appends the waiting lines, oldest first, selects the last and widens the scroll width to the
    // longest line in the list's font (times 1.1). With until, stops once that time has passed (a
    // few lines at least); returns whether lines still wait.
    bool CatchUp(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

private:
    HWND list_;
    std::deque<std::wstring> pending_;  // lines reported, not yet in the list, in order
    std::deque<TLogTarget> pendingTargets_;  // one per pending line
    std::deque<TLogTarget> targets_;         // one per line of the list
};

}  // namespace corvel
