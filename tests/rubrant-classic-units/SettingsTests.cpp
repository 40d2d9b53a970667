#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/TestSupport.h"
#include "rubrant-classic/Settings.h"
#include "base/modError.h"
#include "base/Paths.h"
#include "rubrant-classic/modFilePath.h"
#include "rubrant-classic/modFileVersion.h"

namespace rubrant_classic {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(ini_,
                       "[General]\r\nDebug=yes\r\nEmpty=\r\n"
                       "[Paths]\r\nC:\\A\r\nC:\\B\r\nkey=C:\\C\r\n"
                       "[Nothing]\r\n"
                       "[Formatting]\r\nNormal=%file% - caf\xE9\r\n");
    }
    TempFolder temp_;
    std::filesystem::path ini_ = temp_ / "settings.ini";
    // Built before SetUp writes the file, so the constructor must accept a name whose file does
    // not exist yet. It also needs temp_ and ini_ declared above it.
    Settings settings_{ini_.wstring()};
};

TEST_F(SettingsFile, ReadsKeysWithDefaults) {
    EXPECT_EQ(settings_.Filename(), ini_.wstring());
    EXPECT_EQ(settings_.Value(L"Debug", L"General", L"no"), L"yes");
    EXPECT_EQ(settings_.Value(L"debug", L"GENERAL", L"no"), L"yes");
    EXPECT_EQ(settings_.Value(L"Interval", L"General", L"1000"), L"1000");
    EXPECT_EQ(settings_.Value(L"Interval", L"General"), L"");
    // A key that is present but empty gives the empty text; the default is only for a key that is
    // absent.
    EXPECT_EQ(settings_.Value(L"Empty", L"General", L"x"), L"");
    EXPECT_EQ(settings_.Value(L"Debug", L"Missing", L"no"), L"no");
    EXPECT_EQ(settings_.Value(L"Normal", L"Formatting"), L"%file% - caf\u00E9");

    settings_.DefaultSection = L"General";
    // An empty section name stands for DefaultSection.
    EXPECT_EQ(settings_.Value(L"Debug", L"", L"no"), L"yes");
    EXPECT_EQ(Settings(L"C:\\no\\such\\folder\\x.ini").Value(L"Debug", L"General", L"no"), L"no");
}

TEST_F(SettingsFile, ReadsSectionsAsRawLinesInOrder) {
    // Lines come back whole, with or without an equals sign, so "key=C:\C" is not split into key
    // and value.
    EXPECT_EQ(settings_.ValueLines(L"Paths"), (std::vector<std::wstring>{L"C:\\A", L"C:\\B", L"key=C:\\C"}));
    // An empty section and an absent one look the same to the caller.
    EXPECT_TRUE(settings_.ValueLines(L"Nothing").empty());
    EXPECT_TRUE(settings_.ValueLines(L"Missing").empty());
    settings_.DefaultSection = L"Paths";
    EXPECT_EQ(settings_.ValueLines().size(), 3u);
}

TEST_F(SettingsFile, ReadsValuesAndSectionsLongerThanOneBuffer) {
    const std::string longValue(3000, 'v');
    std::string paths = "[Paths]\r\n";
    std::vector<std::wstring> expected;
    // The 150 lines hold 17 characters each plus 340 digits, 2,890 in all before line ends, so the
    // section is about as long as the 3,000-character value.
    for (int i = 0; i < 150; ++i) {
        const std::string line = "C:\\Folder number " + std::to_string(i);
        paths += line + "\r\n";
        expected.push_back(testing_support::Widen(line));
    }
    WriteFileBytes(ini_, "[General]\r\nLong=" + longValue + "\r\n" + paths);
    EXPECT_EQ(settings_.Value(L"Long", L"General"), std::wstring(longValue.begin(), longValue.end()));
    EXPECT_EQ(settings_.ValueLines(L"Paths"), expected);
}

