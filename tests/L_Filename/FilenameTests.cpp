// The file-name helpers against the real file system, with ANSI code page 1252 and OEM 437.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "base/WinError.h"
#include "status/L_Filename.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using vesp::AnsiToWide;
using vesp::FindFiles;
using vesp::FirstFile;
using vesp::FullPath;
using vesp::LongPath;
using vesp::ShortPath;
using vesp::WideToAnsi;

void Touch(const fs::path& file) {
    base::UniqueFile handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    if (!handle) base::ThrowLastError(L"CreateFileW");
}

std::string Ansi(const fs::path& path) { return WideToAnsi(path.wstring(), CP_ACP); }

// The system's own 8.3 alias: aliases are generated, never written down here.
std::wstring SystemShortName(const fs::path& file) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(file.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) base::ThrowLastError(L"GetShortPathNameW");
    return fs::path(buffer).filename().wstring();
}

template <typename Call>
DWORD ErrorCodeOf(Call call) {
    try {
        call();
    } catch (const base::WinError& e) {
        return e.code();
    }
    return ERROR_SUCCESS;
}

// Puts the current folder back before the temporary folder is removed.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) {
        wchar_t old[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, old);
        old_ = old;
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }

private:
    std::wstring old_;
};

TEST(FilenameConversion, UsesTheNamedCodePage) {
    struct Case {
        std::wstring wide;
        UINT codePage;
        std::string bytes;
    };
    const Case cases[] = {
        {L"\u00e9t\u00e9", CP_ACP, "\xE9t\xE9"},
        {L"\u00e9t\u00e9", CP_OEMCP, "\x82t\x82"},
        {L"plain", CP_OEMCP, "plain"},
        {L"", CP_ACP, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.wide) + " in code page " + std::to_string(c.codePage));
        EXPECT_EQ(WideToAnsi(c.wide, c.codePage), c.bytes);
        EXPECT_EQ(AnsiToWide(c.bytes, c.codePage), c.wide);
    }
    // Characters the code page lacks: the system's replacement, not an error.
    EXPECT_EQ(WideToAnsi(L"\u0436x", CP_ACP), "?x");
    EXPECT_EQ(ErrorCodeOf([] { AnsiToWide("x", 12345); }), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ErrorCodeOf([] { WideToAnsi(L"x", 12345); }), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FilenamePathForms, ShortAndLongFormsRoundTrip) {
    testing_support::TempFolder temp;
    const fs::path folder = temp.MakeFolder(L"Folder with a long name");
    for (const wchar_t* name : {L"Long file name.text", L"\u00e9t\u00e9.txt", L"abc.txt"}) {
        const fs::path file = folder / name;
        Touch(file);
        SCOPED_TRACE(testing_support::Narrow(file.wstring()));
        const std::string shortPath = ShortPath(file.wstring());
        wchar_t expected[MAX_PATH];
        ASSERT_NE(GetShortPathNameW(file.c_str(), expected, MAX_PATH), 0u);
        EXPECT_EQ(shortPath, WideToAnsi(expected, CP_ACP));
        EXPECT_EQ(shortPath.find(' '), std::string::npos);
        EXPECT_EQ(LongPath(AnsiToWide(shortPath, CP_ACP)), file.wstring());
    }
    // A missing path cannot be made long: it comes back as given.
    const std::wstring missing = (folder / L"MISSIN~1.TXT").wstring();
    EXPECT_EQ(LongPath(missing), missing);
    EXPECT_EQ(ErrorCodeOf([&] { ShortPath(missing); }), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FilenamePathForms, ShortPathHandlesPathsBeyondTheOldLengthLimit) {
    testing_support::TempFolder temp;
    std::wstring deep = L"\\\\?\\" + temp.path().wstring();
    while (deep.size() < 2 * MAX_PATH) {
        deep += L"\\A folder name long enough to need an alias";
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const std::wstring file = deep + L"\\Deep file name.text";
    Touch(file);
    const std::wstring longForm = file.substr(4);

    const std::string shortPath = ShortPath(longForm);
    EXPECT_LT(shortPath.size(), longForm.size());
    EXPECT_EQ(shortPath.substr(0, 3), WideToAnsi(longForm.substr(0, 3)));
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + AnsiToWide(shortPath)).c_str()), INVALID_FILE_ATTRIBUTES);
    // Already in the long-path form: used as given, and the answer keeps that form.
    EXPECT_EQ(ShortPath(file), "\\\\?\\" + shortPath);
}

TEST(FilenamePathForms, RelativePathsUseTheCurrentFolder) {
    testing_support::TempFolder temp;
    Touch(temp / L"Long file name.text");
    CurrentFolder current(temp.path());

    EXPECT_EQ(ShortPath(L"Long file name.text"), WideToAnsi(SystemShortName(temp / L"Long file name.text")));

    struct Case {
        std::wstring input;
        std::wstring full;
        std::wstring name;
    };
    const std::wstring base = temp.path().wstring();
    const Case cases[] = {
        {L"a.txt", base + L"\\a.txt", L"a.txt"},
        {L"sub\\..\\b.txt", base + L"\\b.txt", L"b.txt"},
        // Longer than its input: the answer needs a second call.
        {L".", base, temp.path().filename().wstring()},
        {L"C:\\x\\", L"C:\\x\\", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.input));
        size_t namePart = 12345;
        const std::wstring full = FullPath(c.input, &namePart);
        EXPECT_EQ(full, c.full);
        ASSERT_LE(namePart, full.size());
        EXPECT_EQ(full.substr(namePart), c.name);
        EXPECT_EQ(FullPath(c.input), c.full);
    }
}

