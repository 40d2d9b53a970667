// The programs' log file: dated lines, shared with readers, one old file kept at the limit, and what
// readers and other writers of the same file do to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "base/LogFile.h"
#include "tests/support/TestSupport.h"

using namespace base;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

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
    LogFile log((temp / L"Corvel.exe").wstring(), 200);
    log.WriteMessage(L"first\r\nsecond", 1);
    const std::filesystem::path file = temp / L"Corvel.log";
    EXPECT_EQ(log.FilePath(), file.wstring());
    // Readable (and removable) by others while open.
    HANDLE reader = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    const std::string text = ReadFileBytes(file);
    EXPECT_NE(text.find("  first\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  second\r\n"), std::string::npos) << text;

    for (int i = 0; i < 10; ++i) log.Write(L"line " + std::to_wstring(i));
    EXPECT_TRUE(std::filesystem::exists(temp / L"Corvel.log.1"));
    EXPECT_LE(std::filesystem::file_size(file), 200u + 40u);
    EXPECT_NE(ReadFileBytes(file).find("line 9\r\n"), std::string::npos);
}

// The numbers of the lines "<writer> <n>" of one writer, in file order, the old file first.
std::vector<int> LinesOf(const fs::path& log, const std::string& writer) {
    std::vector<int> numbers;
    for (const fs::path& file : {fs::path(log.wstring() + L".1"), log}) {
        if (!fs::exists(file)) continue;
        std::istringstream in(ReadFileBytes(file));
        std::string line;
        while (std::getline(in, line)) {
            // "2026-12-25 23:59:01.250 writer n\r"
            const size_t at = line.find(' ', 11);
            if (at == std::string::npos || line.compare(at + 1, writer.size() + 1, writer + " ") != 0) continue;
            numbers.push_back(std::stoi(line.substr(at + writer.size() + 2)));
        }
    }
    return numbers;
}

// The last lines written, without a gap: what a rotation may drop is only the oldest.
void ExpectLastLinesInOrder(const std::vector<int>& numbers, int last, size_t atLeast) {
    ASSERT_GE(numbers.size(), atLeast) << "lines were lost";
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], last - static_cast<int>(numbers.size() - 1 - i)) << "a line is missing or doubled";
}

// A reader that holds a file open without sharing its removal, as some viewers do.
base::UniqueFile Hold(const fs::path& file, DWORD share) {
    return base::UniqueFile(CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}
constexpr DWORD kNotHeld = ~0u, kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct HeldCase {
    const char* name;
    DWORD logShare, oldShare;  // how each reader shares its file
};
const HeldCase kHeldCases[] = {
    {"TheLog", kReadWrite, kNotHeld},
    {"TheOldFile", kNotHeld, kReadWrite},
    {"Both", kReadWrite, kReadWrite},
    // Nothing can touch the old file: the log grows until the reader lets go.
    {"TheOldFileAgainstWriting", kNotHeld, FILE_SHARE_READ},
};

class LogFileHeld : public ::testing::TestWithParam<HeldCase> {};

TEST_P(LogFileHeld, ARotationKeepsTheOldLinesAndTheSizeInBounds) {
    TempFolder temp;
    constexpr unsigned long long kLimit = 400;
    LogFile log((temp / L"Corvel.exe").wstring(), kLimit);
    const fs::path file = temp / L"Corvel.log";
    const fs::path old = temp / L"Corvel.log.1";
    WriteFileBytes(old, "older history\r\n");
    int n = 0;
    log.Write(L"w " + std::to_wstring(n++));
    base::UniqueFile logReader, oldReader;
    if (GetParam().logShare != kNotHeld) ASSERT_TRUE(logReader = Hold(file, GetParam().logShare));
    if (GetParam().oldShare != kNotHeld) ASSERT_TRUE(oldReader = Hold(old, GetParam().oldShare));

    // Several times the limit: every line is kept in one of the two files or was rotated out in order.
    unsigned long long largest = 0;
    for (; n < 60; ++n) {
        log.Write(L"w " + std::to_wstring(n));
        largest = std::max<unsigned long long>(largest, fs::file_size(file));
    }
    ASSERT_TRUE(fs::exists(old)) << "the old file was lost";
    if (GetParam().oldShare == FILE_SHARE_READ) EXPECT_EQ(ReadFileBytes(old), "older history\r\n");
    ExpectLastLinesInOrder(LinesOf(file, "w"), n - 1, 8);
    // A rotation that cannot be carried out is tried again, not on every line and not never.
    logReader.reset();
    oldReader.reset();
    for (int more = 0; more < 20; ++more, ++n) log.Write(L"w " + std::to_wstring(n));
    EXPECT_LE(fs::file_size(file), kLimit + 40) << "the log was not rotated once the readers let go";
    ExpectLastLinesInOrder(LinesOf(file, "w"), n - 1, 8);
    EXPECT_FALSE(fs::exists(old.wstring() + L".new"));
    if (GetParam().oldShare != FILE_SHARE_READ)
        EXPECT_LE(largest, kLimit + 40) << "the log grew past its limit while a reader held it";
}

INSTANTIATE_TEST_SUITE_P(Reader, LogFileHeld, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogFile, CopiesSharingOneLogNeitherOverwriteNorLoseLines) {
    TempFolder temp;
    const fs::path file = temp / L"Corveltray.log";
    for (const unsigned long long limit : {kLogFileLimit, 3000ull}) {
        SCOPED_TRACE(limit);
        fs::remove(file);
        fs::remove(file.wstring() + L".1");
        // Two copies of one program, each with a handle of its own, as from two folders that share the fallback.
        LogFile first((temp / L"Corveltray.exe").wstring(), limit), second((temp / L"Corveltray.exe").wstring(), limit);
        constexpr int kLines = 150;
        std::thread other([&] {
            for (int i = 0; i < kLines; ++i) second.Write(L"b " + std::to_wstring(i));
        });
        for (int i = 0; i < kLines; ++i) first.Write(L"a " + std::to_wstring(i));
        other.join();
        for (const char* writer : {"a", "b"}) {
            SCOPED_TRACE(writer);
            const std::vector<int> lines = LinesOf(file, writer);
            // With rotations the oldest lines go, of one writer or both, as the two threads ran.
            ExpectLastLinesInOrder(lines, kLines - 1, limit == kLogFileLimit ? kLines : 1);
        }
        EXPECT_TRUE(testing_support::UndatedLogLines(ReadFileBytes(file)).empty()) << "lines were mixed";
    }
}

TEST(LogFile, TheFolderChosenAtTheFirstLineHoldsForTheRun) {
    TempFolder temp;
    const fs::path app = temp.MakeFolder(L"app"), fallback = temp / L"fallback";
    // The program's folder cannot take the log at first (a folder of its name is in the way).
    fs::create_directory(app / L"Corvel.log");
    LogFile log((app / L"Corvel.exe").wstring(), 300, fallback.wstring());
    log.Write(L"w 0");
    EXPECT_EQ(log.FilePath(), (fallback / L"Corvel.log").wstring());
    // Later it could: the lines stay where the first went, through rotations too.
    fs::remove(app / L"Corvel.log");
    for (int n = 1; n < 30; ++n) log.Write(L"w " + std::to_wstring(n));
    EXPECT_FALSE(fs::exists(app / L"Corvel.log"));
    EXPECT_TRUE(fs::exists(fallback / L"Corvel.log.1"));
    EXPECT_EQ(log.FilePath(), (fallback / L"Corvel.log").wstring());
    ExpectLastLinesInOrder(LinesOf(fallback / L"Corvel.log", "w"), 29, 8);
}

}  // namespace
