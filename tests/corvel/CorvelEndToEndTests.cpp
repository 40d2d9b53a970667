// Corvel.exe as a user runs it: copied with the status component into a folder of its own, with
// scripts in "Scripts" beside it, serving the host simulator; observed from outside through its
// window, its log list and the replies in the status file.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr wchar_t kMainClass[] = L"TfrmMain";

// The lines of the window's log list, read through the list box's own messages.
std::vector<std::wstring> LogLines(HWND main) {
    std::vector<std::wstring> lines;
    HWND box = ::FindWindowExW(main, nullptr, L"ListBox", nullptr);
    DWORD_PTR count = 0;
    if (!box || !::SendMessageTimeoutW(box, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return lines;
    for (DWORD_PTR i = 0; i < count; ++i) {
        DWORD_PTR length = 0;
        if (!::SendMessageTimeoutW(box, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &length) || length > 100000) break;
        std::wstring line(length + 1, L'\0');
        DWORD_PTR copied = 0;
        ::SendMessageTimeoutW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()), SMTO_ABORTIFHUNG, 2000, &copied);
        line.resize(copied);
        lines.push_back(line);
    }
    return lines;
}

bool LogHas(HWND main, const std::wstring& text) {
    for (const auto& line : LogLines(main))
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

std::string Dump(HWND main) {
    std::string all;
    for (const auto& line : LogLines(main)) all += Narrow(line) + "\n";
    return all;
}

class CorvelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = temp_.MakeFolder(L"app");
        fs::copy_file(ProgramPath(L"Corvel.exe"), app_ / L"Corvel.exe");
        fs::copy_file(ProgramPath(L"vespcom.dll"), app_ / L"vespcom.dll");
        const fs::path scripts = temp_.MakeFolder(L"app/Scripts");
        // A library, an update handler in JScript that leaves the current file beside the program,
        // and a command word answered by VBScript.
        WriteFileBytes(scripts / L"tools.js", "function twice(x) { return 2 * x; }\r\n");
        WriteFileBytes(scripts / L"update.js",
                       "function onUpdate(vesp) {\r\n"
                       "  var folder = FSO.GetParentFolderName(FSO.GetParentFolderName(Script.Filename));\r\n"
                       "  var f = FSO.CreateTextFile(folder + \"\\\\update.txt\", true);\r\n"
                       "  f.WriteLine(vesp.NewFilename + \" \" + tools_JScript.twice(21));\r\n"
                       "  f.Close();\r\n"
                       "}\r\n");
        WriteFileBytes(scripts / L"hello.vbs",
                       "Script.RegisterCommand \"hello\"\r\n"
                       "Function onAssist(line)\r\n"
                       "  onAssist = \"hi from VBScript\"\r\n"
                       "End Function\r\n");
        WriteFileBytes(scripts / L"notes.txt", "not a script\r\n");
    }

    std::unique_ptr<ChildProcess> StartCorvel(const std::wstring& arguments = L"") {
        auto corvel = std::make_unique<ChildProcess>(app_ / L"Corvel.exe", arguments);
        auto window = WaitForWindow(corvel->pid(), kMainClass);
        if (!window) ADD_FAILURE() << "no main window";
        main_ = window.value_or(nullptr);
        return corvel;
    }

    // Closes the window as its close box does; the program ends with it.
    void Close(ChildProcess& corvel) {
        ::PostMessageW(main_, WM_CLOSE, 0, 0);
        EXPECT_EQ(corvel.WaitForExit(), std::optional<DWORD>(0));
    }

    TempFolder temp_;
    fs::path app_;
    HWND main_ = nullptr;
};

