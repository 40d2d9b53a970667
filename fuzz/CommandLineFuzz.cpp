// libFuzzer target: the command-line scanners read lines of any length without recursion, their
// parts are pieces of the line, and they agree with a plain reading of the grammar and with a
// transition table written down from the regular expressions they replace. The bytes are read as
// 8-bit characters, and an input beginning with 0xFF as 16-bit little-endian units so that wide
// characters occur too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "orbinet/modEvalCommand.h"
#include "scripting/L_CommandLine.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "command_line_fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

bool Within(std::wstring_view part, std::wstring_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// The reference: the former patterns "^([0-9A-Za-z_]+)" for the word and
// "[0-9A-Za-z_]+([ \t\n\r\f]*\.[0-9A-Za-z_]*|[ \t\n\r\f]+[0-9A-Za-z_]+)[ \t\n\r\f]+([\s\S]*)" for a
// whole built-in line, as a table over character classes written down from the pattern; the classes
// are spelled out here, not taken from the scanners.
enum Class { kWord, kSpace, kDot, kOther, kClasses };

Class ClassOf(wchar_t c) {
    if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_') return kWord;
    if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f') return kSpace;
    return c == L'.' ? kDot : kOther;
}

size_t ReferenceWordLength(std::wstring_view line) {
    size_t length = 0;
    while (length < line.size() && ClassOf(line[length]) == kWord) ++length;
    return length;
}

// Where the pattern is, at each character of the line.
enum State {
    kStart,         // nothing read
    kInWord,        // [0-9A-Za-z_]+
    kAfterWord,     // white space after the word
    kDotted,        // "." and the word characters after it
    kNamed,         // a language name after white space
    kBeforeCode,    // white space after the language: the line may end here
    kInCode,        // the rest, whatever it holds
    kNoMatch,
};

constexpr State kNext[kNoMatch][kClasses] = {
    //             word        space        dot         other
    /* Start */ {kInWord, kNoMatch, kNoMatch, kNoMatch},
    /* InWord */ {kInWord, kAfterWord, kDotted, kNoMatch},
    /* AfterWord */ {kNamed, kAfterWord, kDotted, kNoMatch},
    /* Dotted */ {kDotted, kBeforeCode, kNoMatch, kNoMatch},
    /* Named */ {kNamed, kBeforeCode, kNoMatch, kNoMatch},
    /* BeforeCode */ {kInCode, kBeforeCode, kInCode, kInCode},
    /* InCode */ {kInCode, kInCode, kInCode, kInCode},
};

struct ReferenceParts {
    size_t LanguageStart = 0, LanguageEnd = 0, CodeStart = 0;
};

// The pattern's groups: the language with the white space before it left out, and the code.
std::optional<ReferenceParts> ReferenceBuiltIn(std::wstring_view line) {
    ReferenceParts parts;
    State state = kStart;
    for (size_t i = 0; i < line.size() && state != kNoMatch; ++i) {
        const State next = kNext[state][ClassOf(line[i])];
        if ((next == kDotted || next == kNamed) && next != state) parts.LanguageStart = i;
        if (next == kBeforeCode && state != kBeforeCode) parts.LanguageEnd = i;
        if (next == kInCode && state == kBeforeCode) parts.CodeStart = i;
        state = next;
    }
    if (state == kBeforeCode) parts.CodeStart = line.size();
    if (state != kBeforeCode && state != kInCode) return std::nullopt;
    return parts;
}

void CheckScripting(std::wstring_view line) {
    using namespace scripting;
    const std::wstring_view word = CommandPattern(line);
    Check(word.data() == line.data(), "word not at the start");
    for (wchar_t c : word) Check(IsCommandWordChar(c), "word holds a non-word character");
    Check(word.size() == line.size() || !IsCommandWordChar(line[word.size()]), "word not the longest run");

    const auto parts = BuiltInPattern(line);
    if (parts) {
        Check(!word.empty() && parts->Word == word && parts->Word.data() == line.data(), "built-in word differs");
        Check(Within(parts->Language, line) && Within(parts->Code, line), "parts outside the line");
        Check(parts->Code.data() + parts->Code.size() == line.data() + line.size(), "code is not the rest");
        // Between the word and the language only white space; between language and code at least one.
        const std::wstring_view before(line.data() + word.size(), parts->Language.data() - line.data() - word.size());
        const std::wstring_view between(parts->Language.data() + parts->Language.size(),
                                        parts->Code.data() - parts->Language.data() - parts->Language.size());
        for (wchar_t c : before) Check(IsCommandSpace(c), "non-space before the language");
        Check(!between.empty(), "no white space before the code");
        for (wchar_t c : between) Check(IsCommandSpace(c), "non-space before the code");
        Check(parts->Code.empty() || !IsCommandSpace(parts->Code.front()), "white space left before the code");
        const std::wstring_view language = parts->Language;
        Check(!language.empty(), "empty language");
        const bool dotted = language.front() == L'.';
        Check(dotted || !before.empty(), "a name without white space before it");
        for (wchar_t c : language.substr(dotted ? 1 : 0)) Check(IsCommandWordChar(c), "language holds a non-word");
    }

    Check(ReferenceWordLength(line) == word.size(), "word differs from the pattern");
    const auto expected = ReferenceBuiltIn(line);
    Check(expected.has_value() == parts.has_value(), "form differs from the pattern");
    if (expected) {
        Check(parts->Language.data() == line.data() + expected->LanguageStart &&
                  parts->Language.size() == expected->LanguageEnd - expected->LanguageStart &&
                  parts->Code.data() == line.data() + expected->CodeStart,
              "parts differ from the pattern");
    }
}

void CheckOrbinet(std::wstring_view command) {
    const auto parts = orbinet::SplitEvalCommand(command);
    Check(parts.has_value() == orbinet::MatchesEvalPattern(command), "split and pattern disagree");
    // The pattern "eval [A-Za-z]* *" read directly.
    const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    const bool expected = command.size() >= 7 && command.substr(0, 5) == L"eval " && letter(command[5]) &&
                          command.substr(6).find(L' ') != std::wstring_view::npos;
    Check(parts.has_value() == expected, "pattern misread");
    if (!parts) return;
    Check(Within(parts->Language, command) && Within(parts->Code, command), "parts outside the command");
    Check(parts->Language.data() == command.data() + 5, "language not at position 6");
    Check(parts->SpacePosition == 5 + parts->Language.size() + 1 && command[parts->SpacePosition - 1] == L' ',
          "space position wrong");
    Check(parts->Language.find(L' ') == std::wstring_view::npos, "space inside the language");
    Check(parts->Code.data() == command.data() + parts->SpacePosition &&
              parts->Code.data() + parts->Code.size() == command.data() + command.size(),
          "code is not the rest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring line;
    if (size > 0 && data[0] == 0xFF) {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            line += static_cast<wchar_t>(data[i] | (static_cast<unsigned>(data[i + 1]) << 8));
    } else {
        line.assign(data, data + size);
    }
    CheckScripting(line);
    CheckOrbinet(line);
    return 0;
}
