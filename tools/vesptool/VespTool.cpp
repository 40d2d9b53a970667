/*
 * Implements a command-line tool that decodes a status file into Name=value lines or writes one
 * from options. Run picks the command and turns exceptions into messages and exit codes. Decode
 * and Write parse all their arguments before touching the file, and leave the record format itself
 * to the vesp functions. Bad arguments travel as UsageError up to Run, while file errors are
 * reported where they occur, together with the path. Texts and characters pass through one code
 * page per call, ANSI unless --oem is given.
 */
#include "tools/vesptool/VespTool.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "base/Handles.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "status/VespRecord.h"

namespace vesptool {

namespace {

// Follows the message of a UsageError on the error output; the long text below is printed only on
// request.
const wchar_t kUsage[] =
    L"usage: vesptool decode FILE [--oem]\n"
    L"       vesptool write FILE [--seq N] [--hwnd N] [--reply C] [--screen C] [--command C]\n"
    L"                           [--char C] [--kind C] [--file TEXT] [--assist TEXT]\n"
    L"                           [--byte2 N] [--oem] [--bad-checksum]\n"
    L"       vesptool --help\n";

// Repeats the defaults that Write sets and the field order that Decode prints, so a change there
// needs one here too.
const wchar_t kHelp[] =
    L"vesptool reads and writes Vesp status files (\"vesp.dat\").\n"
    L"\n"
    L"vesptool decode FILE [--oem]\n"
    L"  Prints the status held in FILE, one Name=value line per field: SequenceNumber,\n"
    L"  QuandHWND, ReplyCode, QuandScreenStatus, QuandCommand, QuandCommandChar, ItemKind,\n"
    L"  NewFilename, AssistCommand, Checksum (the stored 16 bits), ScreenIndex, KindIndex.\n"
    L"  Texts are read in the ANSI code page (the OEM code page with --oem) and printed\n"
    L"  in UTF-8; a character below 0x20 prints as 0xNN.\n"
    L"  Exit status: 0 a valid status; 1 no valid status (the reason on standard error);\n"
    L"  2 the file cannot be read.\n"
    L"\n"
    L"vesptool write FILE [options]\n"
    L"  Writes a status file with a correct checksum; fields not given take the default.\n"
    L"    --seq N         SequenceNumber, 0 to 65535 (default 1)\n"
    L"    --hwnd N        QuandHWND, 0 to 0xFFFFFFFF (default 0)\n"
    L"    --reply C       ReplyCode (default -)\n"
    L"    --screen C      QuandScreenStatus (default n)\n"
    L"    --command C     QuandCommand (default @)\n"
    L"    --char C        QuandCommandChar (default a blank)\n"
    L"    --kind C        ItemKind (default F)\n"
    L"    --file TEXT     NewFilename (default empty)\n"
    L"    --assist TEXT   AssistCommand (default empty)\n"
    L"    --byte2 N       third byte of the checksum field, 0 to 255 (default 0)\n"
    L"    --oem           write texts and characters in the OEM code page instead of ANSI\n"
    L"    --bad-checksum  store a checksum that does not match (for tests)\n"
    L"  N is decimal, or hexadecimal after 0x. C is one character, or a byte as 0xNN.\n"
    L"  Exit status: 0 written; 2 the file cannot be written.\n"
    L"\n"
    L"Bad usage exits with 2.\n";

// Bad command line: reported with the short usage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `digits` is a minimum width: 10 with two digits gives 0x0A, while a larger value simply takes
// more room.
std::wstring Hex(std::uint32_t value, int digits) {
    wchar_t buffer[16];
    swprintf(buffer, 16, L"0x%0*X", digits, static_cast<unsigned>(value));
    return buffer;
}

// Reads a whole text as a decimal number, or as hexadecimal after 0x: "0x1F" gives 31. Signs,
// blanks, stray characters and values above `max` give nothing. A bare "0x" is too short to count
// as a prefix, so it is read as decimal and fails at the x.
std::optional<std::uint32_t> ParseNumber(const std::wstring& text, std::uint32_t max) {
    int base = 10;
    std::size_t i = 0;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        i = 2;
    }
    // True only for an empty text, since the prefix is skipped only when something follows it.
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        int digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checking after each digit keeps `value` within 32 bits before the next multiplication,
        // so the 64-bit sum can't overflow however long the text is.
        if (value > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Text given on the command line in the code page of the file; refuses what the code page lacks
// rather than writing a replacement character that names another file.
std::string ToFileText(const std::wstring& text, UINT codePage, const wchar_t* option) {
    std::string narrow = base::ToNarrow(text, codePage);
    // Widening the result again exposes a character that was replaced or approximated, because the
    // text then differs from what was given.
    if (base::ToWide(narrow, codePage) != text)
        throw UsageError(std::string("the text of ") + base::ToUtf8(option) + " cannot be written in code page " +
                         std::to_string(codePage == CP_OEMCP ? GetOEMCP() : GetACP()));
    return narrow;
}

// Takes either a byte such as 0x41, stored without any code page conversion, or a text that
// becomes exactly one byte. "0x100" is out of range, a bare "0x" is two characters, and a
// character that needs two bytes in the code page doesn't fit the field; all three end in the
// throw.
char ToFileChar(const std::wstring& text, UINT codePage, const wchar_t* option) {
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        if (auto value = ParseNumber(text, 0xFF)) return static_cast<char>(*value);
    } else {
        const std::string narrow = ToFileText(text, codePage, option);
        if (narrow.size() == 1) return narrow[0];
    }
    throw UsageError(base::ToUtf8(option) + " takes one character or a byte as 0xNN");
}

// A one-byte field for display.
std::wstring ShowChar(char c, UINT codePage) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
    // character; the unsigned value prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return Hex(byte, 2);
    return base::ToWide(std::string_view(&c, 1), codePage);
}

// Widens the whole text before looking at single characters, so that multi-byte characters stay in
// one piece. A tab between a and b is shown as a0x09b.
std::wstring ShowText(const std::string& text, UINT codePage) {
    std::wstring wide = base::ToWide(text, codePage);
    std::wstring shown;
    for (wchar_t c : wide) {
        // A line break inside a text would make the output lines ambiguous.
        if (c < 0x20)
            shown += Hex(c, 2);
        else
            shown += c;
    }
    return shown;
}

std::wstring WithPath(const std::wstring& path, const std::wstring& what) {
    return path + L": " + what + L"\n";
}

// Prints the fields of a valid record. An unreadable file and an invalid record return different
// exit codes, so a script can tell them apart; bad arguments throw UsageError instead.
int Decode(const std::vector<std::wstring>& args, const Output& output) {
    std::optional<std::wstring> path;
    UINT codePage = CP_ACP;
    // Starts at 1 because args[0] is the command word. --oem may stand before or after the file
    // name, as nothing is converted until the loop is done.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == L"--oem")
            codePage = CP_OEMCP;
        else if (!path && !args[i].starts_with(L"--"))
            path = args[i];
        else
            throw UsageError("unexpected argument " + base::ToUtf8(args[i]));
    }
    if (!path) throw UsageError("decode needs a FILE");

