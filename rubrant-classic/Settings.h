// The settings store over the program's INI file (8-bit private-profile functions, ANSI code page).
#pragma once
#include <string>
#include <vector>

namespace rubrant_classic {

inline constexpr int kLocationIniFile = 1;

class Settings {
public:
    // The program's own file: its folder, its name without extension, ".ini".
    Settings();
    // Another file (tests, tools).
    explicit Settings(std::wstring filename);

    int Location = kLocationIniFile;  // where values live; only the settings file is known
    std::wstring DefaultSection;      // used when a call gives an empty section

    const std::wstring& Filename() const noexcept { return filename_; }

    // The stored text of key, or defaultValue when the key is missing or cannot be read.
    // An empty key gives defaultValue: use ValueLines for the section's lines.
    std::wstring Value(const std::wstring& key, const std::wstring& section = L"",
                       const std::wstring& defaultValue = L"") const;
    // Value with an empty key: the section's raw lines in file order; empty when missing or empty.
    std::vector<std::wstring> ValueLines(const std::wstring& section = L"") const;
    // Writes key = value. Raises ApiError with the source "<program name>.Settings::Value_Let".
    void SetValue(const std::wstring& key, const std::wstring& section, const std::wstring& value) const;

private:
    std::wstring filename_;
};

// The program's folder, without a trailing "\" unless it is a root.
std::wstring ProgramFolder();

}  // namespace rubrant_classic
