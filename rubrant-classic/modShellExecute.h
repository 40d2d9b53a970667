// Opening a file with its associated program through the shell.
#pragma once
#include <windows.h>

#include <string>

namespace rubrant_classic {

// operation "" is the default verb, directory "" the current directory. Raises base::WinError when the
// shell cannot open the file (for example when no program is associated with it).
void ShellOpen(const std::wstring& path, int showMode = SW_SHOWNORMAL, const std::wstring& operation = L"",
               const std::wstring& directory = L"");

}  // namespace rubrant_classic
