#include "L_CommandLine.h"

namespace scripting {

namespace {

template <typename Predicate>
size_t SkipWhile(std::wstring_view Line, size_t Position, Predicate Matches) noexcept {
    while (Position < Line.size() && Matches(Line[Position])) ++Position;
    return Position;
}

size_t SkipWord(std::wstring_view Line, size_t Position) noexcept {
    return SkipWhile(Line, Position, IsCommandWordChar);
}

size_t SkipSpace(std::wstring_view Line, size_t Position) noexcept {
    return SkipWhile(Line, Position, IsCommandSpace);
}

}  // namespace

std::wstring_view CommandPattern(std::wstring_view Line) noexcept { return Line.substr(0, SkipWord(Line, 0)); }

std::optional<TBuiltInParts> BuiltInPattern(std::wstring_view Line) noexcept {
    const std::wstring_view word = CommandPattern(Line);
    if (word.empty()) return std::nullopt;
    const size_t languageStart = SkipSpace(Line, word.size());
    size_t languageEnd = 0;
    if (languageStart < Line.size() && Line[languageStart] == L'.') {
        languageEnd = SkipWord(Line, languageStart + 1);
    } else {
        // A language name needs white space before it and at least one word character.
        if (languageStart == word.size()) return std::nullopt;
        languageEnd = SkipWord(Line, languageStart);
        if (languageEnd == languageStart) return std::nullopt;
    }
    const size_t codeStart = SkipSpace(Line, languageEnd);
    if (codeStart == languageEnd) return std::nullopt;
    return TBuiltInParts{word, Line.substr(languageStart, languageEnd - languageStart), Line.substr(codeStart)};
}

}  // namespace scripting
