// rubrant-classic.exe end to end under Wine, serving host simulators. Each case copies the exe into a private
// folder with its own settings file, so that its settings and its single-instance mutex are its own.
// The program is ended by posting WM_CLOSE to its hidden main form (found by class and process id), and
// menu items are chosen by posting the form the WM_COMMAND the tray menu would send.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/HostSim.h"
#include "QuandVersion.h"
#include "tests/support/TestSupport.h"
#include "base/Text.h"
#include "rubrant-classic/modCompactPath.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The form's class carries a key of the program file's path after this prefix.
constexpr wchar_t kFormClassPrefix[] = L"rubrant-classic.frmMain-";
constexpr WPARAM kIdTrayAbout = 201;
constexpr WPARAM kIdTrayIcon = 204;
const std::wstring kHostVersion = L"Quandrel v3.70";

std::wstring Title(const std::wstring& body, const std::wstring& version = kHostVersion) {
    return L"[:] " + body + L" - " + version;
}

std::string IniPaths(std::initializer_list<fs::path> folders) {
    std::string text = "[Paths]\r\n";
    for (const fs::path& folder : folders) text += Narrow(folder.wstring()) + "\r\n";
    return text;
}

FILETIME LastWriteTime(const fs::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
}

FILETIME Plus(FILETIME time, ULONGLONG ticks) {
    ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
    value.QuadPart += ticks;
    return {value.LowPart, value.HighPart};
}

void SetLastWriteTime(const fs::path& file, const FILETIME& time) {
    base::UniqueFile handle(CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(handle) << GetLastError();
    ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &time)) << GetLastError();
}

class ClassicApp : public ::testing::Test {
protected:
    ClassicApp() : appFolder_(temp_.MakeFolder(L"app")) {
        fs::copy_file(ProgramPath(L"rubrant-classic.exe"), exePath());
    }

    fs::path exePath() const { return appFolder_ / L"rubrant-classic.exe"; }
    fs::path iniPath() const { return appFolder_ / L"rubrant-classic.ini"; }
    fs::path Folder(const wchar_t* name) const { return temp_.MakeFolder(name); }
    void WriteIni(const std::string& text) { WriteFileBytes(iniPath(), text); }

    std::unique_ptr<ChildProcess> Start(const std::wstring& arguments = L"") {
        return std::make_unique<ChildProcess>(exePath(), arguments);
    }
    static HWND Form(const ChildProcess& app) {
        HWND form = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            for (HWND window : WindowsOfProcess(app.pid()))
                if (ClassName(window).rfind(kFormClassPrefix, 0) == 0) form = window;
            return form != nullptr;
        }));
        return form;
    }
    static void Close(ChildProcess& app) {
        ASSERT_TRUE(PostMessageW(Form(app), WM_CLOSE, 0, 0));
        EXPECT_EQ(app.WaitForExit(), std::optional<DWORD>(0));
    }
    static bool TitleBecomes(const HostSim& host, const std::wstring& title) {
        return WaitUntil([&] { return host.Title() == title; });
    }
    static void ExpectTitle(const HostSim& host, const std::wstring& title) {
        EXPECT_TRUE(TitleBecomes(host, title)) << "title: " << Narrow(host.Title()) << "\nwanted: " << Narrow(title);
    }

    TempFolder temp_;
    fs::path appFolder_;
};

TEST_F(ClassicApp, TitlesFollowStatusAndShowStateAndExitRestoresTheHostVersion) {
    HostSim host(Folder(L"host"));
    // A status file in a folder without QDL.EXE: its window gets the unknown version text.
    HostSim other(Folder(L"other"));
    const fs::path bare = Folder(L"bare");
    fs::copy_file(other.statusPath(), bare / L"vesp.dat");
    WriteIni("[General]\r\nInterval=100\r\n"
             "[Formatting]\r\nNormal=N %item% [%screen%]\r\nMaximized=M %folder#-1%\\%item%\r\nMinimized=m %item@5%\r\n" +
             IniPaths({host.folder(), bare}));
    auto app = Start();

    ExpectTitle(host, Title(L"N host []"));
    ExpectTitle(other, Title(L"N other []", L"Quandrel v?.??"));
    host.Status("screen=v file=C:\\work\\a.txt");
    ExpectTitle(host, Title(L"N a.txt [Viewer]"));
    host.Status("screen=x file=C:\\work\\longer-name.txt");
    ExpectTitle(host, Title(L"N longer-name.txt [Execute]"));

    // The show state alone retitles: no status is written meanwhile.
    const struct {
        const char* command;
        std::wstring title;
    } states[] = {
        {"show max", Title(L"M work\\longer-name.txt")},
        {"show min", Title(L"m " + rubrant_classic::CompactPath(L"longer-name.txt", 5))},
        {"show normal", Title(L"N longer-name.txt [Execute]")},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.command);
        host.Send(state.command);
        host.Sync();
        ExpectTitle(host, state.title);
    }

    Close(*app);
    EXPECT_EQ(host.Title(), kHostVersion);
    EXPECT_TRUE(host.WaitForLine([](const std::string& l) { return l == "title-set Quandrel v3.70"; }));
    EXPECT_EQ(other.Title(), L"Quandrel v?.??");
}

