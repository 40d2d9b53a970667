// The grammar of the command lines the host sends: the command word at the start of a line, and the
// form "word <lang> <code>" of the built-in words. Plain scanners, linear in the line's length and
// without recursion, because a line may be as long as a status record allows (nearly 32 KB).
// No Windows headers: the scanners are fuzzed natively.
#pragma once
#include <optional>
#include <string_view>

namespace scripting {

// Word characters of command lines: the digits, A to Z, a to z and the underscore.
constexpr bool IsCommandWordChar(wchar_t C) noexcept {
    return (C >= L'0' && C <= L'9') || (C >= L'A' && C <= L'Z') || (C >= L'a' && C <= L'z') || C == L'_';
}
// White space of command lines: space, tab, line feed, carriage return and form feed.
constexpr bool IsCommandSpace(wchar_t C) noexcept {
    return C == L' ' || C == L'\t' || C == L'\n' || C == L'\r' || C == L'\f';
}

// The command word: the longest run of word characters at the start of Line; empty when Line does not
// begin with a word character.
std::wstring_view CommandPattern(std::wstring_view Line) noexcept;

// A built-in line taken apart, as views into the line.
struct TBuiltInParts {
    std::wstring_view Word;
    // The language part without its leading white space: "." alone, "." and an extension, or a name.
    std::wstring_view Language;
    // The rest of the line after the white space that follows the language; may be empty.
    std::wstring_view Code;
};
// The form of a built-in line: the word; then optional white space, a dot and zero or more word
// characters, or white space and one or more word characters; then white space, all of it skipped;
// then the code. Nothing when Line is not of that form.
std::optional<TBuiltInParts> BuiltInPattern(std::wstring_view Line) noexcept;

}  // namespace scripting
