// Move-only owners for Win32 handles. put() frees the old value before handing out its address.
#pragma once
#include <windows.h>
#include <utility>

namespace base {

// Holds one handle and closes it exactly once through Traits, which supplies the handle type, its
// empty value and its close call. Copying is deleted because two owners would close the same
// handle twice.
template <typename Traits>
class Unique {
public:
    using type = typename Traits::type;

    Unique() noexcept = default;
    explicit Unique(type value) noexcept : value_(value) {}
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        // The source is emptied before the old handle here is closed; the check keeps
        // self-assignment from closing anything.
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Unique() { reset(); }

    type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::invalid(); }
    // The caller must close the returned handle or pass it to something that takes ownership, such
    // as the clipboard for global memory.
    type release() noexcept { return std::exchange(value_, Traits::invalid()); }
    void reset(type value = Traits::invalid()) noexcept {
        // The new value is stored before the old one is closed, so code that runs during the
        // close, such as a window procedure under DestroyWindow, already sees it. Do not pass the
        // handle already held: it would be closed and still kept.
        type old = std::exchange(value_, value);
        if (old != Traits::invalid()) Traits::close(old);
    }
    // For calls that return a handle through a pointer, such as RegOpenKeyExW. The callee writes
    // straight into the owner, which closes the result later.
    type* put() noexcept {
        reset();
        return &value_;
    }

private:
    type value_ = Traits::invalid();
};

// Close is an expression using h, the parameter of the generated close function.
#define QUAND_HANDLE_TRAITS(Name, Type, Invalid, Close) \
    struct Name {                                       \
        using type = Type;                              \
        static type invalid() noexcept { return Invalid; } \
        static void close(type h) noexcept { Close; }   \
    }

QUAND_HANDLE_TRAITS(HandleTraits, HANDLE, nullptr, ::CloseHandle(h));
QUAND_HANDLE_TRAITS(FileHandleTraits, HANDLE, INVALID_HANDLE_VALUE, ::CloseHandle(h));
QUAND_HANDLE_TRAITS(FindHandleTraits, HANDLE, INVALID_HANDLE_VALUE, ::FindClose(h));
QUAND_HANDLE_TRAITS(HwndTraits, HWND, nullptr, ::DestroyWindow(h));
QUAND_HANDLE_TRAITS(HmenuTraits, HMENU, nullptr, ::DestroyMenu(h));
QUAND_HANDLE_TRAITS(HiconTraits, HICON, nullptr, ::DestroyIcon(h));
QUAND_HANDLE_TRAITS(HkeyTraits, HKEY, nullptr, ::RegCloseKey(h));
QUAND_HANDLE_TRAITS(HmoduleTraits, HMODULE, nullptr, ::FreeLibrary(h));
QUAND_HANDLE_TRAITS(GdiTraits, HGDIOBJ, nullptr, ::DeleteObject(h));
QUAND_HANDLE_TRAITS(LocalMemTraits, HLOCAL, nullptr, ::LocalFree(h));
QUAND_HANDLE_TRAITS(GlobalMemTraits, HGLOBAL, nullptr, ::GlobalFree(h));
QUAND_HANDLE_TRAITS(DcTraits, HDC, nullptr, ::DeleteDC(h));
QUAND_HANDLE_TRAITS(AccelTraits, HACCEL, nullptr, ::DestroyAcceleratorTable(h));
QUAND_HANDLE_TRAITS(ChangeNotificationTraits, HANDLE, INVALID_HANDLE_VALUE, ::FindCloseChangeNotification(h));
#undef QUAND_HANDLE_TRAITS

using UniqueHandle = Unique<HandleTraits>;       // process, thread, event, mutex ...
using UniqueFile = Unique<FileHandleTraits>;     // CreateFileW, CreateNamedPipeW
using UniqueFind = Unique<FindHandleTraits>;     // FindFirstFileW
using UniqueChangeNotification = Unique<ChangeNotificationTraits>;  // FindFirstChangeNotificationW
using UniqueHwnd = Unique<HwndTraits>;
using UniqueHmenu = Unique<HmenuTraits>;
using UniqueHicon = Unique<HiconTraits>;
using UniqueHkey = Unique<HkeyTraits>;
using UniqueHmodule = Unique<HmoduleTraits>;
using UniqueGdi = Unique<GdiTraits>;
using UniqueLocal = Unique<LocalMemTraits>;
using UniqueGlobal = Unique<GlobalMemTraits>;  // GlobalAlloc: clipboard and OLE data
using UniqueDc = Unique<DcTraits>;             // CreateCompatibleDC (GetDC and BeginPaint have owners in Gdi.h)
using UniqueAccel = Unique<AccelTraits>;       // CreateAcceleratorTableW

// A window timer owned by a window or, with no window, a thread timer; killed with its owner.
class UniqueTimer {
public:
    UniqueTimer() noexcept = default;
    // An id of 0 means no timer. SetTimer returns 0 on failure, so its result can be passed in
    // directly; without a window it must be that result, since the system picks the id.
    UniqueTimer(HWND window, UINT_PTR id) noexcept : window_(window), id_(id) {}
    UniqueTimer(const UniqueTimer&) = delete;
    UniqueTimer& operator=(const UniqueTimer&) = delete;
    UniqueTimer(UniqueTimer&& o) noexcept : window_(o.window_), id_(std::exchange(o.id_, 0)) {}
    UniqueTimer& operator=(UniqueTimer&& o) noexcept {
        if (this != &o) {
            reset();
            window_ = o.window_;
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    ~UniqueTimer() { reset(); }
    UINT_PTR id() const noexcept { return id_; }
    explicit operator bool() const noexcept { return id_ != 0; }
    void reset() noexcept {
        // The id is cleared as the argument is evaluated, so a second reset does nothing.
        if (id_) ::KillTimer(window_, std::exchange(id_, 0));
    }
    // The window is not returned, so the caller must know it to kill the timer.
    UINT_PTR release() noexcept { return std::exchange(id_, 0); }

private:
    HWND window_ = nullptr;
    UINT_PTR id_ = 0;
};

}  // namespace base
