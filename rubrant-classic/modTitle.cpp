#include "modTitle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Text.h"
#include "modCompactPath.h"

namespace rubrant_classic {

namespace {

constexpr wchar_t kSeparator = L'\\';

bool HasDrive(const std::wstring& text) { return text.size() >= 2 && text[1] == L':'; }
bool IsUnc(const std::wstring& text) { return text.starts_with(L"\\\\"); }

std::wstring AsciiLower(std::wstring text) {
    for (auto& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

std::wstring AnsiChar(char c) {
    return c == '\0' ? std::wstring(1, L'\0') : base::ToWide(std::string_view(&c, 1), CP_ACP);
}

// A decimal floating-point literal at the start of text (blanks and a sign first), rounded half to even.
// Kept within 16 bits: larger parts and widths mean nothing, and a width sizes a buffer.
int ReadNumber(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    std::string literal;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) literal += static_cast<char>(text[i++]);
    bool digits = false;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') literal += static_cast<char>(text[i++]), digits = true;
    if (i < text.size() && text[i] == L'.') {
        literal += '.';
        ++i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            literal += static_cast<char>(text[i++]), digits = true;
    }
    if (!digits) return 0;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) exponent += static_cast<char>(text[j++]);
        const size_t first = j;
        while (j < text.size() && text[j] >= L'0' && text[j] <= L'9') exponent += static_cast<char>(text[j++]);
        if (j > first) literal += exponent;
    }
    const double value = std::nearbyint(std::strtod(literal.c_str(), nullptr));  // default mode: half to even
    if (!(value > -32768.0)) return -32768;
    if (value > 32767.0) return 32767;
    return static_cast<int>(value);
}

std::wstring AfterLastSeparator(const std::wstring& text) {
    const size_t last = text.rfind(kSeparator);
    return last == std::wstring::npos ? text : text.substr(last + 1);
}

std::wstring CutBeforeLastSeparator(const std::wstring& text) {
    const size_t last = text.rfind(kSeparator);
    return last == std::wstring::npos ? text : text.substr(0, last);
}

std::wstring DropOneLeadingSeparator(const std::wstring& text) {
    return text.starts_with(kSeparator) ? text.substr(1) : text;
}

std::wstring Item(const std::wstring& f) {
    if (!f.ends_with(kSeparator)) return AfterLastSeparator(f);
    const std::wstring inner = f.substr(0, f.size() - 1);
    return AfterLastSeparator(inner);
}

std::wstring Folder(const std::wstring& f, bool isFile) {
    std::wstring value = DropOneLeadingSeparator(HasDrive(f) ? f.substr(2) : f);
    return isFile ? CutBeforeLastSeparator(value) : DropOneLeadingSeparator(value);
}

// Position of the "\" that ends the share name of a UNC path, or npos.
size_t UncShareEnd(const std::wstring& e) {
    const size_t server = e.find(kSeparator, 2);
    if (server == std::wstring::npos) return std::wstring::npos;
    return e.find(kSeparator, server + 1);
}

std::wstring HostDrivelessPath(const std::wstring& e) {
    if (HasDrive(e)) return e.substr(2);
    if (IsUnc(e)) {
        const size_t share = UncShareEnd(e);
        return share == std::wstring::npos ? std::wstring() : e.substr(share);
    }
    return e;
}

std::wstring HostDrive(const std::wstring& e) {
    if (HasDrive(e)) return e.substr(0, 2);
    if (IsUnc(e)) {
        const size_t share = UncShareEnd(e);
        return share == std::wstring::npos ? e : e.substr(0, share);
    }
    return {};
}

std::wstring HostFolder(const std::wstring& e) {
    std::wstring value = e;
    if (HasDrive(e)) {
        value = e.substr(2);
    } else if (IsUnc(e)) {
        const size_t server = e.find(kSeparator, 2);
        value = server == std::wstring::npos ? e.substr(2) : e.substr(server + 1);
    }
    return CutBeforeLastSeparator(DropOneLeadingSeparator(value));
}

struct Placeholder {
    std::wstring value;
    bool separated = false;
};

std::optional<Placeholder> BuiltIn(const std::wstring& name, const std::wstring& e, const std::wstring& f,
                                   bool isFile) {
    if (name == L"fullpath") return Placeholder{f};
    if (name == L"path") return Placeholder{CutBeforeLastSeparator(f)};
    if (name == L"drivelesspath") return Placeholder{HasDrive(f) ? f.substr(2) : f};
    if (name == L"drive") return Placeholder{HasDrive(f) ? f.substr(0, 2) : std::wstring()};
    if (name == L"item") return Placeholder{Item(f)};
    if (name == L"file") return Placeholder{isFile ? AfterLastSeparator(f) : std::wstring()};
    if (name == L"folder" || name == L"dir" || name == L"directory") return Placeholder{Folder(f, isFile), true};
    if (name == L"qd_fullpath") return Placeholder{e};
    if (name == L"qd_drivelesspath") return Placeholder{HostDrivelessPath(e)};
    if (name == L"qd_drive") return Placeholder{HostDrive(e)};
    if (name == L"qd_file") return Placeholder{kHostExeName};
    if (name == L"qd_folder" || name == L"qd_dir" || name == L"qd_directory") return Placeholder{HostFolder(e), true};
    return std::nullopt;
}

std::wstring Piece(const std::wstring& value, int part) {
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find(kSeparator, start);
        if (end == std::wstring::npos) {
            pieces.push_back(value.substr(start));
            break;
        }
        pieces.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    if (part == 0 || part > static_cast<int>(pieces.size())) return pieces.back();
    if (part < 0) return pieces.front();
    return pieces[static_cast<size_t>(part - 1)];
}

std::wstring ExpandToken(std::wstring token, const std::wstring& e, const std::wstring& f, bool isFile,
                         const NamedValues& namedValues) {
    int width = 0;
    int part = 0;
    if (const size_t at = token.find(L'@'); at != std::wstring::npos) {
        width = ReadNumber(std::wstring_view(token).substr(at + 1));
        token.resize(at);
    }
    if (const size_t hash = token.find(L'#'); hash != std::wstring::npos) {
        part = ReadNumber(std::wstring_view(token).substr(hash + 1));
        token.resize(hash);
    }
    Placeholder placeholder;
    if (auto builtIn = BuiltIn(AsciiLower(token), e, f, isFile)) {
        placeholder = std::move(*builtIn);
    } else {
        placeholder.value = L"%" + token + L"%";
        for (const auto& named : namedValues) {
            if (base::EqualsNoCase(named.Name, token)) {
                placeholder.value = named.Value;
                break;
            }
        }
    }
    std::wstring value = std::move(placeholder.value);
    if (placeholder.separated && !value.empty()) value = Piece(value, part);
    if (width > 0) {
        try {
            value = CompactPath(value, width);
        } catch (const std::exception&) {
            // A title with the full value beats no title.
        }
    }
    return value;
}

// Without a lower-case copy of the text: a format may be megabytes long.
bool ContainsNoCase(const std::wstring& text, std::wstring_view lowerNeedle) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    return std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                       [&](wchar_t a, wchar_t b) { return lower(a) == b; }) != text.end();
}

}  // namespace

