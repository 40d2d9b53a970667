// How one message of the engine's log becomes lines of the window's log list.
#pragma once
#include <string>
#include <vector>

namespace corvel {

// The most lines the log list keeps; the oldest go first.
inline constexpr int kMaxLogLines = 65535;

// One line per line of the text (split at CR LF, CR or LF; a final line break starts no line),
// each preceded by two spaces per indent level.
std::vector<std::wstring> LogLines(const std::wstring& text, int indent);

// The line of a script's file that a log message names: "... on line 12, col 4: ..." (a compile error)
// or "(12,4) ..." (a run-time error); 0 when it names none.
int ScriptLineOf(const std::wstring& text);

// Line breaks as the edit controls need them: every lone CR or LF becomes CR LF.
std::wstring WithCrLf(const std::wstring& text);

}  // namespace corvel
