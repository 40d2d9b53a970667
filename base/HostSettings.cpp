#include "HostSettings.h"

#include <windows.h>

#include <optional>

#include "Handles.h"
#include "Module.h"
#include "StartAgain.h"
#include "Text.h"
#include "WinError.h"

namespace base {

namespace {

constexpr wchar_t kScriptsSection[] = L"Scripts";
constexpr wchar_t kGeneralSection[] = L"General";
constexpr wchar_t kTimeLimitKey[] = L"ScriptTimeLimit";
constexpr wchar_t kEscapedKeyStart = L'<';

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view Trimmed(std::wstring_view text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool InAnsiCodePage(const std::wstring& text) {
    if (text.empty()) return true;
    BOOL usedDefault = FALSE;
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr,
                                             &usedDefault);
    if (length <= 0 || usedDefault) return false;
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return ToWide(narrow, CP_ACP) == text;
}

// Whether the name reads back as a key exactly as it is.
bool HoldsAsKey(const std::wstring& name, bool unicodeFile) {
    if (name.empty() || IsBlank(name.front()) || IsBlank(name.back())) return false;
    if (name.front() == L'[' || name.front() == L';' || name.front() == kEscapedKeyStart) return false;
    for (wchar_t c : name)
        if (c == L'=' || c < L' ') return false;
    return unicodeFile || InAnsiCodePage(name);
}

std::wstring EscapedKey(const std::wstring& name) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring key(1, kEscapedKeyStart);
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool edge = (i == 0 || i + 1 == name.size()) && IsBlank(c);
        const bool plain = c >= L' ' && c < 0x7F && c != L'=' && c != L'%' && c != L'[' && c != L']' && c != L';' &&
                           c != kEscapedKeyStart && c != L'"' && !edge;
        if (plain) {
            key += c;
            continue;
        }
        key += L'%';
        for (int shift = 12; shift >= 0; shift -= 4) key += kHex[(c >> shift) & 0xF];
    }
    return key;
}

std::wstring Upper(std::wstring_view text) {
    std::wstring upper(text);
    if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

std::wstring MapKey(std::wstring_view section, std::wstring_view key) { return Upper(section) + L'\n' + Upper(key); }

const std::wstring* Find(const IniMap& entries, const wchar_t* section, const std::wstring& key) {
    const auto found = entries.find(MapKey(section, key));
    return found == entries.end() ? nullptr : &found->second;
}

// A new file starts with the UTF-16 byte-order mark: the profile functions then keep it in UTF-16, so
// script names outside the ANSI code page stay plain keys. A file the user made keeps its own encoding.
void CreateUnicodeFile(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        if (::GetLastError() == ERROR_FILE_EXISTS) return;
        ThrowLastError(L"CreateFileW");
    }
    static const unsigned char kBom[] = {0xFF, 0xFE};
    DWORD written = 0;
    CheckBool(::WriteFile(file.get(), kBom, sizeof(kBom), &written, nullptr), L"WriteFile");
}

// The whole file, or nothing when it is missing; raises when it is there but cannot be read (a folder of
// that name, a file another program holds without sharing).
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        ThrowWinError(error, L"CreateFileW");
    }
    LARGE_INTEGER size{};
    CheckBool(::GetFileSizeEx(file.get(), &size), L"GetFileSizeEx");
    // A settings file is a few lines; one of many megabytes is not ours to parse.
    constexpr LONGLONG kMaxSize = 16 << 20;
    if (size.QuadPart > kMaxSize) ThrowWinError(ERROR_FILE_TOO_LARGE, L"GetFileSizeEx");
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty()) CheckBool(::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr), L"ReadFile");
    bytes.resize(read);
    return bytes;
}

void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowLastError(L"CreateFileW");
    DWORD written = 0;
    CheckBool(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr), L"WriteFile");
}

}  // namespace

bool ParseScriptSwitch(const std::wstring& value) { return Trimmed(value) != L"0"; }

