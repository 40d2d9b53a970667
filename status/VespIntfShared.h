// What the three parts of the status unit share among themselves, and no other unit uses:
// VespIntf.cpp (the status records and the unit's registries), VespIntfRegistry.cpp (the
// executables registry with its instances and the scan for hosts) and VespIntfWatchers.cpp (the
// watchers of the status files).
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "status/VespIntf.h"

namespace vesp::detail {

// Counts instance destructions: a handler may empty the registries (a modal box lets the
// program's exit run inside it), and the poll must then stop using the instance it holds.
extern unsigned long g_instanceDestructions;

// Status files carry window handles as 32 bits; handles are sign-extended to pointer width.
inline HWND ToWindow(std::uint32_t value) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<std::int32_t>(value)));
}
inline std::uint32_t FromWindow(HWND window) {
    return static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// The 8-bit status file path of a host executable. A folder whose name the ANSI code page cannot
// spell would give a path that names nothing, so its short form is used then.
std::string StatusPathOf(const std::wstring& exePath);

template <typename Args>
std::shared_ptr<Args> StatusArgs(const std::shared_ptr<TQuandStatus>& previous) {
    auto args = std::make_shared<Args>();
    args->Status = previous;
    return args;
}

inline ULONGLONG FileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline ULONGLONG SizeValue(const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    return (static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

}  // namespace vesp::detail
