#include "rubrant/FormatTitle.h"

#include <array>

#include "base/WinError.h"
#include "status/L_Filename.h"

namespace rubrant {
namespace {

std::wstring Widen(std::string_view text) { return vesp::AnsiToWide(text, CP_ACP); }

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The exact name first, so that an existing path costs no folder listing; then the resolver;
// then the text as the host wrote it.
std::wstring ResolvePath(const std::string& fileName) {
    std::wstring asWritten = Widen(fileName);
    if (!asWritten.empty() && Exists(asWritten)) return asWritten;
    try {
        return vesp::FirstFile(fileName);
    } catch (const std::exception&) {
        return asWritten;
    }
}

std::wstring AfterLast(const std::wstring& text, const wchar_t* separators) {
    const size_t at = text.find_last_of(separators);
    return at == std::wstring::npos ? text : text.substr(at + 1);
}

const wchar_t* ModeTag(int screenIndex) {
    switch (screenIndex) {
        case 5: return L"[view]";
        case 6: return L"[exec]";
        case 7: return L"[menu]";
        case 8: return L"[stat]";
        default: return L"";
    }
}

// Attributes and times through the short form, as the host's item may only be reachable so.
// The short-path lookup raises for a missing item; a failed attribute read gives nothing.
bool ReadAttributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    const std::wstring shortPath = Widen(vesp::ShortPath(path));
    return ::GetFileAttributesExW(shortPath.c_str(), GetFileExInfoStandard, &data) != 0;
}

SYSTEMTIME LocalTimeOf(const FILETIME& utc) {
    SYSTEMTIME universal{}, local{};
    if (::FileTimeToSystemTime(&utc, &universal) && ::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return local;
    SYSTEMTIME fallback{};
    fallback.wYear = 1900;
    fallback.wMonth = 1;
    fallback.wDay = 1;
    return fallback;
}

std::wstring LocaleText(LCTYPE type, const wchar_t* fallback) {
    wchar_t buffer[16] = L"";
    return ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16) ? buffer : fallback;
}

}  // namespace

std::wstring AttributeLetters(DWORD attributes) {
    static constexpr std::array<DWORD, 13> kBits = {
        FILE_ATTRIBUTE_READONLY,   FILE_ATTRIBUTE_ARCHIVE,       FILE_ATTRIBUTE_SYSTEM,
        FILE_ATTRIBUTE_HIDDEN,     FILE_ATTRIBUTE_DIRECTORY,     FILE_ATTRIBUTE_COMPRESSED,
        FILE_ATTRIBUTE_ENCRYPTED,  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, FILE_ATTRIBUTE_REPARSE_POINT,
        FILE_ATTRIBUTE_NORMAL,     FILE_ATTRIBUTE_OFFLINE,       FILE_ATTRIBUTE_TEMPORARY,
        FILE_ATTRIBUTE_SPARSE_FILE};
    std::wstring letters = L"rashdceijnotp";
    for (size_t i = 0; i < kBits.size(); ++i)
        if (!(attributes & kBits[i])) letters[i] = L'.';
    return letters;
}

std::wstring FormatDateTime(const SYSTEMTIME& local) {
    wchar_t date[128] = L"", time[128] = L"";
    if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128))
        base::ThrowLastError(L"GetDateFormatW");
    if (local.wHour == 0 && local.wMinute == 0 && local.wSecond == 0 && local.wMilliseconds == 0) return date;
    if (!::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &local, nullptr, time, 128))
        base::ThrowLastError(L"GetTimeFormatW");
    return std::wstring(date) + L' ' + time;
}

std::wstring FormatSize(unsigned long long bytes) {
    // "#,##0": groups of three whatever the locale's own grouping, only the separator is the user's.
    std::wstring decimal = LocaleText(LOCALE_SDECIMAL, L".");
    std::wstring thousand = LocaleText(LOCALE_STHOUSAND, L",");
    NUMBERFMTW format{};
    format.NumDigits = 0;
    format.LeadingZero = 1;
    format.Grouping = 3;
    format.lpDecimalSep = decimal.data();
    format.lpThousandSep = thousand.data();
    format.NegativeOrder = 1;
    const std::wstring digits = std::to_wstring(bytes);
    wchar_t out[64] = L"";
    if (!::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits.c_str(), &format, out, 64))
        base::ThrowLastError(L"GetNumberFormatW");
    return out;
}

std::wstring FormatTitle(std::string_view format, const vesp::TQuandStatus& status) {
    const std::wstring path = ResolvePath(status.FileName);
    std::wstring result;
    size_t literalStart = 0;
    size_t at = format.find('%');
    while (at != std::string_view::npos && at + 1 < format.size()) {
        result += Widen(format.substr(literalStart, at - literalStart));
        const char letter = format[at + 1];
        switch (letter) {
            case '1': result += path; break;
            case '2': result += path.substr(0, 1); break;
            case '3': {
                // From the third character, as many as the 1-based position of the last backslash
                // minus one: the folder without the drive, its last backslash and the name's first
                // character. Kept as it always was; Rubrant never uses it.
                const size_t slash = path.rfind(L'\\');
                if (slash != std::wstring::npos && path.size() > 2) result += path.substr(2, slash);
                break;
            }
            case '4':
            case '6': result += AfterLast(path, L"\\"); break;
            case '5': result += AfterLast(path, L"."); break;
            case '7': result += Widen(vesp::ShortPath(path)); break;
            case '8': result += AfterLast(Widen(vesp::ShortPath(path)), L"\\:"); break;
            case 'a': result += AttributeLetters(::GetFileAttributesW(path.c_str())); break;
            case 'd': {
                WIN32_FILE_ATTRIBUTE_DATA data{};
                if (ReadAttributes(path, data)) result += FormatDateTime(LocalTimeOf(data.ftLastWriteTime));
                break;
            }
            case 's': {
                WIN32_FILE_ATTRIBUTE_DATA data{};
                if (ReadAttributes(path, data))
                    result += FormatSize((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                         data.nFileSizeLow);
                break;
            }
            case 'v': result += ModeTag(status.ScreenIndex); break;
            default:
                result += L'%';
                result += Widen(format.substr(at + 1, 1));
                break;
        }
        literalStart = at + 2;
        at = format.find('%', literalStart);
    }
    // The rest, including a "%" that ends the format, which has no letter to expand.
    result += Widen(format.substr(literalStart));
    return result;
}

std::wstring ComposedTitle(const vesp::TQuandStatus& status, const std::string& version) {
    return FormatTitle(kTitleFormat, status) + L" - " + kHostTitlePrefix + Widen(version);
}

std::wstring RestoredTitle(const std::string& version) { return kHostTitlePrefix + Widen(version); }

bool IsHostTitle(std::wstring_view title) { return title.substr(0, 10) == kHostTitlePrefix; }

}  // namespace rubrant
