// The file dialog of Open...: several existing files of any type, no read-only box, resizable; it
// stays open while the files chosen are refused.
#pragma once
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvel {

// Asked when OK is pressed, with the dialog (to own a box) and the files chosen; false keeps it open.
using TDialogCanClose = std::function<bool(HWND dialog, const std::vector<std::wstring>& files)>;

// The files chosen, in the dialog's order; nothing when it was cancelled. An error that escapes
// canClose is shown in a box with errorCaption and lets the dialog close. Raises WinError when the
// dialog fails.
std::optional<std::vector<std::wstring>> ChooseScriptFiles(HWND owner, const TDialogCanClose& canClose,
                                                           const std::wstring& errorCaption);

// The files of a multiple-selection buffer: one full path, or the folder followed by names.
std::vector<std::wstring> SelectedFiles(const wchar_t* buffer);

}  // namespace corvel
