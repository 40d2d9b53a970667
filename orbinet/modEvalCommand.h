// The "eval" assist commands the program answers itself: the pattern "eval [A-Za-z]* *" (case-sensitive:
// the word eval, a space, a letter, any characters, a space, any characters) and the split of a matching
// command at the first space after the language name. A scan without recursion and without Windows
// headers: commands may be nearly 32 KB long, and the scan is fuzzed natively.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace orbinet {

struct EvalCommand {
    std::wstring_view Language;  // from position 6 up to the space after it
    std::wstring_view Code;      // everything after that space
    size_t SpacePosition = 0;    // of that space, counted from 1 as the host's users count
};

bool MatchesEvalPattern(std::wstring_view command) noexcept;
// Nothing when the command does not match the pattern.
std::optional<EvalCommand> SplitEvalCommand(std::wstring_view command) noexcept;

}  // namespace orbinet