    std::vector<std::uint8_t> bytes(vesp::kMaxReadSize);
    try {
        base::UniqueFile file(CreateFileW(path->c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) base::ThrowLastError(L"CreateFileW");
        // Nothing past the read limit can belong to a valid record.
        std::size_t got = 0;
        // One ReadFile call may deliver less than was asked for, so reading goes on until the
        // buffer is full or a read of zero bytes marks the end of the file.
        while (got < bytes.size()) {
            DWORD read = 0;
            base::CheckBool(
                ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read, nullptr),
                L"ReadFile");
            if (read == 0) break;
            got += read;
        }
        // Cuts the buffer to what was really read, so the decoder doesn't take unused space for
        // part of the record.
        bytes.resize(got);
    } catch (const base::WinError& e) {
        output.Err(WithPath(*path, L"cannot read: " + e.message()));
        return kExitFailed;
    }

    const vesp::DecodeOutcome outcome = vesp::DecodeRecord(bytes, nullptr);
    if (!outcome.IsValid()) {
        output.Err(WithPath(*path, L"no valid status: " + base::FromUtf8(vesp::DescribeOutcome(outcome))));
        return kExitInvalid;
    }
    const vesp::TSentinelData& d = outcome.Data;
    // The lines are collected first and handed to the output in a single call.
    std::wstring text;
    auto line = [&](const wchar_t* name, const std::wstring& value) {
        text += name;
        text += L'=';
        text += value;
        text += L'\n';
    };
    line(L"SequenceNumber", std::to_wstring(d.SequenceNumber));
    line(L"QuandHWND", Hex(d.QuandHWND, 8));
    line(L"ReplyCode", ShowChar(d.ReplyCode, codePage));
    line(L"QuandScreenStatus", ShowChar(d.QuandScreenStatus, codePage));
    line(L"QuandCommand", ShowChar(d.QuandCommand, codePage));
    line(L"QuandCommandChar", ShowChar(d.QuandCommandChar, codePage));
    line(L"ItemKind", ShowChar(d.ItemKind, codePage));
    line(L"NewFilename", ShowText(d.NewFilename, codePage));
    line(L"AssistCommand", ShowText(d.AssistCommand, codePage));
    line(L"Checksum", Hex(d.StoredChecksum(), 4));
    line(L"ScreenIndex", std::to_wstring(vesp::ScreenIndex(d.QuandScreenStatus)));
    line(L"KindIndex", std::to_wstring(vesp::KindIndex(d.ItemKind)));
    output.Out(text);
    return kExitOk;
}