// Reading a megabyte value or a section of 100,000 lines costs a few reads, not one per kilobyte: done in
// seconds on a loaded machine, where reading again per kilobyte takes tens of seconds for 3 MB.
TEST_F(SettingsFile, ReadsMegabyteValuesAndLargeSectionsWholeAndQuickly) {
    // 3 << 20 is 3,145,728 characters.
    const std::string bigValue(3 << 20, 'v');
    std::string paths = "[Paths]\r\n";
    std::vector<std::wstring> expected;
    for (int i = 0; i < 100000; ++i) {
        // Folders 0, 7, 14 and so on end in a backslash, which has to survive at the end of a
        // line.
        const std::string line = "C:\\Quandrel\\Folder " + std::to_string(i) + (i % 7 == 0 ? "\\" : "");
        paths += line + "\r\n";
        expected.push_back(testing_support::Widen(line));
    }
    WriteFileBytes(ini_, "[General]\r\nDebug=yes\r\nBig=" + bigValue + "\r\nAfter=1\r\n" + paths +
                             "[Formatting]\r\nNormal=%file%\r\n");
    const auto timed = [](auto read) {
        // The steady clock does not jump when the system time is set, so the limit measures the
        // read alone.
        const auto start = std::chrono::steady_clock::now();
        read();
        return std::chrono::steady_clock::now() - start;
    };
    std::wstring value;
    EXPECT_LT(timed([&] { value = settings_.Value(L"Big", L"General"); }), std::chrono::seconds(5));
    EXPECT_EQ(value.size(), bigValue.size());
    // Together with the equal length this proves the value whole, and a failure prints two numbers
    // instead of megabytes of text.
    EXPECT_EQ(value.find_first_not_of(L'v'), std::wstring::npos);
    std::vector<std::wstring> lines;
    EXPECT_LT(timed([&] { lines = settings_.ValueLines(L"Paths"); }), std::chrono::seconds(5));
    EXPECT_EQ(lines, expected);
    // The keys around them are read as they were.
    EXPECT_EQ(settings_.Value(L"After", L"General"), L"1");
    EXPECT_EQ(settings_.Value(L"Normal", L"Formatting"), L"%file%");
    EXPECT_EQ(settings_.ValueLines(L"General").size(), 3u);
}

TEST_F(SettingsFile, WritesAnsiTextAndRaisesWithTheProgramSource) {
    settings_.SetValue(L"HideIcon", L"General", L"yes");
    settings_.SetValue(L"Minimized", L"Formatting", L"\u00E9t\u00E9");
    EXPECT_EQ(settings_.Value(L"HideIcon", L"General"), L"yes");
    EXPECT_EQ(settings_.Value(L"Minimized", L"Formatting"), L"\u00E9t\u00E9");
    EXPECT_NE(ReadFileBytes(ini_).find("Minimized=\xE9t\xE9"), std::string::npos);

    try {
        Settings((temp_ / "missing" / "folder" / "x.ini").wstring()).SetValue(L"a", L"b", L"c");
        FAIL() << "a write into a missing folder must fail";
    } catch (const base::ApiError& e) {
        EXPECT_EQ(e.Source(), base::ProgramName() + L".Settings::Value_Let");
        EXPECT_EQ(static_cast<unsigned long>(e.Number()) & 0xFFFF0000UL, base::kApiErrorBase);
        EXPECT_FALSE(e.Description().empty());
    }
}

TEST(SettingsDefault, LivesBesideTheProgramUnderItsName) {
    const std::filesystem::path exe = testing_support::BinFolder();
    EXPECT_EQ(Settings().Filename(), (exe / (base::ProgramName() + L".ini")).wstring());
    EXPECT_EQ(base::ProgramName(), L"rubrant_classic_units_tests");
}

TEST(FilePath, NormalizesToAbsoluteLongFormWithBackslash) {
    TempFolder temp;
    const auto real = temp.MakeFolder(L"Long Folder Name");
    wchar_t shortName[MAX_PATH] = {};
    // Where the volume keeps no short names, the call succeeds with the long name and the checks
    // below still hold.
    ASSERT_NE(GetShortPathNameW(real.c_str(), shortName, MAX_PATH), 0u);

    const std::wstring longForm = GetLongPath(GetFullPath(real.wstring()));
    EXPECT_EQ(GetLongPath(shortName), longForm);
    EXPECT_EQ(NormalizeFolder(shortName), longForm + L"\\");
    // A backslash that is already there is not doubled.
    EXPECT_EQ(NormalizeFolder(longForm + L"\\"), longForm + L"\\");

    // A missing tail cannot be answered by the system: the existing part takes its spelling from the listings.
    const std::wstring lower = temp.path().wstring() + L"\\long folder name\\Missing\\x";
    EXPECT_EQ(GetLongPath(lower), longForm + L"\\Missing\\x");

    SetCurrentDirectoryW(real.c_str());
    EXPECT_EQ(NormalizeFolder(L"."), longForm + L"\\");
    // The current directory belongs to the whole process, and Windows does not remove a folder
    // that is some process's current one. Moving out lets the temporary folder be deleted.
    SetCurrentDirectoryW(temp.path().parent_path().c_str());
}

