/*
 * Wraps the common controls' image list calls so that a failed create, add or extract raises an
 * error instead of returning null or -1.
 */
#include "base/ImageList.h"

#include "base/WinError.h"

namespace base {

ImageList::ImageList(int width, int height, UINT flags, int initial, int grow)
    : list_(::ImageList_Create(width, height, flags, initial, grow)) {
    if (!list_) ThrowLastError(L"ImageList_Create");
}

int ImageList::AddIcon(HICON icon) {
    // Index -1 appends; an existing index would replace that picture.
    const int index = ::ImageList_ReplaceIcon(list_.get(), -1, icon);
    if (index < 0) ThrowLastError(L"ImageList_ReplaceIcon");
    return index;
}

UniqueHicon ImageList::Icon(int index, UINT flags) const {
    UniqueHicon icon(::ImageList_GetIcon(list_.get(), index, flags));
    if (!icon) ThrowLastError(L"ImageList_GetIcon");
    return icon;
}

}  // namespace base
