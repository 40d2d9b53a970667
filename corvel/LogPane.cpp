#include "corvel/LogPane.h"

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
                        WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, id)) {}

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
}

TLogTarget TLogPane::TargetOf(int line) const {
    if (line < 0 || static_cast<size_t>(line) >= targets_.size()) return {};
    return targets_[static_cast<size_t>(line)];
}

void TLogPane::CatchUp() {
    if (pending_.empty()) return;
    std::vector<std::wstring> lines = std::move(pending_);
    std::vector<TLogTarget> targets = std::move(pendingTargets_);
    pending_.clear();
    pendingTargets_.clear();
    const TLogBatch batch = PlanLogBatch(lines);
    base::RedrawSuspended suspended(list_);
    for (size_t i = batch.Skip; i < lines.size(); ++i) {
        ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].c_str()));
        targets_.push_back(std::move(targets[i]));
    }
    auto count = ::SendMessageW(list_, LB_GETCOUNT, 0, 0);
    while (count > kMaxLogLines) {
        count = ::SendMessageW(list_, LB_DELETESTRING, 0, 0);
        if (!targets_.empty()) targets_.pop_front();
    }
    ::SendMessageW(list_, LB_SETCURSEL, count - 1, 0);
    // One measurement for the batch, not one a line.
    const std::wstring& longest = lines[batch.Longest];
    SIZE size{};
    {
        base::WindowDc dc(list_);
        base::SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
        ::GetTextExtentPoint32W(dc.get(), longest.c_str(), static_cast<int>(longest.size()), &size);
    }
    const int wanted = static_cast<int>(size.cx * 1.1);
    if (wanted > static_cast<int>(::SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0)))
        ::SendMessageW(list_, LB_SETHORIZONTALEXTENT, wanted, 0);
}

}  // namespace corvel
