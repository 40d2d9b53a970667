// Folders the system names for the user.
#pragma once
#include <windows.h>
#include <string>

namespace base {

// The user's temporary folder (GetTempPathW, any length), always ending in a backslash.
// Raises WinError when the system cannot tell it.
std::wstring TempFolder();

}  // namespace base
