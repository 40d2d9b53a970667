#include "Settings.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/Module.h"
#include "base/Text.h"
#include "base/modError.h"
#include "base/Paths.h"

namespace rubrant_classic {

namespace {

constexpr DWORD kFirstBuffer = 1024;

std::wstring DefaultFilename() {
    return base::WithTrailingBackslash(ProgramFolder()) + base::ProgramName() + L".ini";
}

std::string Ansi(const std::wstring& text) { return base::ToNarrow(text, CP_ACP); }

// The private-profile functions tell only that an answer was cut (its length is the buffer's less 1 or 2), not
// how long it is. An answer is no longer than the file that holds it, so after the first try the buffer takes the
// file's size, and doubles only for a file that grew meanwhile: a value is read at most a few times, never once
// per kilobyte of it.
template <typename Read>
std::vector<char> ReadWhole(const std::wstring& filename, Read read) {
    std::vector<char> buffer(kFirstBuffer, '\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = read(buffer.data(), size);
        if (length + 2 < size) return buffer;
        std::uint64_t next = std::uint64_t{size} * 2;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW(filename.c_str(), GetFileExInfoStandard, &data)) {
            const std::uint64_t fileSize = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
            next = std::max(next, fileSize + 3);
        }
        if (next > 0x7FFFFFFF) throw std::length_error("settings value too long");
        buffer.assign(static_cast<size_t>(next), '\0');
    }
}

}  // namespace

std::wstring ProgramFolder() {
    const std::wstring path = base::ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    // "C:\" keeps its backslash; any other folder is given without one.
    return path.substr(0, slash == 2 && path[1] == L':' ? 3 : slash);
}

Settings::Settings() : filename_(DefaultFilename()) {}

Settings::Settings(std::wstring filename) : filename_(std::move(filename)) {}

std::wstring Settings::Value(const std::wstring& key, const std::wstring& section,
                             const std::wstring& defaultValue) const {
    if (key.empty()) return defaultValue;
    try {
        const std::string file = Ansi(filename_), app = Ansi(section.empty() ? DefaultSection : section),
                          name = Ansi(key), fallback = Ansi(defaultValue);
        const std::vector<char> buffer = ReadWhole(filename_, [&](char* data, DWORD size) {
            return GetPrivateProfileStringA(app.c_str(), name.c_str(), fallback.c_str(), data, size, file.c_str());
        });
        return base::ToWide(buffer.data(), CP_ACP);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

std::vector<std::wstring> Settings::ValueLines(const std::wstring& section) const {
    std::vector<std::wstring> lines;
    try {
        const std::string file = Ansi(filename_), app = Ansi(section.empty() ? DefaultSection : section);
        const std::vector<char> buffer = ReadWhole(filename_, [&](char* data, DWORD size) {
            return GetPrivateProfileSectionA(app.c_str(), data, size, file.c_str());
        });
        // Lines end in a NUL each; the first empty one ends the section.
        for (size_t start = 0; start < buffer.size() && buffer[start] != '\0';) {
            const std::string_view line(buffer.data() + start);
            lines.push_back(base::ToWide(line, CP_ACP));
            start += line.size() + 1;
        }
    } catch (const std::exception&) {
        lines.clear();
    }
    return lines;
}

void Settings::SetValue(const std::wstring& key, const std::wstring& section, const std::wstring& value) const {
    const std::wstring source = base::ProgramName() + L".Settings::Value_Let";
    std::string file, app, name, text;
    try {
        file = Ansi(filename_), app = Ansi(section.empty() ? DefaultSection : section), name = Ansi(key),
        text = Ansi(value);
    } catch (const base::WinError& e) {
        base::RaiseApiError(e.code(), source);
    }
    if (!WritePrivateProfileStringA(app.c_str(), name.c_str(), text.c_str(), file.c_str())) base::RaiseApiError(0, source);
}

}  // namespace rubrant_classic
