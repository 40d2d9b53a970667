#include "modEvalCommand.h"

namespace orbinet {

namespace {
constexpr std::wstring_view kEvalWord = L"eval ";
constexpr size_t kLanguageStart = kEvalWord.size();
}  // namespace

bool MatchesEvalPattern(std::wstring_view command) noexcept {
    if (command.size() < kLanguageStart + 2 || !command.starts_with(kEvalWord)) return false;
    const wchar_t first = command[kLanguageStart];
    if (!((first >= L'A' && first <= L'Z') || (first >= L'a' && first <= L'z'))) return false;
    return command.find(L' ', kLanguageStart + 1) != std::wstring_view::npos;
}

std::optional<EvalCommand> SplitEvalCommand(std::wstring_view command) noexcept {
    if (!MatchesEvalPattern(command)) return std::nullopt;
    // The language begins with a letter, so the first space from there is the one after it.
    const size_t space = command.find(L' ', kLanguageStart);
    return EvalCommand{command.substr(kLanguageStart, space - kLanguageStart), command.substr(space + 1), space + 1};
}

}  // namespace orbinet
