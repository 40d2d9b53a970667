#include "Settings.h"

#include <windows.h>

#include <vector>

#include "base/Module.h"
#include "base/Text.h"
#include "base/modError.h"

namespace rubrant_classic {

namespace {

constexpr DWORD kBufferStep = 1024;

std::wstring DefaultFilename() {
    std::wstring folder = ProgramFolder();
    if (!folder.ends_with(L'\\')) folder += L'\\';
    return folder + ProgramName() + L".ini";
}

std::string Ansi(const std::wstring& text) { return base::ToNarrow(text, CP_ACP); }

}  // namespace

std::wstring ProgramName() {
    const std::wstring path = base::ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
    return name;
}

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
        std::vector<char> buffer;
        DWORD size = 0, length = 0;
        do {
            size += kBufferStep;
            buffer.assign(size, '\0');
            length = GetPrivateProfileStringA(app.c_str(), name.c_str(), fallback.c_str(), buffer.data(), size,
                                              file.c_str());
        } while (length == size - 1 || length == size - 2);
        return base::ToWide(buffer.data(), CP_ACP);
    } catch (const std::exception&) {
        return defaultValue;
    }
}

std::vector<std::wstring> Settings::ValueLines(const std::wstring& section) const {
    std::vector<std::wstring> lines;
    try {
        const std::string file = Ansi(filename_), app = Ansi(section.empty() ? DefaultSection : section);
        std::vector<char> buffer;
        DWORD size = 0, length = 0;
        do {
            size += kBufferStep;
            buffer.assign(size, '\0');
            length = GetPrivateProfileSectionA(app.c_str(), buffer.data(), size, file.c_str());
        } while (length == size - 1 || length == size - 2);
        // Lines end in a NUL each; the first empty one ends the section.
        for (size_t start = 0; start < buffer.size() && buffer[start] != '\0';) {
            const std::string line(buffer.data() + start);
            lines.push_back(base::ToWide(line, CP_ACP));
            start += line.size() + 1;
        }
    } catch (const std::exception&) {
        lines.clear();
    }
    return lines;
}

void Settings::SetValue(const std::wstring& key, const std::wstring& section, const std::wstring& value) const {
    const std::wstring source = ProgramName() + L".Settings::Value_Let";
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
