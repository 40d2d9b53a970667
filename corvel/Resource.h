// Resource and command ids of Corvel.exe. The command ids are also what a test sends as
// WM_COMMAND to the main window to run an action.
#pragma once

#define IDI_MAINICON 1
#define IDB_IMLMAIN16 101
#define IDB_IMLMAIN32 102

#define IDM_PAUSERESUME 201
#define IDM_FILE_REFRESH 202
#define IDM_FILE_OPEN 203
#define IDM_FILE_EXIT 204
#define IDM_EDIT_UNDO 205
#define IDM_EDIT_CUT 206
#define IDM_EDIT_COPY 207
#define IDM_EDIT_PASTE 208
#define IDM_EDIT_DELETE 209
#define IDM_EDIT_SELECTALL 210
#define IDM_HIDESHOW 211
#define IDM_WINDOW_TOPMOST 212
#define IDM_HELP_ABOUT 213
#define IDM_FILE_OPENLOG 214
#define IDM_FILE_OPENSCRIPTS 215
#define IDM_FILE_EDIT 216
#define IDM_AUTOSTART 217

#define IDC_TOOLBAR 301
#define IDC_SCRIPTS 302
#define IDC_PAGES 303
#define IDC_INFORMATION 304
#define IDC_CONSOLE 305
#define IDC_CODE 306
#define IDC_STATUS_GROUP 307
#define IDC_STATUS 308
#define IDC_LOG 309