std::wstring ModeName(char screenStatus) {
    switch (screenStatus) {
        case '7': return L"AutoView";
        case 'v': return L"Viewer";
        case 'x': return L"Execute";
        case 'm': return L"Menu";
        case 's': return L"Stats";
        default: return {};
    }
}

NamedValues MakeNamedValues(int ordinal, const std::wstring& modeName, const std::wstring& hostVersion) {
    return {{L"Ordinal", std::to_wstring(ordinal)}, {L"Screen", modeName}, {L"QuandVersion", hostVersion}};
}

std::wstring ExpandFormat(const std::wstring& hostExePath, const std::wstring& newFilename, bool isFile,
                          const std::wstring& format, const NamedValues& namedValues, size_t limit) {
    std::wstring result;
    size_t position = 0;
    while (position <= format.size() && result.size() < limit) {
        const size_t open = format.find(L'%', position);
        if (open == std::wstring::npos) {
            result.append(format, position, limit - result.size());
            break;
        }
        result.append(format, position, std::min(open - position, limit - result.size()));
        if (result.size() >= limit) break;
        const size_t close = format.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            result.append(format, open, limit - result.size());
            break;
        }
        position = close + 1;
        if (close == open + 1) {
            result += L'%';
            continue;
        }
        result += ExpandToken(format.substr(open + 1, close - open - 1), hostExePath, newFilename, isFile,
                              namedValues);
    }
    return result;
}

const std::wstring& ChooseFormat(const TitleFormats& formats, std::optional<UINT> showState) {
    const std::wstring* order[3];
    const UINT state = showState.value_or(0);
    if (showState && (state == 1 || state == 4 || state == 5 || state == 8 || state == 9)) {
        order[0] = &formats.Normal, order[1] = &formats.Maximized, order[2] = &formats.Minimized;
    } else if (showState && state == 3) {
        order[0] = &formats.Maximized, order[1] = &formats.Normal, order[2] = &formats.Minimized;
    } else {
        order[0] = &formats.Minimized, order[1] = &formats.Normal, order[2] = &formats.Maximized;
    }
    for (const auto* format : order)
        if (!format->empty()) return *format;
    return formats.Minimized;  // all three empty
}

std::wstring BuildTitle(const std::wstring& folder, const std::wstring& hostVersion, const TitleFormats& formats,
                        int ordinal, const VespStatus& status, std::optional<UINT> showState, bool debug) {
    const std::wstring& format = ChooseFormat(formats, showState);
    std::wstring title = ExpandFormat(folder + kHostExeName, status.NewFilename(), status.ItemKind == 'F', format,
                                      MakeNamedValues(ordinal, ModeName(status.QuandScreenStatus), hostVersion),
                                      kMaxTitleLength);
    if (!ContainsNoCase(format, L"%quandversion%")) title += L" - " + hostVersion;
    if (debug) {
        title = AnsiChar(status.QuandScreenStatus) + L"," + AnsiChar(status.ItemKind) + L"," +
                AnsiChar(status.QuandCommand) + L"," + AnsiChar(status.QuandCommandChar) + L" (" +
                std::to_wstring(static_cast<unsigned char>(status.QuandCommandChar)) + L"), " + title;
    }
    if (!(title.size() >= 2 && title[1] == L':') && !title.starts_with(L"Quandrel v")) title = L"[:] " + title;
    if (title.size() > kMaxTitleLength) {
        // Not between the two halves of a character outside the basic plane.
        const bool splitsPair = IS_HIGH_SURROGATE(title[kMaxTitleLength - 1]) && IS_LOW_SURROGATE(title[kMaxTitleLength]);
        title.resize(splitsPair ? kMaxTitleLength - 1 : kMaxTitleLength);
    }
    return title;
}

}  // namespace rubrant_classic
