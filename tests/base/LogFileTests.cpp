// The programs' log file: dated lines, shared with readers, and one old file kept at the limit.
#include <gtest/gtest.h>

#include "base/LogFile.h"
#include "tests/support/TestSupport.h"

using namespace base;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

namespace {

TEST(LogFile, TimeStampIsTheLocalDateAndTime) {
    SYSTEMTIME t{};
    t.wYear = 2026; t.wMonth = 3; t.wDay = 4; t.wHour = 5; t.wMinute = 6; t.wSecond = 7; t.wMilliseconds = 8;
    // Every field is padded to a fixed width, three digits for milliseconds, and a blank closes
    // the stamp: 24 characters in all.
    EXPECT_EQ(LogTimeStamp(t), L"2026-03-04 05:06:07.008 ");
}

TEST(LogFile, LinesOfAMessageAreIndentedAndTheOldFileKeptAtTheLimit) {
    TempFolder temp;
    // Takes the program's path, from which the log's own path is derived by changing the
    // extension, and a size limit of 200 bytes.
    LogFile log((temp / L"Corvel.exe").wstring(), 200);
    log.WriteMessage(L"first\r\nsecond", 1);
    const std::filesystem::path file = temp / L"Corvel.log";
    EXPECT_EQ(log.Path(), file.wstring());
    // Readable (and removable) by others while open.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    const std::string text = ReadFileBytes(file);
    // Both lines of the message carry the same indent, whichever of them came first.
    EXPECT_NE(text.find("  first\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  second\r\n"), std::string::npos) << text;

    for (int i = 0; i < 10; ++i) log.Write(L"line " + std::to_wstring(i));
    EXPECT_TRUE(std::filesystem::exists(temp / L"Corvel.log.1"));
    // The 40 bytes of margin have room for one such line beyond the limit.
    EXPECT_LE(std::filesystem::file_size(file), 200u + 40u);
    EXPECT_NE(ReadFileBytes(file).find("line 9\r\n"), std::string::npos);
}

}  // namespace
