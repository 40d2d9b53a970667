// The settings file of a script host, "<Program>.ini" beside the program, read and written with the
// profile functions so that a user may edit it by hand. [Scripts] holds one key per script file name
// ("0" switched off, "1" or no key on); [General] ScriptTimeLimit the seconds a script call may run
// before the guard steps in. Every read goes to the file, so a value edited meanwhile counts at the
// next load.
#pragma once
#include <string>

namespace base {

inline constexpr unsigned kDefaultScriptTimeLimit = 10;  // seconds
// More than a day is taken as a day: the guard's arithmetic stays far from overflow.
inline constexpr unsigned kMaxScriptTimeLimit = 24 * 60 * 60;

// A value of [Scripts]: only "0" (blanks around it ignored) switches a script off.
bool ParseScriptSwitch(const std::wstring& value);
// [General] ScriptTimeLimit: whole seconds, 0 turns the guard off; anything else (empty, signs,
// letters) is the default.
unsigned ParseScriptTimeLimit(const std::wstring& value);

class HostSettings {
public:
    explicit HostSettings(std::wstring iniPath) : path_(std::move(iniPath)) {}
    // The settings of the program file at programPath: the same folder and name, ending ".ini".
    static HostSettings ForProgram(const std::wstring& programPath);

    const std::wstring& Path() const noexcept { return path_; }

    // fileName: the script's file name without folder; keys are matched without regard to case.
    bool ScriptSwitchedOn(const std::wstring& fileName) const;
    // Writes "1" or "0"; creates the file when it is missing. Raises base::WinError when it cannot be written.
    void SetScriptSwitch(const std::wstring& fileName, bool on) const;
    unsigned ScriptTimeLimit() const;

private:
    std::wstring Read(const wchar_t* section, const std::wstring& key) const;

    std::wstring path_;
};

}  // namespace base
