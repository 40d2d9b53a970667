// An owned image list for list views, tab controls, tool bars and menus.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "base/Handles.h"

namespace base {

struct ImageListTraits {
    using type = HIMAGELIST;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::ImageList_Destroy(h); }
};

class ImageList {
public:
    // Raises WinError when the list cannot be made. flags as ImageList_Create (ILC_COLOR32 | ILC_MASK).
    ImageList(int width, int height, UINT flags = ILC_COLOR32 | ILC_MASK, int initial = 4, int grow = 4);

    HIMAGELIST get() const noexcept { return list_.get(); }
    HIMAGELIST release() noexcept { return list_.release(); }
    int Count() const noexcept { return ::ImageList_GetImageCount(list_.get()); }
    // Adds a copy of the icon (the caller keeps its own); returns its index. Raises WinError when refused.
    int AddIcon(HICON icon);
    // A new icon of the picture at index, owned by the caller.
    UniqueHicon Icon(int index, UINT flags = ILD_NORMAL) const;

private:
    Unique<ImageListTraits> list_;
};

}  // namespace base
