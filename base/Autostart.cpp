#include "base/Autostart.h"

#include "base/ControlSwitch.h"
#include "base/Handles.h"
#include "base/Module.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Window.h"

namespace base {

namespace {

// The value's text, or nothing when there is none (or it is not text).
std::optional<std::wstring> ReadValue(HKEY key, const std::wstring& name) {
    DWORD type = 0, bytes = 0;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<std::wstring> ReadRunValue(const std::wstring& name) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return std::nullopt;
    const UniqueHkey key(raw);
    return ReadValue(key.get(), name);
}

bool NamesProgram(std::wstring_view command, const std::wstring& programPath) {
    while (!command.empty() && command.front() == L' ') command.remove_prefix(1);
    while (!command.empty() && command.back() == L' ') command.remove_suffix(1);
    if (command.size() >= 2 && command.front() == L'"' && command.back() == L'"')
        command = command.substr(1, command.size() - 2);
    return EqualsNoCase(command, programPath);
}

void Check(LSTATUS status, const wchar_t* context) {
    if (status != ERROR_SUCCESS) ThrowWinError(static_cast<DWORD>(status), context);
}

}  // namespace

std::wstring AutostartCommand(const std::wstring& programPath) { return L"\"" + programPath + L"\""; }

bool StartsWithWindows(const std::wstring& valueName, const std::wstring& programPath) {
    const std::optional<std::wstring> command = ReadRunValue(valueName);
    return command && NamesProgram(*command, programPath);
}

void SetStartWithWindows(const std::wstring& valueName, const std::wstring& programPath, bool on) {
    HKEY raw = nullptr;
    Check(::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &raw,
                            nullptr),
          L"RegCreateKeyExW");
    const UniqueHkey key(raw);
    if (on) {
        const std::wstring command = AutostartCommand(programPath);
        Check(::RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              L"RegSetValueExW");
        if (ReadValue(key.get(), valueName) != command)
            throw WinError(ERROR_WRITE_FAULT, L"Run value " + valueName,
                           L"The value read back is not the program's path.");
        return;
    }
    const std::optional<std::wstring> command = ReadValue(key.get(), valueName);
    if (!command || !NamesProgram(*command, programPath)) return;
    const LSTATUS status = ::RegDeleteValueW(key.get(), valueName.c_str());
    if (status != ERROR_FILE_NOT_FOUND) Check(status, L"RegDeleteValueW");
}

AutostartSwitch ParseAutostartSwitch(const std::vector<std::wstring>& arguments) {
    if (arguments.empty() || !EqualsNoCase(arguments.front(), L"/autostart")) return AutostartSwitch::None;
    if (arguments.size() != 2) return AutostartSwitch::Invalid;
    if (EqualsNoCase(arguments[1], L"on")) return AutostartSwitch::On;
    if (EqualsNoCase(arguments[1], L"off")) return AutostartSwitch::Off;
    return AutostartSwitch::Invalid;
}

std::optional<int> RunAutostartSwitch(const std::wstring& valueName, const wchar_t* caption) {
    const AutostartSwitch which = ParseAutostartSwitch(CommandLineArguments());
    if (which == AutostartSwitch::None) return std::nullopt;
    if (which == AutostartSwitch::Invalid) {
        ::MessageBoxW(nullptr, L"Use \"/autostart on\" or \"/autostart off\".", caption, MB_OK | MB_ICONWARNING);
        return kExitUnknownSwitch;
    }
    try {
        SetStartWithWindows(valueName, ModulePath(), which == AutostartSwitch::On);
        return 0;
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, caption, e);
        return 1;
    }
}

}  // namespace base
