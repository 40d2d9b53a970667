// The title texts: every placeholder, the path resolution and the user-locale formats.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "rubrant/FormatTitle.h"

using namespace rubrant;
using testing_support::TempFolder;

namespace {

// Both name fields get the same bytes with no conversion, so the caller picks the code page by how
// it encodes the name. The default screen index 1 has no mode tag.
vesp::TQuandStatus StatusFor(const std::string& fileName, int screenIndex = 1) {
    vesp::TQuandStatus status;
    status.FileName = fileName;
    status.Data.NewFilename = fileName;
    status.ScreenIndex = screenIndex;
    return status;
}

std::string Ansi(const std::wstring& wide) { return base::ToNarrow(wide, CP_ACP); }

// The path must exist, or GetShortPathNameW returns 0 and the result is an empty string. The check
// is an EXPECT because the fatal ASSERT macros work only in functions that return void.
std::wstring ShortOf(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    EXPECT_NE(n, 0u);
    return std::wstring(buffer, n);
}

// Writes a file whose last-write time is the given local time.
void SetLocalWriteTime(const std::wstring& path, SYSTEMTIME local) {
    // A null zone means the machine's current time zone, with the offset that applied on the given
    // date. A failed ASSERT here leaves only this helper; the calling test goes on.
    SYSTEMTIME universal{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal));
    FILETIME time{};
    ASSERT_TRUE(SystemTimeToFileTime(&universal, &time));
    // SetFileTime needs no more than the right to write attributes. The two null times passed to
    // it leave the creation and access times as they are.
    base::UniqueFile file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

// The folder has a blank and the file name two dots, so neither is a valid 8.3 name and the
// extension has to be taken after the last dot. Each test gets its own folder and file.
class FormatTitleOnFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.MakeFolder(L"Sub Dir").wstring();
        file_ = folder_ + L"\\Report.final.txt";
        testing_support::WriteFileBytes(file_, "12345");
    }
    TempFolder temp_{false};
    std::wstring folder_;
    std::wstring file_;
};

}  // namespace

TEST_F(FormatTitleOnFile, ExpandsEveryPathPlaceholder) {
    const std::wstring shortPath = ShortOf(file_);
    const std::wstring shortName = shortPath.substr(shortPath.rfind(L'\\') + 1);
    const size_t lastSlash = file_.rfind(L'\\');
    struct Case {
        const char* format;
        std::wstring expected;
    } cases[] = {
        {"%1", file_},
        {"%2", file_.substr(0, 1)},
        {"%3", file_.substr(2, lastSlash)},  // folder without drive, its last backslash, the name's first letter
        {"%4", L"Report.final.txt"},
        {"%6", L"Report.final.txt"},
        {"%5", L"txt"},
        {"%7", shortPath},
        {"%8", shortName},
        {"[%4] in %1!", L"[Report.final.txt] in " + file_ + L"!"},
        {"no placeholder", L"no placeholder"},
        {"", L""},
        {"100%% %4", L"100%% Report.final.txt"},  // a doubled "%" stays doubled
        {"%q%Z%", L"%q%Z%"},                      // unknown letters and a final "%" are kept
        {"keep me %", L"keep me %"},
        {"caf\xE9 %4", L"caf\u00E9 Report.final.txt"},  // literal text in the ANSI code page
    };
    const vesp::TQuandStatus status = StatusFor(Ansi(file_));
    for (const Case& c : cases) EXPECT_EQ(FormatTitle(c.format, status), c.expected) << "format " << c.format;
}

TEST(FormatTitle, ModeTagPerScreenIndex) {
    // The position in this table is the screen index: 5 to 8 have a tag, the others expect an
    // empty one.
    const wchar_t* tags[] = {L"", L"", L"", L"", L"", L"[view]", L"[exec]", L"[menu]", L"[stat]", L""};
    for (int index = 0; index <= 9; ++index) {
        // The angle brackets make an empty tag visible: index 4 must give exactly "<>" and index 5
        // "<[view]>". The file does not exist, so the tag cannot depend on it.
        EXPECT_EQ(FormatTitle("<%v>", StatusFor("C:\\nowhere-at-all\\x.txt", index)), std::wstring(L"<") + tags[index] + L">")
            << "screen index " << index;
    }
}

