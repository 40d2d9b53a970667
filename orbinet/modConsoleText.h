// What the console box shows of a script's output: its newest part, bounded, kept in step by appending what the
// script wrote since instead of setting the whole text again. A multi-line edit control lays its whole text out
// anew on every set, so each answer would otherwise cost more as the output grows; an append lays out only the
// new lines.
#pragma once
#include <cstdint>
#include <string>

namespace orbinet {

// The console holds at most this many characters of an output; past that, the oldest lines are cut away down
// to kConsoleKeptChars, so a cut comes once per some thousand characters written, not at every line.
inline constexpr size_t kConsoleMaxChars = 128 * 1024;
inline constexpr size_t kConsoleKeptChars = 96 * 1024;

// One change to the control: set the whole text, or append and then cut characters from the front.
struct ConsoleChange {
    bool Replace = false;
    bool ShowsOutput = false;  // output is shown from its newest end, any other text from its start
    std::wstring Text;         // the whole text, or what to append
    size_t CutFront = 0;

    bool None() const noexcept { return !Replace && Text.empty() && CutFront == 0; }
};

class ConsoleText {
public:
    // The output of the script whose output carries this stamp (clsScript::OutputStamp, never 0).
    ConsoleChange ShowOutput(std::uint64_t stamp, const std::wstring& output);
    // Any other text (a script's code, nothing), whole.
    ConsoleChange ShowText(const std::wstring& text);
    // What the control holds after the changes handed out so far.
    const std::wstring& Shown() const noexcept { return shown_; }

private:
    std::uint64_t stamp_ = 0;  // of the output shown; 0 for any other text
    size_t consumed_ = 0;      // how much of that output is shown or was cut away
    std::wstring shown_;
};

}  // namespace orbinet
