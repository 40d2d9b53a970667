// The script hosts' settings file: switches per script file and the guard's time limit, as a user
// writes them by hand and as the hosts write them.
#include <gtest/gtest.h>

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

TEST(HostSettings, AFolderThatCannotBeWrittenRaises) {
    TempFolder temp;
    const HostSettings settings((temp / L"missing\\Corvel.ini").wstring());
    EXPECT_THROW(settings.SetScriptSwitch(L"a.js", false), base::WinError);
}

}  // namespace