TEST(FormatTitle, ComposedAndRestoredTitles) {
    const std::string missing = "C:\\nowhere-at-all\\a b.txt";
    EXPECT_EQ(ComposedTitle(StatusFor(missing, 5), "3.70"), L"C:\\nowhere-at-all\\a b.txt [view] - Quandrel v3.70");
    // Screen 4 (the automatic viewer) and 0 have no tag: two blanks before the dash.
    EXPECT_EQ(ComposedTitle(StatusFor(missing, 4), "3.70"), L"C:\\nowhere-at-all\\a b.txt  - Quandrel v3.70");
    EXPECT_EQ(ComposedTitle(StatusFor(missing, 0), ""), L"C:\\nowhere-at-all\\a b.txt  - Quandrel v");
    EXPECT_EQ(RestoredTitle("3.70"), L"Quandrel v3.70");
    // With an empty version the "v" stays, and the cases below still count that bare text as a
    // host title.
    EXPECT_EQ(RestoredTitle(""), L"Quandrel v");

    // The match is case-sensitive and must be at the start. A composed title ends with the host's
    // own title, so a search anywhere in the text would take "C:\x - Quandrel v3.70" for one the
    // host wrote.
    struct Case {
        const wchar_t* title;
        bool host;
    } cases[] = {{L"Quandrel v3.70", true}, {L"Quandrel v", true},       {L"quandrel v3.70", false},
                 {L"Quandrel 3.70", false}, {L"C:\\x - Quandrel v3.70", false}, {L"", false}};
    for (const Case& c : cases) EXPECT_EQ(IsHostTitle(c.title), c.host) << testing_support::Narrow(c.title);
}

TEST_F(FormatTitleOnFile, ExistingNameIsTakenAsWrittenWithoutListing) {
    // Upper case names the same file; a listing would have given the name as stored.
    std::wstring upper = file_;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(FormatTitle("%1", StatusFor(Ansi(upper))), upper);
}

TEST(FormatTitle, OemWrittenNameResolvesToTheLongPath) {
    TempFolder temp(false);
    const std::wstring file = (temp.path() / L"Caf\u00E9 cr\u00E8me.txt").wstring();
    // The file must be on disk for its OEM bytes to be resolved; a missing path is simply read in
    // the ANSI code page, as MissingItem expects.
    testing_support::WriteFileBytes(file, "x");
    const std::string oem = base::ToNarrow(file, CP_OEMCP);
    // If both code pages gave the same bytes, the checks below would pass without any OEM
    // handling, so the test stops here.
    ASSERT_NE(oem, Ansi(file));  // not the same bytes in the ANSI code page
    const vesp::TQuandStatus status = StatusFor(oem, 5);
    EXPECT_EQ(FormatTitle("%1", status), file);
    EXPECT_EQ(FormatTitle("%4", status), L"Caf\u00E9 cr\u00E8me.txt");
    EXPECT_EQ(ComposedTitle(status, "3.70"), file + L" [view] - Quandrel v3.70");
}

TEST(FormatTitle, MissingItem) {
    TempFolder temp(false);
    const std::string inMissingFolder = "C:\\nowhere-at-all\\deeper\\gone.txt";
    const std::string inExistingFolder = Ansi((temp.path() / L"gone.txt").wstring());
    // The two paths fail differently: in one the folder itself is missing, in the other only the
    // file.
    for (const std::string& path : {inMissingFolder, inExistingFolder}) {
        const vesp::TQuandStatus status = StatusFor(path);
        // The path stays as the status gives it.
        EXPECT_EQ(FormatTitle("%1|%4|%5", status), base::ToWide(path, CP_ACP) + L"|gone.txt|txt");
        // GetFileAttributesW reports failure as 0xFFFFFFFF, a value with every bit set, hence all
        // thirteen letters.
        EXPECT_EQ(FormatTitle("%a", status), L"rashdceijnotp");  // unreadable attributes show every letter
        // These four need data from the disk (short name, write time, size), so they throw, while
        // the placeholders above can be answered from the path text alone.
        for (const char* format : {"%7", "%8", "%d", "%s"})
            EXPECT_THROW(FormatTitle(format, status), base::WinError) << path << " " << format;
    }
}

