// The script hosts' settings file: switches per script file and the guard's time limit, as a user
// writes them by hand and as the hosts write them.
#include <gtest/gtest.h>

#include "base/Handles.h"
#include "base/HostSettings.h"
#include "base/Module.h"
#include "base/WinError.h"
#include "tests/support/TestSupport.h"

using namespace base;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

namespace {

TEST(HostSettings, ValuesAsTheUserMayWriteThem) {
    const struct {
        const wchar_t* value;
        bool on;
    } switches[] = {{L"0", false}, {L" 0 ", false}, {L"1", true}, {L"", true}, {L"00", true}, {L"off", true}};
    for (const auto& c : switches) EXPECT_EQ(ParseScriptSwitch(c.value), c.on) << testing_support::Narrow(c.value);

    const struct {
        const wchar_t* value;
        unsigned seconds;
    } limits[] = {{L"", kDefaultScriptTimeLimit}, {L"0", 0},       {L" 25 ", 25},
                  {L"-5", kDefaultScriptTimeLimit}, {L"7s", kDefaultScriptTimeLimit},
                  {L"99999999999999999999", kMaxScriptTimeLimit}};
    for (const auto& c : limits) EXPECT_EQ(ParseScriptTimeLimit(c.value), c.seconds) << testing_support::Narrow(c.value);
}

TEST(HostSettings, FileBesideTheProgram) {
    EXPECT_EQ(HostSettings::ForProgram(L"C:\\Tools\\Corvel.exe").Path(), L"C:\\Tools\\Corvel.ini");
    EXPECT_EQ(ProgramSibling(L"C:\\a.b\\Orbinet", L".log"), L"C:\\a.b\\Orbinet.log");
}

TEST(HostSettings, MissingFileMeansEverythingOnAndTheDefaultLimit) {
    TempFolder temp;
    const HostSettings settings((temp / L"Corvel.ini").wstring());
    EXPECT_TRUE(settings.ScriptSwitchedOn(L"any.js"));
    EXPECT_EQ(settings.ScriptTimeLimit(), kDefaultScriptTimeLimit);
    EXPECT_FALSE(std::filesystem::exists(temp / L"Corvel.ini")) << "reading made the file";
}

TEST(HostSettings, ReadsAFileWrittenByHand) {
    TempFolder temp;
    WriteFileBytes(temp / L"Corveltray.ini",
                   "[General]\r\nScriptTimeLimit=0\r\n[Scripts]\r\noff.js=0\r\non.js=1\r\nOther.VBS = 0\r\n");
    const HostSettings settings((temp / L"Corveltray.ini").wstring());
    EXPECT_FALSE(settings.ScriptSwitchedOn(L"off.js"));
    EXPECT_FALSE(settings.ScriptSwitchedOn(L"other.vbs")) << "file names ignore case";
    EXPECT_TRUE(settings.ScriptSwitchedOn(L"on.js"));
    EXPECT_TRUE(settings.ScriptSwitchedOn(L"unlisted.js"));
    EXPECT_EQ(settings.ScriptTimeLimit(), 0u);
}

TEST(HostSettings, WritesCreateTheFileAndKeepOtherKeys) {
    TempFolder temp;
    const std::filesystem::path file = temp / L"Orbinet.ini";
    const HostSettings settings(file.wstring());
    // A name outside the ANSI code page survives: a new file is made in UTF-16.
    const std::wstring greek = L"\x03b1\x03b2.js";
    settings.SetScriptSwitch(greek, false);
    settings.SetScriptSwitch(L"b.js", false);
    settings.SetScriptSwitch(L"b.js", true);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ReadFileBytes(file).substr(0, 2), "\xFF\xFE");
    EXPECT_FALSE(settings.ScriptSwitchedOn(greek));
    EXPECT_TRUE(settings.ScriptSwitchedOn(L"b.js"));

    // A file the user wrote keeps its encoding and its other entries.
    const std::filesystem::path own = temp / L"Corvel.ini";
    WriteFileBytes(own, "; mine\r\n[General]\r\nScriptTimeLimit=30\r\n");
    const HostSettings edited(own.wstring());
    edited.SetScriptSwitch(L"x.js", false);
    EXPECT_EQ(edited.ScriptTimeLimit(), 30u);
    EXPECT_FALSE(edited.ScriptSwitchedOn(L"x.js"));
    const std::string text = ReadFileBytes(own);
    EXPECT_EQ(text.rfind("; mine", 0), 0u) << text;
    EXPECT_NE(text.find("x.js=0"), std::string::npos) << text;
}

