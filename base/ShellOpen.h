// Opening a file or folder as the shell does on a double click (the log in the user's editor, the
// scripts folder in the file manager), and a file in the user's editor.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace base {

// Opens path with the shell's "open" verb; an empty path is nothing to open. A file the shell has no
// program for (a fresh system knows nothing of ".log") opens in the editor instead; when even that
// fails, or a folder cannot be shown, a box owned by owner names the path and the reason, so that a
// choice of the user's never ends in nothing. editor is the program for files the shell cannot open.
void ShellOpen(const std::wstring& path, HWND owner = nullptr, const std::wstring& editor = L"notepad.exe");

// Opens a file in the user's editor: the shell's "edit" verb of its type, or Notepad when the type has
// none. Raises WinError when neither starts.
void ShellEdit(const std::wstring& path);

// What a window calls to open a file or folder: ShellOpen, or a stand-in of a test.
using ShellOpener = std::function<void(const std::wstring& path)>;

}  // namespace base
