// Paths: the parts of a path as every program takes them apart, and the folders the system names
// for the user. Both separators count, as the system's file functions take either.
#pragma once
#include <windows.h>
#include <string>

namespace base {

// A folder with a backslash at its end, to put a file name after; an empty one stays empty (it
// stands for the current folder) and one ending in either separator stays as it is.
std::wstring WithTrailingBackslash(std::wstring folder);
// The part after the last separator: the whole path when it has none.
std::wstring FileNamePart(const std::wstring& path);
// The part up to and with the last separator: empty when the path has none.
std::wstring FolderPart(const std::wstring& path);
// The program's own name, as its boxes and files are named: its file name without the extension.
std::wstring ProgramName();

// The user's temporary folder (GetTempPathW, any length), always ending in a backslash.
// Raises WinError when the system cannot tell it.
std::wstring TempFolder();

}  // namespace base