TEST_F(CorvelEndToEnd, ServesTheHostWithScriptsOfBothLanguagesAndShowsItInItsLog) {
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    // The window is listed as soon as it exists, a moment before its caption is set.
    EXPECT_TRUE(WaitUntil([&] { return WindowText(main_) == L"Script Host Yarv"; })) << Narrow(WindowText(main_));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main_) != FALSE; }));
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"Loading update.js..."); })) << Dump(main_);
    EXPECT_TRUE(LogHas(main_, L"Loading hello.vbs..."));
    EXPECT_TRUE(LogHas(main_, L"Loading tools.js..."));
    EXPECT_FALSE(LogHas(main_, L"notes.txt"));
    EXPECT_TRUE(LogHas(main_, L"  OK"));

    host.Status("file=C:\\work\\readme.txt");
    const fs::path update = app_ / L"update.txt";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(update) && ReadFileBytes(update).find("readme") != std::string::npos; }))
        << Dump(main_);
    EXPECT_EQ(ReadFileBytes(update), "C:\\work\\readme.txt 42\r\n");

    const auto builtIn = host.Assist("seval . 6*7", 10000);
    ASSERT_TRUE(builtIn) << Dump(main_);
    EXPECT_EQ(builtIn->code, 's');
    EXPECT_EQ(builtIn->text, "42");
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"eval . 6*7 >>> [Integer] 42"); })) << Dump(main_);

    const auto command = host.Assist("shello world", 10000);
    ASSERT_TRUE(command) << Dump(main_);
    EXPECT_EQ(command->code, 'k');
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"hello.vbs: hello world"); })) << Dump(main_);

    Close(*corvel);
    EXPECT_TRUE(WindowsOfProcess(corvel->pid(), kMainClass).empty());
}

TEST_F(CorvelEndToEnd, AHostThatAppearsLaterIsFoundAndServed) {
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"Quandrel not running!") || LogHas(main_, L"Quandrel not found!") ||
                                       LogHas(main_, L"Vesp.dat not found!"); }))
        << Dump(main_);
    HostSim host(temp_.MakeFolder(L"host"));
    host.Status("file=C:\\late\\arrival.txt");
    const fs::path update = app_ / L"update.txt";
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(update) && ReadFileBytes(update).find("arrival") != std::string::npos; }))
        << Dump(main_);
    Close(*corvel);
}

TEST_F(CorvelEndToEnd, OnlyAnExactFirstHideStartsWithoutTheWindow) {
    const struct {
        const wchar_t* arguments;
        bool visible;
    } cases[] = {{L"/hide", false}, {L"/HIDE", true}, {L"x /hide", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        auto corvel = StartCorvel(c.arguments);
        ASSERT_TRUE(main_);
        // Once the scripts are loaded the start is over.
        ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"Loading update.js..."); })) << Dump(main_);
        EXPECT_EQ(::IsWindowVisible(main_) != FALSE, c.visible);
        if (!c.visible) {
            // A double click on the icon (its callback message, as the shell sends it) shows it.
            ::PostMessageW(main_, WM_USER + 1, 1, WM_LBUTTONDBLCLK);
            EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main_) != FALSE; }));
        }
        Close(*corvel);
    }
}

TEST_F(CorvelEndToEnd, ASecondStartShowsTheFirstFromTheNotificationAreaAndEnds) {
    auto first = StartCorvel(L"/hide");
    ASSERT_TRUE(main_);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"Loading update.js..."); })) << Dump(main_);
    EXPECT_FALSE(::IsWindowVisible(main_));

    ChildProcess second(app_ / L"Corvel.exe");
    EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WindowsOfProcess(second.pid(), kMainClass).empty()) << "the second start made a window";
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main_) != FALSE; })) << "the first one was not shown";
    EXPECT_TRUE(first->IsRunning());

    // A copy in another folder is another program file: it runs beside the first.
    const fs::path other = temp_.MakeFolder(L"other");
    fs::copy_file(app_ / L"Corvel.exe", other / L"Corvel.exe");
    fs::copy_file(app_ / L"vespcom.dll", other / L"vespcom.dll");
    ChildProcess beside(other / L"Corvel.exe");
    EXPECT_TRUE(WaitForWindow(beside.pid(), kMainClass).has_value());
    EXPECT_TRUE(beside.IsRunning());
    Close(*first);
}

