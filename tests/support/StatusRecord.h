// Status records for tests: every field with a usual default, named where it differs, e.g.
//   WriteFileBytes(path, StatusRecord{.sequence = 2, .window = console.hwnd(), .file = "C:\\b.txt"}.Bytes());
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "status/VespRecord.h"

namespace testing_support {

struct StatusRecord {
    std::uint16_t sequence = 1;
    HWND window = nullptr;
    char reply = ' ';
    char screen = 'n';
    char command = '@';
    char character = ' ';
    char kind = 'F';
    std::string file = "C:\\a.txt";  // 8-bit, as the host writes it
    std::string assist;

    vesp::TSentinelData Data() const;
    // The bytes of the status file, with a correct checksum.
    std::string Bytes() const;
    void Write(const std::filesystem::path& statusFile) const;
};

}  // namespace testing_support
