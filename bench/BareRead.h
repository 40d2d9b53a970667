// The floor of every status poll that the benchmarks compare against: a seek and one read of the
// largest record's size on a handle kept open, the length taken from the read, and nothing else.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "status/VespRecord.h"

namespace bench {

// Returns the bytes read, at the start of buffer.
inline DWORD BareRead(HANDLE file, std::vector<std::uint8_t>& buffer) {
    if (buffer.size() < vesp::kMaxReadSize) buffer.resize(vesp::kMaxReadSize);
    LARGE_INTEGER zero{};
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    DWORD read = 0;
    ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    return read;
}

}  // namespace bench
