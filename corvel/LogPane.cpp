#include "corvel/LogPane.h"

#include <algorithm>
#include <iterator>

#include "base/Gdi.h"
#include "base/RedrawSuspended.h"
#include "corvel/LogLines.h"
#include "corvel/MainLayout.h"
#include "corvel/PaneControls.h"

namespace corvel {

TLogBatch PlanLogBatch(const std::vector<std::wstring>& lines) {
    TLogBatch batch;
    const auto most = static_cast<size_t>(kMaxLogLines);
    batch.Skip = lines.size() > most ? lines.size() - most : 0;
    batch.Longest = batch.Skip;
    for (size_t i = batch.Skip; i < lines.size(); ++i)
        if (lines[i].size() > lines[batch.Longest].size()) batch.Longest = i;
    return batch;
}

TLogPane::TLogPane(HWND parent, int id)
    : list_(CreateChild(parent, WS_EX_CLIENTEDGE, L"ListBox", L"",
                        WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, id)) {}

void TLogPane::SetDpi(UINT dpi) {
    ::SendMessageW(list_, LB_SETITEMHEIGHT, 0, base::ScaleForDpi(design::kLogItemHeight, dpi));
}

void TLogPane::Add(const std::wstring& text, int indent, const std::wstring& script) {
    // Every line of a message leads to its place: a compile error's text is on the line after its place.
    const TLogTarget target{script, script.empty() ? 0 : ScriptLineOf(text)};
    for (std::wstring& line : LogLines(text, indent)) {
        pending_.push_back(std::move(line));
        pendingTargets_.push_back(target);
    }
    const auto most = static_cast<size_t>(kMaxLogLines);
    if (pending_.size() > most) {
        const auto drop = static_cast<std::ptrdiff_t>(pending_.size() - most);
        pending_.erase(pending_.begin(), pending_.begin() + drop);
        pendingTargets_.erase(pendingTargets_.begin(), pendingTargets_.begin() + drop);
    }
}

TLogTarget TLogPane::TargetOf(int line) const {
    if (line < 0 || static_cast<size_t>(line) >= targets_.size()) return {};
    return targets_[static_cast<size_t>(line)];
}

bool TLogPane::CatchUp(std::optional<std::chrono::steady_clock::time_point> until) {
    if (pending_.empty()) return false;
    // The clock is read between chunks of lines, not at every line.
    constexpr size_t kChunk = 8;
    std::wstring longest;
    {
        base::RedrawSuspended suspended(list_);
        do {
            const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(std::min(pending_.size(), kChunk));
            std::vector<std::wstring> lines(std::make_move_iterator(pending_.begin()), std::make_move_iterator(end));
            pending_.erase(pending_.begin(), end);
            const auto targetsEnd = pendingTargets_.begin() + static_cast<std::ptrdiff_t>(lines.size());
            std::vector<TLogTarget> targets(std::make_move_iterator(pendingTargets_.begin()),
                                            std::make_move_iterator(targetsEnd));
            pendingTargets_.erase(pendingTargets_.begin(), targetsEnd);
            const TLogBatch batch = PlanLogBatch(lines);
            for (size_t i = batch.Skip; i < lines.size(); ++i) {
                ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].c_str()));
                targets_.push_back(std::move(targets[i]));
            }
            if (lines[batch.Longest].size() > longest.size()) longest = std::move(lines[batch.Longest]);
        } while (!pending_.empty() && (!until || std::chrono::steady_clock::now() < *until));
        auto count = ::SendMessageW(list_, LB_GETCOUNT, 0, 0);
        while (count > kMaxLogLines) {
            count = ::SendMessageW(list_, LB_DELETESTRING, 0, 0);
            if (!targets_.empty()) targets_.pop_front();
        }
        ::SendMessageW(list_, LB_SETCURSEL, count - 1, 0);
    }
    // One measurement for the lines appended, not one a line.
    SIZE size{};
    {
        base::WindowDc dc(list_);
        base::SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
        ::GetTextExtentPoint32W(dc.get(), longest.c_str(), static_cast<int>(longest.size()), &size);
    }
    const int wanted = static_cast<int>(size.cx * 1.1);
    if (wanted > static_cast<int>(::SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0)))
        ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, wanted, 0);
    return !pending_.empty();
}

}  // namespace corvel