// Builds a record from defaults and options, then stores it. The options are gathered in a first
// pass and applied in a second, so --oem affects texts given before it as well. If an option is
// repeated, the last value wins, because the values are applied in the order given.
int Write(const std::vector<std::wstring>& args, const Output& output) {
    std::optional<std::wstring> path;
    UINT codePage = CP_ACP;
    bool badChecksum = false;
    std::vector<std::pair<std::wstring, std::wstring>> values;  // applied once the code page is known
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (arg == L"--oem") {
            codePage = CP_OEMCP;
        } else if (arg == L"--bad-checksum") {
            badChecksum = true;
        } else if (arg.starts_with(L"--")) {
            // Each name here also needs a branch in the chain that applies the values; without
            // one, the option would be accepted and then have no effect.
            static const wchar_t* const kValued[] = {L"--seq",  L"--hwnd", L"--reply", L"--screen", L"--command",
                                                     L"--char", L"--kind", L"--file",  L"--assist", L"--byte2"};
            bool known = false;
            for (const wchar_t* name : kValued) known = known || arg == name;
            if (!known) throw UsageError("unknown option " + base::ToUtf8(arg));
            if (i + 1 >= args.size()) throw UsageError(base::ToUtf8(arg) + " needs a value");
            // The next argument is taken as the value whatever it looks like: after --file, even
            // "--oem" is the text and doesn't change the code page.
            values.emplace_back(arg, args[++i]);
        } else if (!path) {
            path = arg;
        } else {
            throw UsageError("unexpected argument " + base::ToUtf8(arg));
        }
    }
    if (!path) throw UsageError("write needs a FILE");

    // Fields not assigned below keep the initial values that TSentinelData gives them.
    vesp::TSentinelData data;
    data.SequenceNumber = 1;
    data.ReplyCode = vesp::kReplyPending;
    data.QuandScreenStatus = 'n';
    data.QuandCommand = vesp::kCommandUpdate;
    data.QuandCommandChar = ' ';
    data.ItemKind = vesp::kKindFile;
    for (const auto& [name, value] : values) {
        // The limit matches the width of the target field, so the casts below lose nothing: --seq
        // 65535 is accepted and 65536 is refused.
        auto number = [&](std::uint32_t max) {
            auto n = ParseNumber(value, max);
            if (!n) throw UsageError(base::ToUtf8(name) + " takes a number from 0 to " + std::to_string(max));
            return *n;
        };
        if (name == L"--seq")
            data.SequenceNumber = static_cast<std::uint16_t>(number(0xFFFF));
        else if (name == L"--hwnd")
            data.QuandHWND = number(0xFFFFFFFF);
        else if (name == L"--byte2")
            data.Checksum[2] = static_cast<std::uint8_t>(number(0xFF));
        else if (name == L"--reply")
            data.ReplyCode = ToFileChar(value, codePage, name.c_str());
        else if (name == L"--screen")
            data.QuandScreenStatus = ToFileChar(value, codePage, name.c_str());
        else if (name == L"--command")
            data.QuandCommand = ToFileChar(value, codePage, name.c_str());
        else if (name == L"--char")
            data.QuandCommandChar = ToFileChar(value, codePage, name.c_str());
        else if (name == L"--kind")
            data.ItemKind = ToFileChar(value, codePage, name.c_str());
        else if (name == L"--file")
            data.NewFilename = ToFileText(value, codePage, name.c_str());
        else if (name == L"--assist")
            data.AssistCommand = ToFileText(value, codePage, name.c_str());
    }

    std::vector<std::uint8_t> bytes;
    try {
        bytes = vesp::EncodeRecord(data);
    } catch (const std::length_error& e) {
        // The record is made from the arguments, so a length error is reported as bad usage,
        // before the file has been opened.
        throw UsageError(e.what());
    }
    if (badChecksum) {
        // The checksum field ends the record, so its place is counted from the end. Inverting the
        // first two bytes changes both whatever they hold, for example 0x12 to 0xED, so the stored
        // sum can't match by chance. The third byte stays as it was.
        const std::size_t at = bytes.size() - vesp::kChecksumFieldSize;
        bytes[at] ^= 0xFF;
        bytes[at + 1] ^= 0xFF;
    }

    try {
        // Rewritten in place like the host does, so that a reader holding the file open keeps it.
        base::UniqueFile file(CreateFileW(path->c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) base::ThrowLastError(L"CreateFileW");
        DWORD written = 0;
        base::CheckBool(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr),
                        L"WriteFile");
        // A write can succeed and still store fewer bytes than asked, so a short count is turned
        // into an error of its own.
        if (written != bytes.size()) base::ThrowWinError(ERROR_WRITE_FAULT, L"WriteFile");
        // OPEN_ALWAYS keeps the old content. If a 300-byte file gets a 200-byte record, the last
        // 100 old bytes would remain without this cut at the current position.
        base::CheckBool(SetEndOfFile(file.get()), L"SetEndOfFile");
    } catch (const base::WinError& e) {
        output.Err(WithPath(*path, L"cannot write: " + e.message()));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

// Entry point; args[0] is the command word, not the program name. Exceptions derived from
// std::exception end here as a message and kExitFailed.
int Run(const std::vector<std::wstring>& args, const Output& output) {
    try {
        // Help is given only when it is the sole argument; followed by anything else, "--help" is
        // treated as an unknown command.
        if (args.size() == 1 && (args[0] == L"--help" || args[0] == L"-h" || args[0] == L"/?")) {
            output.Out(kHelp);
            return kExitOk;
        }
        if (args.empty()) throw UsageError("no command given");
        if (args[0] == L"decode") return Decode(args, output);
        if (args[0] == L"write") return Write(args, output);
        throw UsageError("unknown command " + base::ToUtf8(args[0]));
    } catch (const UsageError& e) {
        // UsageError is itself a std::exception, so its handler has to stand first, or the usage
        // text would never be shown.
        output.Err(L"vesptool: " + base::FromUtf8(e.what()) + L"\n" + kUsage);
        return kExitFailed;
    } catch (const std::exception& e) {
        output.Err(L"vesptool: " + base::DescribeException(e) + L"\n");
        return kExitFailed;
    }
}

}  // namespace vesptool
