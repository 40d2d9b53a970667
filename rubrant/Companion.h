// Hands the host's current item to the companion program "Velarix.exe" beside the host's
// executable, which shows the item's context menu.
#pragma once
#include <string>

namespace rubrant {

inline constexpr wchar_t kCompanionName[] = L"Velarix.exe";

// The short-form folder of the host executable, with a trailing backslash, + "Velarix.exe".
std::wstring CompanionPath(const std::wstring& hostExeLongPath);

// Resolves the status's 8-bit file name to every file it may mean and launches the companion
// once for each, last candidate first, with the candidate's short path as the whole parameter.
// A failed launch does not stop the others; the first failure is raised at the end.
// No candidate raises base::WinError ERROR_FILE_NOT_FOUND.
void LaunchCompanion(const std::wstring& hostExeLongPath, const std::string& fileName);

}  // namespace rubrant
