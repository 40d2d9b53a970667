/*
 * Turns one typed line into a command word and typed values, without keeping any state between
 * calls. SplitCommand cuts off the word, and the remaining text goes through SplitArguments into
 * ParseStatusArgs, or through TextArgument or SplitAssistText where free text is allowed. The
 * splitting of quoted text rests on ReadArgument, which removes quotes and notes where the first
 * unquoted '=' stood. Malformed input is reported by throwing CommandError; only TextArgument
 * catches it and falls back to the text as typed.
 */
#include "tools/hostsim/CommandParser.h"

#include <cctype>

namespace hostsim {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result still points into the caller's text, so it must not outlive it.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads one argument from s[pos]; pos ends after it.
Argument ReadArgument(std::string_view s, size_t& pos) {
    Argument arg;
    bool quoted = false;
    while (pos < s.size()) {
        const char c = s[pos];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes stands for one quote and both characters are
                // consumed: "a ""b""" in the input gives a "b".
                if (pos + 1 < s.size() && s[pos + 1] == '"') {
                    arg.text += '"';
                    pos += 2;
                    continue;
                }
                // A closing quote ends the quoting but not the argument, so file="C:\My Files"\x
                // is read as one piece.
                quoted = false;
            } else {
                arg.text += c;
            }
        } else if (IsBlank(c)) {
            // The blank is left unread at pos; SplitArguments skips it before the next argument.
            break;
        } else if (c == '"') {
            quoted = true;
        } else {
            // Only the first '=' outside quotes counts, and its position is measured in the
            // unquoted text that Key() and Value() cut. For file="a=b" keyLength is 4 and the
            // value a=b, while "a=b" fully in quotes has no key.
            if (c == '=' && !arg.HasKey()) arg.keyLength = arg.text.size();
            arg.text += c;
        }
        ++pos;
    }
    if (quoted) throw CommandError("unterminated quote");
    return arg;
}

std::string Lower(std::string s) {
    // The cast is required: std::tolower is undefined for negative values, which the bytes of
    // non-ASCII UTF-8 have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

Command SplitCommand(std::string_view line) {
    // Trimming both ends first means that command.rest never ends in blanks either: "echo hi  "
    // leaves "hi".
    line = TrimBlanks(line);
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    Command command{Lower(std::string(line.substr(0, end))), {}};
    std::string_view rest = line.substr(end);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    command.rest = rest;
    return command;
}

std::vector<Argument> SplitArguments(std::string_view text) {
    std::vector<Argument> args;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        // Tested after skipping blanks, so trailing ones add no empty argument. A typed "" still
        // adds one with empty text.
        if (pos >= text.size()) return args;
        args.push_back(ReadArgument(text, pos));
    }
}

std::string TextArgument(std::string_view rest) {
    const std::string_view trimmed = TrimBlanks(rest);
    if (trimmed.size() >= 2 && trimmed.front() == '"') {
        size_t pos = 0;
        // An unterminated quote is no error for free text; the text is then taken as typed.
        try {
            Argument arg = ReadArgument(trimmed, pos);
            // Quotes are removed only if they enclose the whole text. For "a" b reading stops at
            // the blank, and "a"b is read to its end but does not end in a quote, so both come
            // back unchanged.
            if (pos == trimmed.size() && trimmed.back() == '"') return arg.text;
        } catch (const CommandError&) {
        }
    }
    return std::string(rest);
}