// A settings file of megabytes: 100,000 folders that are gone before the live host's, then a format of 4 MB. The
// interval is far beyond the deadlines, so only the read at start can title the host; the deadlines are those of
// a loaded machine (the benchmark measures the time).
TEST_F(ClassicApp, HugeSettingsFilesStillTitleTheLiveHostAtStart) {
    HostSim host(Folder(L"live"), HostSimOptions{.extraArguments = L"--quiet"});
    const auto titled = [&](const std::wstring& title) {
        return WaitUntil(
            [&] {
                host.Lines();  // the simulator prints every title it gets: its pipe must not fill
                return host.Title() == title;
            },
            90s);
    };
    const std::string general = "[General]\r\nInterval=600000\r\n";
    std::string paths = general + "[Formatting]\r\nNormal=%item%\r\n[Paths]\r\n";
    const std::string gone = Narrow((temp_.path() / L"gone").wstring());
    for (int i = 0; i < 100000; ++i) paths += gone + "\\Host " + std::to_string(i) + "\r\n";
    WriteIni(paths + Narrow(host.folder().wstring()) + "\r\n");
    {
        auto app = Start();
        EXPECT_TRUE(titled(Title(L"live"))) << Narrow(host.Title());
        Close(*app);
    }

    std::string format;
    while (format.size() < 4 * 1024 * 1024) format += "%item% ";
    WriteIni(general + "[Formatting]\r\nNormal=" + format + "\r\n" + IniPaths({host.folder()}));
    std::wstring expected = L"[:] ";
    while (expected.size() < 32767) expected += L"live ";
    expected.resize(32767);
    auto app = Start();
    EXPECT_TRUE(titled(expected)) << Narrow(host.Title().substr(0, 80)) << " (" << host.Title().size() << " characters)";
    Close(*app);
}

