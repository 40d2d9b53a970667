// Copying script files chosen in the open dialog into the scripts folder, and the summary shown
// afterwards.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace corvel {

// The scripting language registered for a file, or empty.
using LanguageOf = std::function<std::wstring(const std::wstring& fileName)>;

// The dialog may close only when at least one chosen file has a scripting language.
bool AnyScriptFile(const std::vector<std::wstring>& files, const LanguageOf& languageOf);

struct TAddFilesResult {
    int Added = 0;
    std::vector<std::wstring> Failures;  // "- file (message)" or "- file"
};

// For each file in order: a script outside the scripts folder is copied there under its own name,
// never over an existing file; a script already in the folder is left alone; a file with no
// language is listed. scriptsFolder ends with a path delimiter; it is created when missing.
TAddFilesResult AddScriptFiles(const std::vector<std::wstring>& files, const std::wstring& scriptsFolder,
                               const LanguageOf& languageOf);

struct TAddFilesSummary {
    std::wstring Text;
    bool Warning = false;  // failures listed: a warning box, else an information box
};
TAddFilesSummary AddFilesSummary(const TAddFilesResult& result);

// The caption of both summary boxes.
inline constexpr wchar_t kAddFilesCaption[] = L"Open script(s)";
inline constexpr wchar_t kNoScriptFilesSelected[] = L"No script files have been selected.";

}  // namespace corvel
