// Dragging text out of the program's lists with OLE drag and drop: plain text, copying only.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <oleidl.h>

#include <string>

#include "base/Com.h"

namespace orbinet {

// A data object offering the text as CF_UNICODETEXT (and CF_TEXT in the ANSI code page).
base::ComPtr<IDataObject> CreateTextDataObject(const std::wstring& text);
// A drop source that allows copying only and drops on the release of the button that started the drag.
base::ComPtr<IDropSource> CreateDropSource(DWORD startButton);

// Runs the drag (the thread must be OLE-initialised); the effect the target chose, DROPEFFECT_NONE when cancelled.
DWORD DragText(const std::wstring& text, DWORD startButton = MK_LBUTTON);

}  // namespace orbinet
