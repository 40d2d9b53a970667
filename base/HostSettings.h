// The settings file of a script host, "<Program>.ini" beside the program, written with the profile
// functions so that a user may edit it by hand and keep its encoding and comments. [Scripts] holds one
// key per script file name ("0" switched off, "1" or no key on); [General] ScriptTimeLimit the seconds
// a script call may run before the guard steps in. Every read goes to the file, so a value edited
// meanwhile counts at the next load.
//
// A file name that a key cannot hold as it is (one with "=", one beginning with "[" or ";", blanks at
// either end, a character the file's encoding lacks: outside the ANSI code page in a file without a
// byte-order mark) is stored as an escaped key: "<" and the name with each such character, and "%", "<",
// as "%" and four hexadecimal digits of its UTF-16 code ("a=b.js" -> "<a%003Db.js"). No file name holds
// "<", so an escaped key is never taken for a plain one.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "base/IniText.h"

namespace base {

inline constexpr unsigned kDefaultScriptTimeLimit = 10;  // seconds
// More than a day is taken as a day: the guard's arithmetic stays far from overflow.
inline constexpr unsigned kMaxScriptTimeLimit = 24 * 60 * 60;

// A value of [Scripts]: only "0" (blanks around it ignored) switches a script off.
bool ParseScriptSwitch(const std::wstring& value);
// [General] ScriptTimeLimit: whole seconds, 0 turns the guard off; anything else (empty, signs,
// letters) is the default.
unsigned ParseScriptTimeLimit(const std::wstring& value);

// The key a script's switch is stored under; unicodeFile: the file can hold any character.
std::wstring ScriptSwitchKey(const std::wstring& fileName, bool unicodeFile);

// The file's text: UTF-16 or UTF-8 after their byte-order marks, else the ANSI code page. unicode tells
// whether the file can hold any character.
std::wstring DecodeIniFile(const std::string& bytes, bool* unicode = nullptr);

using IniMap = std::unordered_map<std::wstring, std::wstring>;

class HostSettings {
public:
    explicit HostSettings(std::wstring iniPath) : path_(std::move(iniPath)) {}
    // The settings of the program file at programPath: the same folder and name, ending ".ini".
    static HostSettings ForProgram(const std::wstring& programPath);

    const std::wstring& Path() const noexcept { return path_; }

    // fileName: the script's file name without folder; keys are matched without regard to case. A
    // script the guard stopped earlier in this run (ScriptsStoppedThisRun) is off whatever the file says.
    bool ScriptSwitchedOn(const std::wstring& fileName) const;
    // Writes "1" or "0" and reads the file back; creates the file when it is missing. Raises
    // base::WinError when it cannot be written or does not read back as written with every other entry
    // as it was (the file's former bytes are then put back).
    void SetScriptSwitch(const std::wstring& fileName, bool on) const;
    unsigned ScriptTimeLimit() const;

private:
    struct Contents {
        IniMap entries;  // section and key upper-cased -> value
        bool unicode = true;  // a missing file is made in UTF-16
        bool exists = false;
        std::string bytes;
    };
    Contents Load() const;
    void WriteScriptSwitch(const std::wstring& fileName, bool on) const;

    std::wstring path_;
};

}  // namespace base