// Many paths in a row: a folder that is not there takes the spelling of the nearest existing folder above it,
// as the system's answer rebuilt name by name gives it, whether or not the folders above were seen before.
TEST(FilePath, NormalizerGivesTheLongFormAndWhetherTheFolderExists) {
    TempFolder temp;
    const auto real = temp.MakeFolder(L"Long Folder Name");
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(real.c_str(), shortName, MAX_PATH), 0u);
    const std::wstring under = temp.path().wstring() + L"\\long folder name";
    const struct {
        std::wstring path;
        bool exists;
    } cases[] = {
        {shortName, true},
        {under + L"\\Gone", false},
        {under + L"\\Gone\\", false},
        {under + L"\\gone\\Deeper\\x", false},
        {under + L"\\Gone\\Deeper\\y", false},
        {std::wstring(shortName) + L"\\Other", false},
        {L"Q:\\nowhere\\at all", false},
        {under + L"\\Gone\\*", false},
    };
    FolderNormalizer shared;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.path));
        const NormalizedFolder once = FolderNormalizer().Normalize(c.path);
        const NormalizedFolder inTurn = shared.Normalize(c.path);
        std::wstring expected = GetLongPath(GetFullPath(c.path));
        if (!expected.ends_with(L'\\')) expected += L'\\';
        EXPECT_EQ(once.Folder, expected);
        EXPECT_EQ(inTurn.Folder, expected);
        EXPECT_EQ(once.Exists, c.exists);
        EXPECT_EQ(inTurn.Exists, c.exists);
    }

    // Enough lines under one folder for it to be listed: every third one exists (a folder, or a file), in
    // any letter case, beside names the listing must not be trusted with.
    const auto many = temp.MakeFolder(L"Many");
    std::vector<std::pair<std::wstring, bool>> lines;
    for (int i = 0; i < 3 * FolderNormalizer::kLinesBeforeListing; ++i) {
        const std::wstring name = L"Host \u00C9" + std::to_wstring(i);
        if (i % 3 == 0) temp.MakeFolder(L"Many\\" + name);
        if (i % 3 == 1) WriteFileBytes(many / name, "x");
        std::wstring spelled = name;
        if (i % 2) CharLowerBuffW(spelled.data(), static_cast<DWORD>(spelled.size()));
        lines.emplace_back(many.wstring() + L"\\" + spelled, i % 3 != 2);
    }
    lines.emplace_back(std::wstring(shortName) + L"\\..\\Many\\HOST \u00C90", true);
    lines.emplace_back(many.wstring() + L"\\Host \u00C90.", true);
    for (const auto& [path, exists] : lines) {
        SCOPED_TRACE(testing_support::Narrow(path));
        const NormalizedFolder inTurn = shared.Normalize(path);
        EXPECT_EQ(inTurn.Exists, exists);
        EXPECT_EQ(inTurn.Folder, FolderNormalizer().Normalize(path).Folder);
    }
}

TEST(FilePath, FileTimesOfPresentAndMissingFiles) {
    TempFolder temp;
    const auto file = temp / "a.txt";
    EXPECT_FALSE(GetLastWriteTime(file.wstring()));
    EXPECT_FALSE(GetFileDateTime(file.wstring()));
    WriteFileBytes(file, "x");
    EXPECT_TRUE(GetLastWriteTime(file.wstring()));
    const auto date = GetFileDateTime(file.wstring());
    ASSERT_TRUE(date);
    // The date counts days, so a file written now lies well above the bound.
    EXPECT_GT(*date, 36526.0);  // after 2000-01-01
}

TEST(FileVersion, ReadsStringsOrReportsNone) {
    const FileVersionStrings own = GetFileVersionStrings(testing_support::ProgramPath(L"rubrant_classic_units_tests.exe"));
    EXPECT_EQ(own.Result, kVersionRead);
    EXPECT_EQ(own.FileDescription, L"Unit Test Host");
    EXPECT_EQ(own.FileVersion, L"1.2.3.4");
    EXPECT_EQ(own.CompanyName, L"Test Makers");
    // A successful read can still leave single strings empty; Result tells whether there was
    // version data at all.
    EXPECT_EQ(own.ProductName, L"");

    TempFolder temp;
    WriteFileBytes(temp / "plain.exe", "not a program");
    const FileVersionStrings none = GetFileVersionStrings((temp / "plain.exe").wstring());
    EXPECT_EQ(none.Result, kVersionNone);
    EXPECT_EQ(none.FileDescription, L"");
    // A missing file and a file that is no program give the same result, without an exception.
    EXPECT_EQ(GetFileVersionStrings((temp / "missing.exe").wstring()).Result, kVersionNone);
}

}  // namespace
}  // namespace rubrant_classic