// A key as the profile functions read it, as any other reader of the file would.
std::wstring ProfileValue(const std::filesystem::path& ini, const wchar_t* section, const wchar_t* key) {
    wchar_t value[64] = {};
    ::GetPrivateProfileStringW(section, key, L"(none)", value, static_cast<DWORD>(std::size(value)), ini.c_str());
    return value;
}

TEST(HostSettings, ANameNoKeyHoldsAsItIsReadsBackAndLeavesTheOtherLinesAlone) {
    // The user's own file, in the ANSI code page without a byte-order mark, with a key "a" and a section
    // after [Scripts] that a careless write would swallow or split.
    const std::string own = "; mine\r\n[General]\r\nScriptTimeLimit=30\r\n[Scripts]\r\na=1\r\nother.js=0\r\n"
                            "[Later]\r\nkept=yes\r\n";
    const std::wstring names[] = {L"a=b.js", L"[old] x.js", L";semi.js", L"\x03bb\x03bb.js", L"<angle.js",
                                  L"100% sure.js", L"plain name.js"};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(testing_support::Narrow(name));
        TempFolder temp;
        const std::filesystem::path file = temp / L"Corvel.ini";
        WriteFileBytes(file, own);
        const HostSettings settings(file.wstring());
        ASSERT_TRUE(settings.ScriptSwitchedOn(name));
        settings.SetScriptSwitch(name, false);
        const std::string once = ReadFileBytes(file);
        // Stored once: a second switch replaces the first line instead of adding one.
        settings.SetScriptSwitch(name, false);
        EXPECT_EQ(ReadFileBytes(file), once);
        EXPECT_FALSE(HostSettings(file.wstring()).ScriptSwitchedOn(name)) << once;
        EXPECT_TRUE(settings.ScriptSwitchedOn(L"a.js")) << once;
        EXPECT_EQ(ProfileValue(file, L"Scripts", L"a"), L"1") << once;
        EXPECT_EQ(ProfileValue(file, L"Scripts", L"other.js"), L"0") << once;
        EXPECT_EQ(ProfileValue(file, L"General", L"ScriptTimeLimit"), L"30") << once;
        EXPECT_EQ(ProfileValue(file, L"Later", L"kept"), L"yes") << once;
        EXPECT_EQ(once.rfind("; mine", 0), 0u) << once;
        EXPECT_NE(once.substr(0, 2), "\xFF\xFE") << "the user's file changed its encoding";
        settings.SetScriptSwitch(name, true);
        EXPECT_TRUE(HostSettings(file.wstring()).ScriptSwitchedOn(name)) << ReadFileBytes(file);
    }
    // The escaped form, as the documentation gives it.
    EXPECT_EQ(ScriptSwitchKey(L"a=b.js", false), L"<a%003Db.js");
    EXPECT_EQ(ScriptSwitchKey(L"\x03bb.js", true), L"\x03bb.js");
    EXPECT_EQ(ScriptSwitchKey(L"\x03bb.js", false), L"<%03BB.js");
}

TEST(HostSettings, AFileThatCannotBeWrittenRaisesAndKeepsItsBytes) {
    struct Case {
        const char* name;
        enum { kMissingFolder, kFolderOfThatName, kLockedFile, kReadOnlyFile } kind;
    };
    const Case cases[] = {{"missing folder", Case::kMissingFolder},
                          {"a folder of that name", Case::kFolderOfThatName},
                          {"a file another program holds", Case::kLockedFile},
                          {"a read-only file", Case::kReadOnlyFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        std::filesystem::path file = temp / L"Corvel.ini";
        base::UniqueFile lock;
        const std::string own = "[General]\r\nScriptTimeLimit=3\r\n";
        if (c.kind == Case::kMissingFolder) file = temp / L"missing\\Corvel.ini";
        if (c.kind == Case::kFolderOfThatName) std::filesystem::create_directory(file);
        if (c.kind == Case::kReadOnlyFile) {
            WriteFileBytes(file, own);
            ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (c.kind == Case::kLockedFile) {
            WriteFileBytes(file, own);
            // As an editor may hold it: others may read, nobody may write.
            lock.reset(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(lock);
        }
        const HostSettings settings(file.wstring());
        EXPECT_THROW(settings.SetScriptSwitch(L"a.js", false), base::WinError);
        EXPECT_TRUE(settings.ScriptSwitchedOn(L"a.js"));
        if (c.kind == Case::kLockedFile || c.kind == Case::kReadOnlyFile) {
            EXPECT_EQ(settings.ScriptTimeLimit(), 3u);
            lock.reset();
            EXPECT_EQ(ReadFileBytes(file), own);
            ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // the temporary folder goes
        }
    }
}

}  // namespace