std::string SplitAssistText(std::string_view rest, std::vector<Argument>& options) {
    rest = TrimBlanks(rest);
    if (!rest.empty() && rest.front() == '"') {
        size_t pos = 0;
        Argument text = ReadArgument(rest, pos);
        // With the text in quotes, its end is certain and everything behind it must be options.
        options = SplitArguments(rest.substr(pos));
        return text.text;
    }
    // Unquoted: peel key=value arguments off the end, one blank-separated word at a time.
    options.clear();
    std::string_view text = rest;
    while (!text.empty()) {
        size_t start = text.size();
        while (start > 0 && !IsBlank(text[start - 1])) --start;
        const std::string_view word = text.substr(start);
        const size_t eq = word.find('=');
        // The first word from the end that is no plain key=value stops the peeling and stays in
        // the text. From "open a=b now timeout=100" only timeout=100 is taken, and "open a=b now"
        // remains.
        if (eq == std::string_view::npos || eq == 0 || word.find('"') != std::string_view::npos) break;
        size_t pos = 0;
        // Words are found last to first, so inserting at the front restores the typed order.
        // ParseStatusArgs relies on it where a key is repeated.
        options.insert(options.begin(), ReadArgument(word, pos));
        text = TrimBlanks(text.substr(0, start));
    }
    return std::string(text);
}

std::uint64_t ParseNumber(std::string_view text, std::uint64_t max, const char* what) {
    int base = 10;
    // More than two characters are needed, so a bare "0x" stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 20) throw CommandError(std::string("bad ") + what);
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else throw CommandError(std::string("bad ") + what + ": " + std::string(text));
        value = value * base + digit;
        // Checking after every digit keeps value small: with a limit of 0xFFFFFFFF the next step
        // stays below 2 to the 36th and cannot overflow. With limit 65535, "65536" passes at 6553
        // and throws on the last digit.
        if (value > max) throw CommandError(std::string(what) + " out of range: " + std::string(text));
    }
    return value;
}

StatusArgs ParseStatusArgs(const std::vector<Argument>& args, bool allowTimeout) {
    StatusArgs s;
    // Arguments are applied in order, so a repeated key takes its last value.
    for (const Argument& arg : args) {
        const std::string key = Lower(arg.Key());
        const std::string value = arg.Value();
        // badsum is the one key that may stand alone as a flag. badsum=0 goes on to the chain
        // below and clears it.
        if (key == "badsum" && (!arg.HasKey() || value == "1")) {
            s.badsum = true;
            continue;
        }
        if (!arg.HasKey()) throw CommandError("expected key=value: " + arg.text);
        if (key == "seq") s.seq = static_cast<std::uint16_t>(ParseNumber(value, 0xFFFF, "seq"));
        else if (key == "hwnd") s.hwnd = static_cast<std::uint32_t>(ParseNumber(value, 0xFFFFFFFF, "hwnd"));
        else if (key == "reply") s.reply = value;
        else if (key == "screen") s.screen = value;
        else if (key == "cmd") s.cmd = value;
        else if (key == "char") s.character = value;
        else if (key == "kind") s.kind = value;
        else if (key == "file") s.file = value;
        else if (key == "assist") s.assist = value;
        else if (key == "badsum") s.badsum = value != "0";
        else if (key == "cp") {
            const std::string cp = Lower(value);
            if (cp == "ansi") s.codePage = CodePage::Ansi;
            else if (cp == "oem") s.codePage = CodePage::Oem;
            else throw CommandError("cp must be ansi or oem: " + value);
        } else if (key == "timeout" && allowTimeout) {
            s.timeout = static_cast<unsigned>(ParseNumber(value, 3600000, "timeout"));
        } else {
            throw CommandError("unknown key: " + arg.Key());
        }
    }
    return s;
}

std::string ParseHexBytes(std::string_view text) {
    std::string bytes;
    // Holds the first digit of a pair, or -1 when none is pending. For "41" it becomes 4, and then
    // 4 * 16 + 1 gives the byte 0x41.
    int high = -1;
    for (char c : text) {
        // Blanks are skipped even between the two digits of a byte, so "4 1" equals "41".
        if (IsBlank(c)) continue;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else throw CommandError(std::string("not a hexadecimal digit: ") + c);
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) throw CommandError("odd number of hexadecimal digits");
    return bytes;
}

}  // namespace hostsim
