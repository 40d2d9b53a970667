// Global memory for the clipboard and OLE data transfer, and memory the system hands out from the
// COM task allocator.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <string_view>

#include "base/Handles.h"

namespace base {

// Movable global memory of that many bytes, zeroed. Raises WinError when there is not enough.
UniqueGlobal GlobalAllocate(std::size_t bytes);
// The text with its terminating NUL in new global memory: CF_UNICODETEXT, or an HGLOBAL medium.
UniqueGlobal GlobalText(std::wstring_view text);

// GlobalLock ... GlobalUnlock for one scope. Raises WinError when the memory cannot be locked.
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL memory);
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    ~GlobalLockGuard() { ::GlobalUnlock(memory_); }
    void* data() const noexcept { return data_; }
    template <typename T>
    T* as() const noexcept {
        return static_cast<T*>(data_);
    }
    std::size_t size() const noexcept { return ::GlobalSize(memory_); }

private:
    HGLOBAL memory_;
    void* data_;
};

// Memory from the COM task allocator (names, ID lists, strings the shell and OLE return), freed with
// CoTaskMemFree: CoTaskMem<wchar_t> name; StringFromCLSID(clsid, name.put());
template <typename T>
struct CoTaskMemTraits {
    using type = T*;
    static type invalid() noexcept { return nullptr; }
    static void close(type p) noexcept { ::CoTaskMemFree(p); }
};
template <typename T>
using CoTaskMem = Unique<CoTaskMemTraits<T>>;

}  // namespace base
