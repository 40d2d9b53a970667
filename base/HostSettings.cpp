#include "HostSettings.h"

#include <windows.h>

#include "Handles.h"
#include "Module.h"
#include "WinError.h"

namespace base {

namespace {

constexpr wchar_t kScriptsSection[] = L"Scripts";
constexpr wchar_t kGeneralSection[] = L"General";
constexpr wchar_t kTimeLimitKey[] = L"ScriptTimeLimit";

std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// A new file starts with the UTF-16 byte-order mark: the profile functions then keep it in UTF-16, so
// script names outside the ANSI code page survive. A file the user made keeps its own encoding.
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

}  // namespace

bool ParseScriptSwitch(const std::wstring& value) { return Trimmed(value) != L"0"; }

unsigned ParseScriptTimeLimit(const std::wstring& value) {
    const std::wstring digits = Trimmed(value);
    if (digits.empty() || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return kDefaultScriptTimeLimit;
    unsigned seconds = 0;
    for (wchar_t c : digits) {
        seconds = seconds * 10 + static_cast<unsigned>(c - L'0');
        if (seconds > kMaxScriptTimeLimit) return kMaxScriptTimeLimit;
    }
    return seconds;
}

HostSettings HostSettings::ForProgram(const std::wstring& programPath) {
    return HostSettings(ProgramSibling(programPath, L".ini"));
}

std::wstring HostSettings::Read(const wchar_t* section, const std::wstring& key) const {
    // The values are short; a longer one is cut, which no valid value is.
    wchar_t buffer[64] = {};
    ::GetPrivateProfileStringW(section, key.c_str(), L"", buffer, static_cast<DWORD>(std::size(buffer)), path_.c_str());
    return buffer;
}

bool HostSettings::ScriptSwitchedOn(const std::wstring& fileName) const {
    return ParseScriptSwitch(Read(kScriptsSection, fileName));
}

void HostSettings::SetScriptSwitch(const std::wstring& fileName, bool on) const {
    CreateUnicodeFile(path_);
    CheckBool(::WritePrivateProfileStringW(kScriptsSection, fileName.c_str(), on ? L"1" : L"0", path_.c_str()),
              L"WritePrivateProfileStringW");
}

unsigned HostSettings::ScriptTimeLimit() const { return ParseScriptTimeLimit(Read(kGeneralSection, kTimeLimitKey)); }

}  // namespace base