// A tree whose folder and file names carry letters that the two code pages encode differently.
class FilenameFindFiles : public testing::Test {
protected:
    void SetUp() override {
        accented_ = temp_.MakeFolder(L"Dossier \u00e9");
        plain_ = temp_.MakeFolder(L"plain");
        for (const fs::path& folder : {accented_, plain_}) {
            for (const wchar_t* name : {L"\u00e9t\u00e9.txt", L"\u00e9\u00c3.txt", L"Long file name.text", L"xyz.txt"})
                Touch(folder / name);
        }
    }

    testing_support::TempFolder temp_;
    fs::path accented_;
    fs::path plain_;
    // How the host may write the accented folder: in the OEM code page it names nothing.
    std::string accentedOem_ = Ansi(temp_.path()) + "\\Dossier \x82";
};

TEST_F(FilenameFindFiles, ResolvesEachWayTheHostMayHaveWrittenTheName) {
    struct Case {
        const char* label;
        std::string name;
        std::wstring expected;
        bool existsAsWritten;  // then found without a listing, where its folder exists
    };
    const std::wstring shortName = SystemShortName(plain_ / L"Long file name.text");
    const Case cases[] = {
        {"short name", WideToAnsi(shortName), L"Long file name.text", true},
        {"ANSI", "\xE9t\xE9.txt", L"\u00e9t\u00e9.txt", true},
        {"OEM", "\x82t\x82.txt", L"\u00e9t\u00e9.txt", false},
        // Through OEM and back to ANSI: the A-tilde that OEM lacks became a plain A.
        {"OEM to ANSI", "\xE9" "A.txt", L"\u00e9\u00c3.txt", false},
        // Converted from OEM to ANSI twice: e-acute became theta, then T.
        {"OEM to ANSI twice", "TtT.txt", L"\u00e9t\u00e9.txt", false},
    };
    for (const Case& c : cases) {
        // In the folder written in OEM every case needs the listing; in the plain one only some.
        for (const auto& [folderText, folder] : {std::pair{accentedOem_, accented_}, std::pair{Ansi(plain_), plain_}}) {
            SCOPED_TRACE(std::string(c.label) + " in " + folderText);
            const std::string path = folderText + "\\" + c.name;
            const std::wstring expected =
                folder == plain_ && c.existsAsWritten ? AnsiToWide(path) : (folder / c.expected).wstring();
            EXPECT_EQ(FindFiles(path, 0, false), std::vector<std::wstring>{expected});
            EXPECT_EQ(FirstFile(path), expected);
        }
    }
}

TEST_F(FilenameFindFiles, ResolvesFoldersFromTheTopDown) {
    // Each level written another way; none of the intermediate paths exists as written.
    const fs::path inner = temp_.MakeFolder(L"Dossier \u00e9\\Sous \u00c3\u00e9");
    Touch(inner / L"\u00e9t\u00e9.txt");
    const std::string path = accentedOem_ + "\\Sous A" "\xE9" "\\\x82t\x82.txt";
    EXPECT_EQ(FindFiles(path, 0, false), std::vector<std::wstring>{(inner / L"\u00e9t\u00e9.txt").wstring()});
    // In the long-path form the volume part is kept and never listed.
    EXPECT_EQ(FindFiles("\\\\?\\" + path, 0, false),
              std::vector<std::wstring>{L"\\\\?\\" + (inner / L"\u00e9t\u00e9.txt").wstring()});
    // A path ending in a backslash names the resolved folder.
    EXPECT_EQ(FindFiles(accentedOem_ + "\\Sous A" "\xE9" "\\", 0, false),
              std::vector<std::wstring>{inner.wstring() + L"\\"});
}

TEST_F(FilenameFindFiles, ReturnsAnExistingPathAsGivenWithoutListing) {
    const std::string base = Ansi(plain_);
    // A listing would turn each of these into the long name as the file system spells it.
    const std::string cases[] = {
        base + "\\" + WideToAnsi(SystemShortName(plain_ / L"Long file name.text")),
        base + "\\XYZ.TXT",
        base + "\\..\\plain\\xyz.txt",
        base + "\\",
        base,
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FindFiles(path, 0, false), std::vector<std::wstring>{AnsiToWide(path)});
    }
}

TEST_F(FilenameFindFiles, NameThatMatchesNoEntry) {
    // Same shape as the entries, so the listing finds candidates that all fail the comparisons.
    const std::string path = accentedOem_ + "\\q\x82q.txt";
    EXPECT_TRUE(FindFiles(path, 0, false).empty());
    const std::wstring expected = accented_.wstring() + L"\\q\u201aq.txt";  // the name read as ANSI
    EXPECT_EQ(FindFiles(path, 0, true), std::vector<std::wstring>{expected});
    EXPECT_EQ(FirstFile(path), expected);
}

