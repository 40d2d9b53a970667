#include "corvel/AddScriptFiles.h"

#include <windows.h>

#include "base/WinError.h"
#include "base/Paths.h"

namespace corvel {
namespace {

std::wstring Lower(std::wstring text) {
    if (!text.empty()) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The folder part with its trailing delimiter, and the name part.
std::pair<std::wstring, std::wstring> SplitPath(const std::wstring& path) {
    return {base::FolderPart(path), base::FileNamePart(path)};
}

}  // namespace

bool AnyScriptFile(const std::vector<std::wstring>& files, const LanguageOf& languageOf) {
    for (const auto& file : files)
        if (!languageOf(file).empty()) return true;
    return false;
}

TAddFilesResult AddScriptFiles(const std::vector<std::wstring>& files, const std::wstring& scriptsFolder,
                               const LanguageOf& languageOf) {
    TAddFilesResult result;
    // A missing folder would make every copy fail; the user asked for the files to be added.
    ::CreateDirectoryW(scriptsFolder.c_str(), nullptr);
    const std::wstring target = Lower(scriptsFolder);
    for (const auto& file : files) {
        if (languageOf(file).empty()) {
            result.Failures.push_back(L"- " + file);
            continue;
        }
        const auto [folder, name] = SplitPath(file);
        if (Lower(folder) == target) continue;
        const std::wstring destination = scriptsFolder + name;
        if (::CopyFileW(file.c_str(), destination.c_str(), TRUE)) {
            ++result.Added;
        } else {
            const DWORD error = ::GetLastError();
            result.Failures.push_back(L"- " + file + L" (" + base::SystemMessage(error) + L")");
        }
    }
    return result;
}

TAddFilesSummary AddFilesSummary(const TAddFilesResult& result) {
    const std::wstring added = std::to_wstring(result.Added) + L" files added.";
    if (result.Failures.empty()) return {added, false};
    std::wstring lines;
    for (const auto& line : result.Failures) lines += line + L"\r\n";
    return {added + L"\r\n\r\nCould not load the following files:\r\n" + lines + L"\r\nUnable to determine the script language.",
            true};
}

}  // namespace corvel
