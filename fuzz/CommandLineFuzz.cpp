// libFuzzer target: the command-line scanners read lines of any length without recursion, their
// parts are pieces of the line, and they agree with a plain reading of the grammar (and, for short
// lines, with the regular expressions they replace). The bytes are read as 8-bit characters, and an
// input beginning with 0xFF as 16-bit little-endian units so that wide characters occur too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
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

// The former patterns, for lines short enough that their recursion is harmless.
const std::wregex& CommandRegex() {
    static const std::wregex pattern(L"^([0-9A-Za-z_]+)");
    return pattern;
}
const std::wregex& BuiltInRegex() {
    static const std::wregex pattern(
        L"[0-9A-Za-z_]+([ \\t\\n\\r\\f]*\\.[0-9A-Za-z_]*|[ \\t\\n\\r\\f]+[0-9A-Za-z_]+)[ \\t\\n\\r\\f]+([\\s\\S]*)");
    return pattern;
}
constexpr size_t kRegexLimit = 300;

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

    if (line.size() <= kRegexLimit) {
        const std::wstring text(line);
        std::wsmatch match;
        const bool found = std::regex_search(text, match, CommandRegex());
        Check(found == !word.empty() && (!found || match[1].str() == word), "word differs from the pattern");
        const bool matched = std::regex_match(text, match, BuiltInRegex());
        Check(matched == parts.has_value(), "form differs from the pattern");
        if (matched) {
            std::wstring language = match[1].str();
            language.erase(0, language.find_first_not_of(L" \t\n\r\f"));
            Check(language == parts->Language && match[2].str() == parts->Code, "parts differ from the pattern");
        }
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
