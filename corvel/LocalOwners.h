// Owners this program needs beyond those of base/: image lists and accelerator tables.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <type_traits>

namespace corvel {

struct ImageListDeleter {
    void operator()(HIMAGELIST list) const noexcept { ::ImageList_Destroy(list); }
};
using UniqueImageList = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, ImageListDeleter>;

struct AcceleratorDeleter {
    void operator()(HACCEL table) const noexcept { ::DestroyAcceleratorTable(table); }
};
using UniqueAccel = std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorDeleter>;

}  // namespace corvel
