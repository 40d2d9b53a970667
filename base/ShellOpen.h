// Opening a file or folder as the shell does on a double click (the log in the user's editor, the
// scripts folder in the file manager), and a file in the user's editor.
#pragma once
#include <functional>
#include <string>

namespace base {

// Opens path with the shell's "open" verb; an empty path is nothing to open. A refusal of the shell
// (no program for the file type, a folder gone) is no error of the caller's: the user sees nothing open.
void ShellOpen(const std::wstring& path);

// Opens a file in the user's editor: the shell's "edit" verb of its type, or Notepad when the type has
// none. Raises WinError when neither starts.
void ShellEdit(const std::wstring& path);

// What a window calls to open a file or folder: ShellOpen, or a stand-in of a test.
using ShellOpener = std::function<void(const std::wstring& path)>;

}  // namespace base
