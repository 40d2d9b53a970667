#include "base/Memory.h"

#include <cstring>

#include "base/WinError.h"

namespace base {

UniqueGlobal GlobalAllocate(std::size_t bytes) {
    UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
    if (!memory) ThrowLastError(L"GlobalAlloc");
    return memory;
}

UniqueGlobal GlobalText(std::wstring_view text) {
    UniqueGlobal memory = GlobalAllocate((text.size() + 1) * sizeof(wchar_t));
    GlobalLockGuard lock(memory.get());
    std::memcpy(lock.data(), text.data(), text.size() * sizeof(wchar_t));  // the NUL is there already
    return memory;
}

GlobalLockGuard::GlobalLockGuard(HGLOBAL memory) : memory_(memory), data_(::GlobalLock(memory)) {
    if (!data_) ThrowLastError(L"GlobalLock");
}

}  // namespace base
