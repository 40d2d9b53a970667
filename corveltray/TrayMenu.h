// Corveltray's icon menu: Pause or Resume first and Exit last, the bold default that a double click
// on the icon stands for; the log, the Scripts folder and the start with Windows between them.
#pragma once
#include <windows.h>

#include "base/Menu.h"

namespace corveltray {

// The commands the menu returns.
inline constexpr UINT kCmdExit = 1;
inline constexpr UINT kCmdPauseResume = 2;
inline constexpr UINT kCmdOpenLog = 3;
inline constexpr UINT kCmdOpenScripts = 4;
inline constexpr UINT kCmdStartWithWindows = 5;

// Built anew at each showing: its first item tells the engine's state, the check the Run value's.
// The items between the first and the last carry HBMMENU_CALLBACK: the owner answers WM_MEASUREITEM
// with base::MeasureBlankPicture and draws nothing.
base::PopupMenu BuildTrayMenu(bool active, bool startsWithWindows);

}  // namespace corveltray
