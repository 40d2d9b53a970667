// Starting a program with Windows: a value named after the program under the user's Run key
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run) holding the quoted full path of its file.
// The menus' "Start with Windows" item and the "/autostart on|off" switch for scripts both use it.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace base {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// What the value holds for that program file: its full path in double quotes.
std::wstring AutostartCommand(const std::wstring& programPath);

// Whether the user's value of that name starts this program file (quoted or not, in any case). A
// value naming another copy of the program is not this one's.
bool StartsWithWindows(const std::wstring& valueName, const std::wstring& programPath);

// On writes the value and reads it back; off removes it when it names this program file, and leaves
// a value of another copy alone. Raises WinError when the key or the value cannot be written.
void SetStartWithWindows(const std::wstring& valueName, const std::wstring& programPath, bool on);

// The command line "/autostart on" or "/autostart off" (switch and value in any case).
enum class AutostartSwitch { None, On, Off, Invalid };
AutostartSwitch ParseAutostartSwitch(const std::vector<std::wstring>& arguments);

// For a program's start, before the switches for a running copy (base/ControlSwitch): with
// "/autostart on|off" on the command line, sets this program file's value and gives the exit code (0
// done; 1 after a box with the registry's refusal; kExitUnknownSwitch after a box for another word
// than on or off); nothing for any other command line.
std::optional<int> RunAutostartSwitch(const std::wstring& valueName, const wchar_t* caption);

}  // namespace base