unsigned ParseScriptTimeLimit(const std::wstring& value) {
    const std::wstring_view digits = Trimmed(value);
    if (digits.empty() || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return kDefaultScriptTimeLimit;
    unsigned seconds = 0;
    for (wchar_t c : digits) {
        seconds = seconds * 10 + static_cast<unsigned>(c - L'0');
        if (seconds > kMaxScriptTimeLimit) return kMaxScriptTimeLimit;
    }
    return seconds;
}

std::wstring ScriptSwitchKey(const std::wstring& fileName, bool unicodeFile) {
    return HoldsAsKey(fileName, unicodeFile) ? fileName : EscapedKey(fileName);
}

std::wstring DecodeIniFile(const std::string& bytes, bool* unicode) {
    const auto starts = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    if (unicode) *unicode = true;
    if (starts("\xFF\xFE")) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        return text;
    }
    if (starts("\xEF\xBB\xBF")) return ToWide(std::string_view(bytes).substr(3), CP_UTF8);
    if (unicode) *unicode = false;
    return ToWide(bytes, CP_ACP);
}

HostSettings HostSettings::ForProgram(const std::wstring& programPath) {
    return HostSettings(ProgramSibling(programPath, L".ini"));
}

HostSettings::Contents HostSettings::Load() const {
    Contents contents;
    if (std::optional<std::string> bytes = ReadWholeFile(path_)) {
        contents.exists = true;
        contents.bytes = std::move(*bytes);
        // As the profile functions read it: the first entry of a name counts.
        for (IniEntry& entry : ParseIni(DecodeIniFile(contents.bytes, &contents.unicode)))
            contents.entries.emplace(MapKey(entry.section, entry.key), std::move(entry.value));
    }
    return contents;
}

bool HostSettings::ScriptSwitchedOn(const std::wstring& fileName) const {
    if (ScriptStoppedThisRun(fileName)) return false;
    Contents contents;
    try {
        contents = Load();
    } catch (const std::exception&) {
        return true;  // a file that cannot be read switches nothing off
    }
    const std::wstring* value = Find(contents.entries, kScriptsSection, ScriptSwitchKey(fileName, contents.unicode));
    return !value || ParseScriptSwitch(*value);
}

void HostSettings::SetScriptSwitch(const std::wstring& fileName, bool on) const {
    try {
        WriteScriptSwitch(fileName, on);
    } catch (const WinError& e) {
        // Named for the user: the box or log line says which switch and which file.
        throw WinError(e.code(), L"The switch of " + fileName + L" could not be stored in " + path_, e.message());
    }
    if (on) ForgetStoppedScript(fileName);
}

void HostSettings::WriteScriptSwitch(const std::wstring& fileName, bool on) const {
    // A file the user marked read-only is not written, also where the system would let this process
    // write it anyway (an administrator's, or Wine's for root).
    const DWORD attributes = ::GetFileAttributesW(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ThrowWinError(ERROR_ACCESS_DENIED, L"WritePrivateProfileStringW");
    Contents before = Load();
    if (!before.exists) {
        CreateUnicodeFile(path_);
        before = Load();
    }
    const std::wstring key = ScriptSwitchKey(fileName, before.unicode);
    const wchar_t* value = on ? L"1" : L"0";
    CheckBool(::WritePrivateProfileStringW(kScriptsSection, key.c_str(), value, path_.c_str()),
              L"WritePrivateProfileStringW");
    // Read back from the disk (the profile functions answer from a cache of their own): the switch must be
    // there, and every other entry must mean what it meant.
    const Contents after = Load();
    const std::wstring ours = MapKey(kScriptsSection, key);
    const std::wstring* written = Find(after.entries, kScriptsSection, key);
    bool holds = after.unicode == before.unicode && written && *written == value &&
                 after.entries.size() == before.entries.size() + (before.entries.count(ours) ? 0 : 1);
    for (const auto& [name, was] : before.entries) {
        if (!holds) break;
        if (name == ours) continue;
        const auto now = after.entries.find(name);
        holds = now != after.entries.end() && now->second == was;
    }
    if (holds) return;
    WriteWholeFile(path_, before.bytes);
    throw WinError(ERROR_INVALID_DATA, L"WritePrivateProfileStringW",
                   L"it did not read back as written; the file was left as it was");
}

unsigned HostSettings::ScriptTimeLimit() const {
    try {
        const Contents contents = Load();
        const std::wstring* value = Find(contents.entries, kGeneralSection, kTimeLimitKey);
        return ParseScriptTimeLimit(value ? *value : std::wstring());
    } catch (const std::exception&) {
        return kDefaultScriptTimeLimit;
    }
}

}  // namespace base