TEST(FormatTitle, AttributeLetters) {
    TempFolder temp(false);
    const std::wstring folder = temp.MakeFolder(L"hidden").wstring();
    ASSERT_TRUE(SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const std::wstring file = (temp.path() / L"ro.txt").wstring();
    testing_support::WriteFileBytes(file, "x");
    // Set only after the content is written, because a read-only file cannot be opened for
    // writing.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));

    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    // The letters are compared only if the file system kept exactly these bits; otherwise the
    // failure shows the bits it did keep.
    if (folderAttributes == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        EXPECT_EQ(FormatTitle("%a", StatusFor(Ansi(folder))), L"..shd........");
    else
        ADD_FAILURE() << "the file system kept attributes 0x" << std::hex << folderAttributes;
    EXPECT_EQ(FormatTitle("%a", StatusFor(Ansi(file))), L"ra...........");
    // A read-only file cannot be deleted, so the attributes are reset before the temporary folder
    // goes away.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Passed as plain numbers because SetFileAttributesW cannot set several of these bits, such as
    // compressed or sparse. Each letter has a fixed place: "n" is the tenth, so
    // FILE_ATTRIBUTE_NORMAL gives nine dots, "n" and three dots.
    struct Case {
        DWORD attributes;
        const wchar_t* letters;
    } cases[] = {
        {0, L"............."},
        {FILE_ATTRIBUTE_NORMAL, L".........n..."},
        {FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, L".....cei....."},
        {FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_SPARSE_FILE,
         L"........j.otp"},
    };
    for (const Case& c : cases) EXPECT_EQ(AttributeLetters(c.attributes), c.letters) << std::hex << c.attributes;
}

TEST(FormatTitle, DateAndSizeInTheUserFormats) {
    // The test run's user locale is English (United States): M/d/yyyy, h:mm:ss tt, "," between thousands.
    TempFolder temp(false);
    const std::wstring file = (temp.path() / L"sized.bin").wstring();
    testing_support::WriteFileBytes(file, std::string(1234567, 'x'));
    const vesp::TQuandStatus status = StatusFor(Ansi(file));
    EXPECT_EQ(FormatTitle("%s", status), L"1,234,567");

    // The fields are year, month, day of week, day, then the time. SystemTimeToFileTime ignores
    // the day of week, so 0 will do. This is 2 January, 15:04:05.
    SYSTEMTIME afternoon{2021, 1, 0, 2, 15, 4, 5, 0};
    SetLocalWriteTime(file, afternoon);
    EXPECT_EQ(FormatTitle("%d", status), L"1/2/2021 3:04:05 PM");
    // Summer time: the offset of that date, not of today.
    SYSTEMTIME summer{2020, 7, 0, 14, 9, 30, 0, 0};
    SetLocalWriteTime(file, summer);
    EXPECT_EQ(FormatTitle("%d", status), L"7/14/2020 9:30:00 AM");
    SYSTEMTIME midnight{2022, 12, 0, 31, 0, 0, 0, 0};
    SetLocalWriteTime(file, midnight);
    // At exactly midnight the title shows the date alone, without "12:00:00 AM".
    EXPECT_EQ(FormatTitle("%d", status), L"12/31/2022");

    const std::wstring empty = (temp.path() / L"empty.bin").wstring();
    testing_support::WriteFileBytes(empty, "");
    EXPECT_EQ(FormatTitle("[%s]", StatusFor(Ansi(empty))), L"[0]");

    // 999 and 1000 lie on either side of the first separator. 4294967296 is 2 to the power 32,
    // which would come out as 0 if the size were cut to 32 bits.
    struct Case {
        unsigned long long bytes;
        const wchar_t* text;
    } cases[] = {{0, L"0"}, {999, L"999"}, {1000, L"1,000"}, {4294967296ull, L"4,294,967,296"}};
    for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}
