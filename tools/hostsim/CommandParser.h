// The simulator's command language: splitting a line into the command word and its arguments,
// and reading the key=value arguments of a status write. No Windows calls, so tests drive it directly.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// A bad argument; its text becomes the "error" line.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;  // the first word, lower case as typed
    std::string rest;  // everything after the word and the blanks that follow it
};
Command SplitCommand(std::string_view line);

// One blank-separated argument. Double quotes group blanks; "" inside quotes is one quote.
struct Argument {
    std::string text;          // unquoted
    size_t keyLength = npos;   // length of the key when the argument has an unquoted '='
    static constexpr size_t npos = std::string::npos;

    bool HasKey() const { return keyLength != npos; }
    std::string Key() const { return HasKey() ? text.substr(0, keyLength) : text; }
    std::string Value() const { return HasKey() ? text.substr(keyLength + 1) : std::string(); }
};
// Throws CommandError on an unterminated quote.
std::vector<Argument> SplitArguments(std::string_view text);

// A TEXT argument: the text as it is, or the content of a single quoted value.
std::string TextArgument(std::string_view rest);

// The text of "assist TEXT [key=value ...]": a quoted first argument, or the rest of the line
// without its trailing key=value arguments; `options` gets those arguments.
std::string SplitAssistText(std::string_view rest, std::vector<Argument>& options);

enum class CodePage { Ansi, Oem };

// The fields a status command sets; every field left empty takes its default. Characters are kept
// as typed (UTF-8) until they are converted to the record's code page.
struct StatusArgs {
    std::optional<std::uint16_t> seq;
    std::optional<std::uint32_t> hwnd;
    std::optional<std::string> reply, screen, cmd, character, kind, file, assist;
    CodePage codePage = CodePage::Ansi;
    bool badsum = false;
    std::optional<unsigned> timeout;  // assist only
};
// Throws CommandError on an unknown key or a malformed number; `allowTimeout` admits "timeout=".
StatusArgs ParseStatusArgs(const std::vector<Argument>& args, bool allowTimeout = false);

// Decimal, or hexadecimal with 0x. Throws CommandError when the text is no number up to `max`.
std::uint64_t ParseNumber(std::string_view text, std::uint64_t max, const char* what);

// "41 42 0a" or "41420A" to bytes; throws CommandError on an odd count or a non-hex character.
std::string ParseHexBytes(std::string_view text);

}  // namespace hostsim
