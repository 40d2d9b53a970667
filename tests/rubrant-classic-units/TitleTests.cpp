#include <gtest/gtest.h>

#include <cstring>

#include "rubrant-classic/modCompactPath.h"
#include "base/Text.h"
#include "base/modError.h"
#include "rubrant-classic/modTitle.h"

namespace rubrant_classic {
namespace {

VespStatus MakeStatus(const std::string& newFilename, char screen = 'n', char kind = 'F', char command = '@',
                      char commandChar = ' ') {
    VespStatus status = VespStatus::FromBytes("", 0);
    status.SequenceNumber = 1;
    status.QuandScreenStatus = screen;
    status.ItemKind = kind;
    status.QuandCommand = command;
    status.QuandCommandChar = commandChar;
    // Copies the name without a NUL and relies on the zero bytes behind it to end the text. The
    // name must therefore stay below the 512 bytes of TextArea, and a longer one would write past
    // the array.
    std::memcpy(status.TextArea, newFilename.data(), newFilename.size());
    return status;
}

struct ExpandCase {
    const wchar_t* exe;
    const wchar_t* file;
    // Tells whether the last part of the path is a file name. For C:\Users\me with false, "me" is
    // itself the folder, so %folder% gives "me" and %file% gives nothing.
    bool isFile;
    const wchar_t* format;
    const wchar_t* expected;
};

class ExpandFormatTable : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandFormatTable, Expands) {
    const ExpandCase& c = GetParam();
    // These three values answer %ordinal%, %screen% and %QuandVersion%; the other tokens are
    // worked out from the two paths.
    const NamedValues named = MakeNamedValues(7, L"Viewer", L"Quandrel v1.0");
    EXPECT_EQ(ExpandFormat(c.exe, c.file, c.isFile, c.format, named), c.expected) << c.format;
}

constexpr const wchar_t* kExe = L"C:\\Quand\\QDL.EXE";
constexpr const wchar_t* kFile = L"C:\\Users\\me\\notes.txt";
constexpr const wchar_t* kUncExe = L"\\\\srv\\share\\dir\\QDL.EXE";

// For C:\Users\me\notes.txt the folders are Users and me. A positive number counts from the left,
// so #1 gives Users and #2 gives me; #-1 steps back one from the last folder and gives Users
// again. #0 and the out-of-range #99 fall back to the last folder, as if no number were given.
// Token names ignore letter case. A network path has no %drive%, and its %drivelesspath% is the
// whole path.
INSTANTIATE_TEST_SUITE_P(Placeholders, ExpandFormatTable, testing::Values(
    ExpandCase{kExe, kFile, true, L"%fullpath%", kFile},
    ExpandCase{kExe, kFile, true, L"%FullPath%", kFile},
    ExpandCase{kExe, kFile, true, L"%path%", L"C:\\Users\\me"},
    ExpandCase{kExe, L"notes.txt", true, L"%path%", L"notes.txt"},
    ExpandCase{kExe, kFile, true, L"%drivelesspath%", L"\\Users\\me\\notes.txt"},
    ExpandCase{kExe, L"\\\\srv\\x", true, L"%drivelesspath%|%drive%", L"\\\\srv\\x|"},
    ExpandCase{kExe, kFile, true, L"%drive%", L"C:"},
    ExpandCase{kExe, kFile, true, L"%item%", L"notes.txt"},
    ExpandCase{kExe, L"C:\\Users\\me\\", false, L"%item%", L"me"},
    ExpandCase{kExe, L"C:\\", false, L"%item%", L"C:"},
    ExpandCase{kExe, kFile, true, L"%file%", L"notes.txt"},
    ExpandCase{kExe, L"C:\\Users\\me", false, L"%FILE%", L""},
    ExpandCase{kExe, kFile, true, L"%folder%", L"me"},
    ExpandCase{kExe, kFile, true, L"%folder#1%", L"Users"},
    ExpandCase{kExe, kFile, true, L"%dir#2%", L"me"},
    ExpandCase{kExe, kFile, true, L"%Directory#-1%", L"Users"},
    ExpandCase{kExe, kFile, true, L"%folder#99%", L"me"},
    ExpandCase{kExe, kFile, true, L"%folder#0%", L"me"},
    ExpandCase{kExe, L"C:\\Users\\me", false, L"%folder%/%folder#1%", L"me/Users"},
    ExpandCase{kExe, L"\\\\srv\\share", false, L"%folder#1%", L"srv"},
    ExpandCase{kExe, L"", true, L"[%folder%]", L"[]"}));

// Part numbers read like decimal literals, rounded half to even; "#" after "@" is not read.
INSTANTIATE_TEST_SUITE_P(Numbers, ExpandFormatTable, testing::Values(
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#1.5%", L"b"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#2.5%", L"b"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#0.5%", L"c"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#  +1x%", L"a"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#.1e1%", L"a"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#2e%", L"b"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#x%", L"c"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#99999999999%", L"c"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder@30#1%", L"c"},
    ExpandCase{kExe, L"C:\\a\\b\\c\\d.txt", true, L"%folder#1@30%", L"a"}));

// The qd_ tokens read the program path instead of the file path and treat network paths
// differently: \\srv\share counts as the drive, where %drive% of a network file is empty. Part
// numbers shift as well, since #1 of \\srv\share\dir gives share here, while %folder#1% of
// \\srv\share gives srv. A bare QDL.EXE has no drive and is its own driveless path.
INSTANTIATE_TEST_SUITE_P(HostPath, ExpandFormatTable, testing::Values(
    ExpandCase{kExe, kFile, true, L"%qd_fullpath%", kExe},
    ExpandCase{kExe, kFile, true, L"%qd_drivelesspath%", L"\\Quand\\QDL.EXE"},
    ExpandCase{kExe, kFile, true, L"%qd_drive%", L"C:"},
    ExpandCase{kExe, kFile, true, L"%QD_File%", L"QDL.EXE"},
    ExpandCase{kExe, kFile, true, L"%qd_folder%", L"Quand"},
    ExpandCase{L"C:\\a\\b\\QDL.EXE", kFile, true, L"%qd_dir#1%", L"a"},
    ExpandCase{kUncExe, kFile, true, L"%qd_drivelesspath%", L"\\dir\\QDL.EXE"},
    ExpandCase{kUncExe, kFile, true, L"%qd_drive%", L"\\\\srv\\share"},
    ExpandCase{kUncExe, kFile, true, L"%qd_folder%|%qd_directory#1%", L"dir|share"},
    ExpandCase{L"\\\\srv\\share", kFile, true, L"[%qd_drivelesspath%]%qd_drive%", L"[]\\\\srv\\share"},
    ExpandCase{L"\\\\srv", kFile, true, L"[%qd_drivelesspath%]%qd_drive%|%qd_folder%", L"[]\\\\srv|srv"},
    ExpandCase{L"QDL.EXE", kFile, true, L"[%qd_drive%]%qd_drivelesspath%", L"[]QDL.EXE"}));

// A doubled percent sign gives one, and a single one that starts no token stays, so "%%%" comes
// out as "%%". An unknown token is put back in its own letter case but loses its part number:
// "%BoGus#2%" becomes "%BoGus%".
INSTANTIATE_TEST_SUITE_P(PercentAndNames, ExpandFormatTable, testing::Values(
    ExpandCase{kExe, kFile, true, L"100%% done", L"100% done"},
    ExpandCase{kExe, kFile, true, L"%file% 100%% done", L"notes.txt 100% done"},
    ExpandCase{kExe, kFile, true, L"50% off", L"50% off"},
    ExpandCase{kExe, kFile, true, L"%file% 50% off", L"notes.txt 50% off"},
    ExpandCase{kExe, kFile, true, L"%%%", L"%%"},
    ExpandCase{kExe, kFile, true, L"", L""},
    ExpandCase{kExe, kFile, true, L"%bogus%", L"%bogus%"},
    ExpandCase{kExe, kFile, true, L"%BoGus#2%", L"%BoGus%"},
    ExpandCase{kExe, kFile, true, L"#%ordinal%: %SCREEN% %QuandVersion%", L"#7: Viewer Quandrel v1.0"}));

TEST(ExpandFormat, WidthCompactsTheValueAndUnknownTokensToo) {
    const NamedValues named = MakeNamedValues(1, L"", L"Quandrel v1.0");
    const std::wstring longFile = L"C:\\Users\\me\\Documents\\Projects\\notes.txt";
    const std::wstring compacted = ExpandFormat(kExe, longFile, true, L"%fullpath@20%", named);
    EXPECT_LE(compacted.size(), 20u);
    EXPECT_NE(compacted.find(L"..."), std::wstring::npos) << compacted;
    // The width after "@" goes through CompactPath, so both must shorten the 40 characters of this
    // path to the same text.
    EXPECT_EQ(compacted, CompactPath(longFile, 20));
    EXPECT_EQ(ExpandFormat(kExe, longFile, true, L"%fullpath@200%", named), longFile);

    // The number is dropped before the width applies, so what gets shortened to 5 is the 7
    // characters of "%bogus%".
    const std::wstring bogus = ExpandFormat(kExe, longFile, true, L"%bogus#2@5%", named);
    EXPECT_EQ(bogus, CompactPath(L"%bogus%", 5));
    EXPECT_LE(bogus.size(), 5u);
}

TEST(CompactPath, FitsWithinTheWidthAndFailsWithAMessage) {
    // The path has exactly 8 characters and stays whole, so the width counts characters without
    // the closing NUL.
    EXPECT_EQ(CompactPath(L"C:\\a.txt", 8), L"C:\\a.txt");
    const std::wstring compacted = CompactPath(L"C:\\Program Files\\Quandrel\\Plugins\\vesp.dat", 25);
    EXPECT_LE(compacted.size(), 25u);
    EXPECT_NE(compacted.find(L"..."), std::wstring::npos) << compacted;
    try {
        CompactPath(L"C:\\a.txt", 0);
        // FAIL returns from the test and throws nothing, so the handler below runs only for the
        // error expected from CompactPath.
        FAIL() << "a width of 0 must fail";
    } catch (const base::ApiError& e) {
        EXPECT_FALSE(e.Description().empty());
        EXPECT_EQ(e.Source(), L"CompactPath");
    }
}

struct TitleCase {
    TitleFormats formats;
    // Empty when no show state is known; the title then uses the minimized format, as the table
    // below shows.
    std::optional<UINT> showState;
    bool debug;
    const char* newFilename;
    const wchar_t* expected;
};

class BuildTitleTable : public testing::TestWithParam<TitleCase> {};

TEST_P(BuildTitleTable, Builds) {
    const TitleCase& c = GetParam();
    // The four letters are what the debug rows print, with 120 being the character code of 'x'.
    const VespStatus status = MakeStatus(c.newFilename, 'v', 'F', '@', 'x');
    EXPECT_EQ(BuildTitle(L"C:\\Quand\\", L"Quandrel v1.0", c.formats, 3, status, c.showState, c.debug), c.expected);
}

// In the order normal, maximized, minimized; the first letter of each format shows in the title
// which one was picked.
const TitleFormats kThree{L"n %file%", L"x %file%", L"m %file%"};
constexpr const char* kNotes = "C:\\Users\\me\\notes.txt";

// States 1, 4, 5, 8 and 9 take the normal format, 3 the maximized one, and 0, 2, 6, 7, 11 or no
// state the minimized one. If the chosen format is empty, the first non-empty one in the order
// normal, maximized, minimized is used: state 2 with only "n" and "x" set gives "n". With three
// empty formats the title keeps its prefix and version around nothing, hence the two spaces in the
// last row.
INSTANTIATE_TEST_SUITE_P(FormatByShowState, BuildTitleTable, testing::Values(
    TitleCase{kThree, 1u, false, kNotes, L"[:] n notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 4u, false, kNotes, L"[:] n notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 5u, false, kNotes, L"[:] n notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 8u, false, kNotes, L"[:] n notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 9u, false, kNotes, L"[:] n notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 3u, false, kNotes, L"[:] x notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 0u, false, kNotes, L"[:] m notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 2u, false, kNotes, L"[:] m notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 6u, false, kNotes, L"[:] m notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 7u, false, kNotes, L"[:] m notes.txt - Quandrel v1.0"},
    TitleCase{kThree, 11u, false, kNotes, L"[:] m notes.txt - Quandrel v1.0"},
    TitleCase{kThree, std::nullopt, false, kNotes, L"[:] m notes.txt - Quandrel v1.0"},
    TitleCase{{L"", L"x", L"m"}, 1u, false, kNotes, L"[:] x - Quandrel v1.0"},
    TitleCase{{L"", L"", L"m"}, 1u, false, kNotes, L"[:] m - Quandrel v1.0"},
    TitleCase{{L"n", L"", L""}, 3u, false, kNotes, L"[:] n - Quandrel v1.0"},
    TitleCase{{L"n", L"x", L""}, 2u, false, kNotes, L"[:] n - Quandrel v1.0"},
    TitleCase{{L"", L"x", L""}, 2u, false, kNotes, L"[:] x - Quandrel v1.0"},
    TitleCase{{L"", L"", L""}, 1u, false, kNotes, L"[:]  - Quandrel v1.0"}));

// Two additions depend on the result. The version suffix is left off when the format holds a plain
// %QuandVersion% in any letter case, but not when the token carries a width. The "[:] " prefix is
// missing in the rows whose text has a colon as second character, as in "C:\" or "3:Viewer", or
// starts with "Quandrel v" in exactly that case. Debug letters go in front of the text first, so
// "v,F,..." gets the prefix even before a full path.
INSTANTIATE_TEST_SUITE_P(VersionAndPrefixes, BuildTitleTable, testing::Values(
    TitleCase{{L"%fullpath%"}, 1u, false, kNotes, L"C:\\Users\\me\\notes.txt - Quandrel v1.0"},
    TitleCase{{L"%QuandVersion%"}, 1u, false, kNotes, L"Quandrel v1.0"},
    TitleCase{{L"%file% (%QUANDVERSION%)"}, 1u, false, kNotes, L"[:] notes.txt (Quandrel v1.0)"},
    TitleCase{{L"%quandversion@20%"}, 1u, false, kNotes, L"Quandrel v1.0 - Quandrel v1.0"},
    TitleCase{{L"quandrel v%file%"}, 1u, false, kNotes, L"[:] quandrel vnotes.txt - Quandrel v1.0"},
    TitleCase{{L"%Ordinal%:%Screen%"}, 1u, false, kNotes, L"3:Viewer - Quandrel v1.0"},
    TitleCase{{L"%fullpath%"}, 1u, true, kNotes,
              L"[:] v,F,@,x (120), C:\\Users\\me\\notes.txt - Quandrel v1.0"},
    TitleCase{{L"%QuandVersion%"}, 1u, true, kNotes, L"[:] v,F,@,x (120), Quandrel v1.0"}));

TEST(VespStatus, NewFilenameNeedsANulWithinTheTextAreaAndIsAnsi) {
    VespStatus status = VespStatus::FromBytes("", 0);
    std::memset(status.TextArea, 'a', sizeof status.TextArea);
    // Without a NUL in the 512 bytes the name is empty, not cut off. One NUL in the last byte is
    // enough to make the 511 bytes before it a name.
    EXPECT_EQ(status.NewFilename(), L"");
    status.TextArea[511] = '\0';
    EXPECT_EQ(status.NewFilename(), std::wstring(511, L'a'));
    EXPECT_EQ(MakeStatus("C:\\caf\xE9").NewFilename(), L"C:\\caf\u00E9");  // code page 1252
}

TEST(BuildTitle, DirectoryItemGivesNoFileAndModeNamesAreExact) {
    // The kind 'f' marks a directory, unlike 'F' in the tables: %file% is empty and %folder% gives
    // the last part, "me". The upper-case 'V' has no mode name, so %screen% is empty too.
    const VespStatus directory = MakeStatus("C:\\Users\\me", 'V', 'f');
    EXPECT_EQ(BuildTitle(L"C:\\Quand\\", L"Q", {L"<%file%|%screen%|%folder%>"}, 1, directory, 1u, false),
              L"[:] <||me> - Q");
    const std::pair<char, const wchar_t*> modes[] = {
        {'7', L"AutoView"}, {'v', L"Viewer"}, {'x', L"Execute"}, {'m', L"Menu"}, {'s', L"Stats"},
        {'n', L""}, {'S', L""}, {'\0', L""}};
    for (const auto& [letter, name] : modes) EXPECT_EQ(ModeName(letter), name) << letter;
}

// A format of megabytes gives a title of at most kMaxTitleLength characters, built from its start; a character
// outside the basic plane at the cut is left out whole.
TEST(BuildTitle, ALongFormatIsCutAtTheLongestTitle) {
    const VespStatus status = MakeStatus("C:\\work\\a.txt");
    std::wstring format = L"%qd_fullpath%";
    while (format.size() < 4 * 1024 * 1024) format += L" %file% 100%%";
    const std::wstring title = BuildTitle(L"C:\\Quand\\", L"Q", {format}, 1, status, 1u, false);
    EXPECT_EQ(title.size(), kMaxTitleLength);
    EXPECT_TRUE(title.starts_with(L"C:\\Quand\\QDL.EXE a.txt 100% a.txt 100%")) << base::ToNarrow(title.substr(0, 60), CP_UTF8);

    // "[:] " and a text that puts a surrogate pair across the last place.
    std::wstring pairs = std::wstring(kMaxTitleLength - 7, L'x');
    for (int i = 0; i < 8; ++i) pairs += L"\U0001F600";
    const std::wstring cut = BuildTitle(L"C:\\Quand\\", L"Q", {pairs}, 1, status, 1u, false);
    EXPECT_EQ(cut.size(), kMaxTitleLength - 1);
    EXPECT_TRUE(IS_HIGH_SURROGATE(cut[cut.size() - 2]) && IS_LOW_SURROGATE(cut.back()));
}

}  // namespace
}  // namespace rubrant_classic
