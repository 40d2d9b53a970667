#include "modConsoleText.h"

namespace orbinet {

namespace {

// Where a cut at `at` or later begins a line; at `at` itself when no line begins after it. Never between the
// two halves of a character outside the basic plane.
size_t LineStartFrom(const std::wstring& text, size_t at) {
    const size_t newline = text.find(L'\n', at);
    if (newline != std::wstring::npos && newline + 1 < text.size()) return newline + 1;
    if (at < text.size() && (text[at] & 0xFC00) == 0xDC00) ++at;
    return at;
}

}  // namespace

ConsoleChange ConsoleText::ShowOutput(std::uint64_t stamp, const std::wstring& output) {
    ConsoleChange change;
    change.ShowsOutput = true;
    if (stamp != 0 && stamp == stamp_ && output.size() >= consumed_) {
        if (output.size() == consumed_) return change;
        change.Text = output.substr(consumed_);
        consumed_ = output.size();
        shown_ += change.Text;
        if (shown_.size() > kConsoleMaxChars) {
            change.CutFront = LineStartFrom(shown_, shown_.size() - kConsoleKeptChars);
            shown_.erase(0, change.CutFront);
        }
        return change;
    }
    stamp_ = stamp;
    consumed_ = output.size();
    const size_t from = output.size() > kConsoleMaxChars ? LineStartFrom(output, output.size() - kConsoleKeptChars) : 0;
    shown_ = output.substr(from);
    change.Replace = true;
    change.Text = shown_;
    return change;
}

ConsoleChange ConsoleText::ShowText(const std::wstring& text) {
    ConsoleChange change;
    if (stamp_ == 0 && shown_ == text) return change;
    stamp_ = 0;
    consumed_ = 0;
    shown_ = text;
    change.Replace = true;
    change.Text = text;
    return change;
}

}  // namespace orbinet