TEST_F(CorvelEndToEnd, UncheckingAScriptIsKeptInTheSettingsFile) {
    WriteFileBytes(app_ / L"Corvel.ini", "[Scripts]\r\nhello.vbs=0\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    // The switched-off script is not loaded (none of its code runs): its word is no one's, "done".
    std::optional<AssistReply> reply;
    ASSERT_TRUE(WaitUntil([&] { return (reply = host.Assist("shello world", 1000)).has_value(); }, 30s)) << Dump(main_);
    EXPECT_EQ(reply->code, 'k');
    EXPECT_FALSE(LogHas(main_, L"Loading hello.vbs...")) << Dump(main_);
    EXPECT_FALSE(LogHas(main_, L"hello.vbs: hello world"));
    Close(*corvel);
}

// The close box, or an installer ending the session, while a script's box is open inside a tick: the
// window and the engine stay until the box is answered, then the program ends cleanly.
TEST_F(CorvelEndToEnd, AnEndAskedForWhileAScriptsBoxIsOpenWaitsForIt) {
    WriteFileBytes(app_ / L"Scripts" / L"box.js",
                   "Script.RegisterCommand(\"box\");\r\nfunction onAssist(line) { Alert(\"asked\"); return 0; }\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    for (const UINT request : {UINT(WM_CLOSE), UINT(WM_ENDSESSION)}) {
        SCOPED_TRACE(request == WM_CLOSE ? "close box" : "end of session");
        auto corvel = StartCorvel();
        ASSERT_TRUE(WaitUntil([&] { return host.Assist("seval . 1", 1000).has_value(); }, 30s));
        host.Send("assist sbox timeout=60000");
        const auto box = WaitForMessageBox(corvel->pid());
        ASSERT_TRUE(box) << "the script's box did not open";
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(main_, request, request == WM_ENDSESSION, request == WM_ENDSESSION ? ENDSESSION_CLOSEAPP : 0,
                              SMTO_BLOCK, 10000, &answer);
        EXPECT_TRUE(::IsWindow(main_)) << "the window went under the open box";
        AnswerMessageBox(box->window, IDOK);
        EXPECT_EQ(corvel->WaitForExit(), std::optional<DWORD>(0));
        ASSERT_TRUE(host.WaitForLineStartingWith("reply"));
    }
}

TEST_F(CorvelEndToEnd, WithoutTheStatusComponentOneBoxSaysWhyAndTheProgramEnds) {
    fs::remove(app_ / L"vespcom.dll");
    ChildProcess corvel(app_ / L"Corvel.exe");
    std::optional<MessageBoxInfo> box;
    bool windowShown = false;
    ASSERT_TRUE(WaitUntil([&] {
        const auto boxes = MessageBoxesOf(corvel.pid());
        if (!boxes.empty()) box = boxes.front();
        const auto windows = WindowsOfProcess(corvel.pid(), kMainClass);
        windowShown = !windows.empty() && ::IsWindowVisible(windows.front());
        return box || windowShown;
    }));
    if (!box) {
        corvel.Kill();
        GTEST_SKIP() << "the status component is registered in this prefix, so the program finds it anyway";
    }
    EXPECT_EQ(box->caption, L"Script Host Yarv");
    EXPECT_NE(box->text.find(L"VespCom.Yarv"), std::wstring::npos) << Narrow(box->text);
    EXPECT_NE(box->text.find(L"\"" + (app_ / L"vespcom.dll").wstring() + L"\" is missing"), std::wstring::npos)
        << Narrow(box->text);
    const auto windows = WindowsOfProcess(corvel.pid(), kMainClass);
    EXPECT_TRUE(windows.empty() || !::IsWindowVisible(windows.front())) << "no window without an engine";
    AnswerMessageBox(box->window, IDOK);
    EXPECT_EQ(corvel.WaitForExit(), std::optional<DWORD>(1));
    EXPECT_TRUE(MessageBoxesOf(corvel.pid()).empty()) << "one box only";
}

}  // namespace
