// Where a module lives on disk.
#pragma once
#include <windows.h>
#include <string>

namespace base {

// The full path of a loaded module (the program itself by default), with no length limit.
std::wstring ModulePath(HMODULE module = nullptr);

}  // namespace base