TEST_F(FilenameFindFiles, WithoutABackslashListsTheCurrentFolder) {
    CurrentFolder current(accented_);
    EXPECT_EQ(FindFiles("\x82t\x82.txt", 0, false), std::vector<std::wstring>{L"\u00e9t\u00e9.txt"});
    EXPECT_EQ(FirstFile("q\x82q.txt"), L"q\u201aq.txt");
}

// Runs call on a thread with a small stack: a resolver that took stack per part of a path would overflow it.
template <typename Call>
void OnSmallStack(Call call) {
    struct Context {
        Call* call;
        static DWORD WINAPI Run(void* context) {
            (*static_cast<Context*>(context)->call)();
            return 0;
        }
    } context{&call};
    base::UniqueHandle thread(CreateThread(nullptr, 256 * 1024, &Context::Run, &context,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0);
}

// Paths of 16,000 parts resolve or fail quickly, in a stack that does not grow with them.
TEST_F(FilenameFindFiles, DeepPathsResolveOrFailQuickly) {
    constexpr int kParts = 16000;
    std::string backslashes(kParts, '\\');
    std::string missingParts;
    for (int i = 0; i < kParts; ++i) missingParts += "\\a";
    const auto within = [](auto call) {
        const auto start = std::chrono::steady_clock::now();
        OnSmallStack(call);
        return std::chrono::steady_clock::now() - start;
    };
    // Empty parts name the folder they follow: the name is resolved in the accented folder.
    std::vector<std::wstring> found;
    const auto resolving = within([&] { found = FindFiles(accentedOem_ + backslashes + "\x82t\x82.txt", 0, false); });
    EXPECT_EQ(found, std::vector<std::wstring>{(accented_ / L"\u00e9t\u00e9.txt").wstring()});
    EXPECT_LT(resolving, std::chrono::seconds(10));

    // Nothing below the temporary folder has a name of one letter: the first missing part ends the search.
    for (const std::string& path : {Ansi(temp_.path()) + missingParts, accentedOem_ + missingParts + "\\x.txt"}) {
        SCOPED_TRACE(path.substr(0, 80));
        DWORD code = ERROR_SUCCESS;
        const auto refusing = within([&] { code = ErrorCodeOf([&] { FirstFile(path); }); });
        EXPECT_THAT(code, ::testing::AnyOf(static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
                                           static_cast<DWORD>(ERROR_FILE_NOT_FOUND)));
        EXPECT_LT(refusing, std::chrono::seconds(10));
    }
}

TEST(FilenameFindFilesLimit, MaxCountLimitsSeveralMatches) {
    testing_support::TempFolder temp;
    // Letters that ANSI lacks all become "?": one 8-bit name for three entries.
    const std::set<std::wstring> all = {(temp / L"\u0436b.txt").wstring(), (temp / L"\u0449b.txt").wstring(),
                                        (temp / L"\u044eb.txt").wstring()};
    for (const std::wstring& file : all) Touch(file);
    const std::string path = Ansi(temp.path()) + "\\?b.txt";

    const std::pair<int16_t, size_t> cases[] = {{0, 3}, {-1, 3}, {1, 1}, {2, 2}, {3, 3}, {100, 3}};
    for (const auto& [maxCount, expectedCount] : cases) {
        SCOPED_TRACE(maxCount);
        const std::vector<std::wstring> found = FindFiles(path, maxCount, false);
        EXPECT_EQ(found.size(), expectedCount);
        EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()).size(), found.size());
        for (const std::wstring& file : found) EXPECT_TRUE(all.count(file)) << testing_support::Narrow(file);
    }
    EXPECT_TRUE(all.count(FirstFile(path)));
}

TEST_F(FilenameFindFiles, FailuresCarryTheSystemCode) {
    // No entry of that length and dot position: the listing itself fails, even with a fallback.
    const std::string unlisted = accentedOem_ + "\\nothing-this-long.txt";
    EXPECT_EQ(ErrorCodeOf([&] { FindFiles(unlisted, 0, false); }), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ErrorCodeOf([&] { FirstFile(unlisted); }), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A folder part that cannot be resolved fails the whole path.
    const std::string missingFolder = Ansi(temp_.path()) + "\\no-such-folder-anywhere\\xyz.txt";
    EXPECT_EQ(ErrorCodeOf([&] { FindFiles(missingFolder, 0, true); }), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    const DWORD drives = GetLogicalDrives();
    char letter = 'Z';
    while (letter > 'D' && (drives & (1u << (letter - 'A')))) --letter;
    ASSERT_FALSE(drives & (1u << (letter - 'A')));
    const std::string missingDrive = std::string(1, letter) + ":\\folder\\xyz.txt";
    // Wine answers a drive it has no device for with either code, depending on its mount manager.
    EXPECT_THAT(ErrorCodeOf([&] { FindFiles(missingDrive, 0, true); }),
                ::testing::AnyOf(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)));
}

}  // namespace