// An installer closing programs to replace their files asks first, then ends the session for them:
// the program gives the titles back and ends, as at Exit, instead of lingering without its icon.
TEST_F(ClassicApp, EndsLikeExitWhenAnInstallerClosesIt) {
    HostSim host(Folder(L"host"));
    WriteIni("[General]\r\nInterval=100\r\n[Formatting]\r\nNormal=N %item%\r\n" + IniPaths({host.folder()}));
    auto app = Start();
    ExpectTitle(host, Title(L"N host"));
    const HWND form = Form(*app);

    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    EXPECT_EQ(host.Title(), Title(L"N host")) << "asking is not yet ending";
    SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
    EXPECT_EQ(app->WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(host.Title(), kHostVersion);
}

TEST_F(ClassicApp, TrustedFileTimeThatDoesNotMoveMeansTheFileIsNotRead) {
    HostSim host(Folder(L"host"));
    WriteIni("[General]\r\nInterval=100\r\nTrustFileTime=yes\r\n"
             "[Formatting]\r\nNormal=N %item%\r\nMaximized=M %item%\r\n" + IniPaths({host.folder()}));
    auto app = Start();
    host.Status("file=C:\\work\\a.txt");
    ExpectTitle(host, Title(L"N a.txt"));

    // A newer status with the old last-write time, put in place at once so that no tick sees a half-done file.
    const FILETIME oldTime = LastWriteTime(host.statusPath());
    std::string bytes = ReadFileBytes(host.statusPath());
    const size_t at = bytes.find("a.txt");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'b';
    bytes[0] = static_cast<char>(bytes[0] + 1);
    const fs::path staged = host.folder() / L"vesp.new";
    WriteFileBytes(staged, bytes);
    SetLastWriteTime(staged, oldTime);
    ASSERT_TRUE(WaitUntil([&] {
        return MoveFileExW(staged.c_str(), host.statusPath().c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }));
    ASSERT_EQ(ReadFileBytes(host.statusPath()), bytes);

    // A retitle after the swap shows the status it still holds.
    host.Send("show max");
    host.Sync();
    ExpectTitle(host, Title(L"M a.txt"));
    // Once the time moves on, the new status is read.
    SetLastWriteTime(host.statusPath(), Plus(oldTime, 10'000'000));
    ExpectTitle(host, Title(L"M b.txt"));
    Close(*app);
}

TEST_F(ClassicApp, EditingTheSettingsFileRestoresAndRebuildsTheTitles) {
    HostSim host(Folder(L"host"));
    const std::string paths = IniPaths({host.folder()});
    WriteIni("[General]\r\nInterval=100\r\n[Formatting]\r\nNormal=old %item%\r\n" + paths);
    auto app = Start();
    host.Status("file=C:\\work\\a.txt");
    ExpectTitle(host, Title(L"old a.txt"));

    // The program checks its settings file every 10 s.
    WriteIni("[General]\r\nInterval=150\r\n[Formatting]\r\nNormal=new %item% #%ordinal%\r\n" + paths);
    SetLastWriteTime(iniPath(), Plus(LastWriteTime(iniPath()), 10'000'000));
    EXPECT_TRUE(WaitUntil([&] { return host.Title() == Title(L"new a.txt #1"); }, 40s)) << Narrow(host.Title());
    // On the way the reload gave the window its own title back.
    EXPECT_TRUE(host.WaitForLine([](const std::string& l) { return l == "title-set Quandrel v3.70"; }));
    Close(*app);
}

TEST_F(ClassicApp, SecondInstanceHandsItsFolderToTheFirstAndEnds) {
    HostSim first(Folder(L"first"));
    HostSim second(Folder(L"second"));
    // No "Paths": each instance's folder comes from its command line. Debug is on in any letter case.
    WriteIni("[General]\r\nInterval=100\r\nDebug=YES\r\n[Formatting]\r\nNormal=%item% #%ordinal%\r\n");
    auto app = Start(first.folder().wstring());
    const std::wstring prefix = L"n,D,@,  (32), ";
    ExpectTitle(first, Title(prefix + L"first #1"));

    ChildProcess handOver(exePath(), second.folder().wstring());
    EXPECT_EQ(handOver.WaitForExit(), std::optional<DWORD>(0));
    ExpectTitle(second, Title(prefix + L"second #2"));

    // A folder the first instance tracks already changes nothing there; the second instance still ends.
    ChildProcess again(exePath(), first.folder().wstring());
    EXPECT_EQ(again.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(app->IsRunning());
    // The first instance's button reads "(track path)" again: a further hand-over still arrives.
    HostSim third(Folder(L"third"));
    ChildProcess last(exePath(), third.folder().wstring());
    EXPECT_EQ(last.WaitForExit(), std::optional<DWORD>(0));
    ExpectTitle(third, Title(prefix + L"third #3"));
    // The program file by its 8.3 name is the same program: its folder is handed over too.
    HostSim fourth(Folder(L"fourth"));
    const FileSpellings spellings(exePath());
    const auto shortName = std::find_if(spellings.all().begin(), spellings.all().end(),
                                        [](const auto& spelling) { return spelling.what == "8.3 name"; });
    ASSERT_NE(shortName, spellings.all().end());
    ChildProcess bySpelling(shortName->path, fourth.folder().wstring());
    EXPECT_EQ(bySpelling.WaitForExit(), std::optional<DWORD>(0));
    ExpectTitle(fourth, Title(prefix + L"fourth #4"));

    Close(*app);
    for (const HostSim* host : {&first, &second, &third, &fourth}) EXPECT_EQ(host->Title(), kHostVersion);
}

TEST_F(ClassicApp, AboutBoxAndHideIconConfirmation) {
    WriteIni("[Paths]\r\n" + Narrow(Folder(L"empty").wstring()) + "\r\n");
    auto app = Start();
    const HWND form = Form(*app);

    ASSERT_TRUE(PostMessageW(form, WM_COMMAND, kIdTrayAbout, 0));
    auto about = WaitForMessageBox(app->pid());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->caption, L"Quandrel Captrix");
    EXPECT_EQ(about->text.rfind(L"Quandrel Captrix v" QUAND_VERSION_RELEASE_WTEXT L"\r\n", 0), 0u) << Narrow(about->text);
    const std::wstring tail = L"\r\n\r\n" + exePath().wstring();
    ASSERT_GT(about->text.size(), tail.size());
    EXPECT_TRUE(base::EqualsNoCase(about->text.substr(about->text.size() - tail.size()), tail)) << Narrow(about->text);
    AnswerMessageBox(about->window, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return MessageBoxesOf(app->pid()).empty(); }));

    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(PostMessageW(form, WM_COMMAND, kIdTrayIcon, 0));
        auto question = WaitForMessageBox(app->pid());
        ASSERT_TRUE(question);
        EXPECT_EQ(question->caption, L"Quandrel Captrix");
        const std::wstring start = L"Are you certain you want to hide the icon for Quandrel Captrix?\r\n\r\n"
                                   L"(You can switch it back on by manually editing the file\r\n\"";
        EXPECT_EQ(question->text.rfind(start, 0), 0u) << Narrow(question->text);
        EXPECT_TRUE(base::EqualsNoCase(question->text.substr(start.size()), iniPath().wstring() + L"\")"))
            << Narrow(question->text);
        const HWND no = GetDlgItem(question->window, IDNO);
        // "No" is the default, bold button (DM_GETDEFID is not kept up to date under Wine).
        EXPECT_EQ(GetWindowLongW(no, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        AnswerMessageBox(question->window, answer);
        ASSERT_TRUE(WaitUntil([&] { return MessageBoxesOf(app->pid()).empty(); }));
        if (answer == IDNO) {
            // The About box can only open once the answered handler has returned: then nothing more can be written.
            ASSERT_TRUE(PostMessageW(form, WM_COMMAND, kIdTrayAbout, 0));
            auto later = WaitForMessageBox(app->pid());
            ASSERT_TRUE(later);
            EXPECT_EQ(ReadFileBytes(iniPath()).find("HideIcon"), std::string::npos);
            AnswerMessageBox(later->window, IDOK);
            ASSERT_TRUE(WaitUntil([&] { return MessageBoxesOf(app->pid()).empty(); }));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(iniPath()).find("HideIcon=yes") != std::string::npos; }));
        }
    }
    Close(*app);
}

