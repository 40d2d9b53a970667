// Where a module lives on disk.
#pragma once
#include <windows.h>
#include <string>

namespace base {

// The full path of a loaded module (the program itself by default), with no length limit.
std::wstring ModulePath(HMODULE module = nullptr);

// A file beside a program, named after it: programPath with its extension replaced by extension
// (".ini", ".log"); a name without extension gets it appended.
std::wstring ProgramSibling(const std::wstring& programPath, const wchar_t* extension);

}  // namespace base
