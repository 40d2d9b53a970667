// Resource and command ids of Rubrant.exe. The menu command ids are also what a test sends as
// WM_COMMAND to the main form to choose a tray menu item.
#pragma once

#define IDI_MAINICON 1

#define IDM_TRAY_ABOUT 101
#define IDM_TRAY_SETTINGS 102
#define IDM_TRAY_HIDE 103
#define IDM_TRAY_EXIT 104
#define IDM_TRAY_AUTOSTART 105