TEST_F(ClassicApp, HideIconWhoseSettingCannotBeWrittenKeepsWatchingTheFile) {
    HostSim host(Folder(L"host"));
    // Ten minutes between ticks: only a reload that applies the new interval can title the window in time.
    WriteIni("[General]\r\nInterval=600000\r\n" + IniPaths({host.folder()}));
    auto app = Start();
    const HWND form = Form(*app);
    {
        // Readers may share the file, a writer may not: the program's write of "HideIcon" fails.
        base::UniqueFile lock(
            CreateFileW(iniPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock) << GetLastError();
        ASSERT_TRUE(PostMessageW(form, WM_COMMAND, kIdTrayIcon, 0));
        auto question = WaitForMessageBox(app->pid());
        ASSERT_TRUE(question);
        AnswerMessageBox(question->window, IDYES);
        std::optional<MessageBoxInfo> error;
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& box : MessageBoxesOf(app->pid()))
                if (box.text.find(L"Settings::Value_Let") != std::wstring::npos) error = box;
            return error.has_value();
        }));
        AnswerMessageBox(error->window, IDOK);
    }
    EXPECT_EQ(ReadFileBytes(iniPath()).find("HideIcon"), std::string::npos);

    WriteIni("[General]\r\nInterval=100\r\n[Formatting]\r\nNormal=new %item%\r\n" + IniPaths({host.folder()}));
    SetLastWriteTime(iniPath(), Plus(LastWriteTime(iniPath()), 10'000'000));
    EXPECT_TRUE(WaitUntil([&] { return host.Title() == Title(L"new host"); }, 40s)) << Narrow(host.Title());
    Close(*app);
}

}  // namespace
