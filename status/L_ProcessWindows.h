// Top-level windows that belong to one process.
#pragma once
#include <windows.h>
#include <vector>

namespace vesp {

using THandleArray = std::vector<HWND>;

// Every top-level window of the desktop whose owning process is processId, in the system's
// enumeration order (visible or not). Raises base::WinError when the enumeration fails.
THandleArray ProcessWindows(DWORD processId);

}  // namespace vesp
