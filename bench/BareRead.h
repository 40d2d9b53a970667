// The floor of every status poll that the benchmarks compare against: size query, seek and read on
// a handle kept open, and nothing else.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace bench {

inline void BareRead(HANDLE file, std::vector<std::uint8_t>& buffer) {
    LARGE_INTEGER size{}, zero{};
    GetFileSizeEx(file, &size);
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    buffer.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
}

}  // namespace bench
