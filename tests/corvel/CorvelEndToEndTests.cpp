// Corvel.exe as a user runs it: copied with the status component into a folder of its own, with
// scripts in "Scripts" beside it, serving the host simulator; observed from outside through its
// window, its log list and the replies in the status file.
#include <windows.h>
#include <commctrl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/Handles.h"
#include "base/StuckScript.h"
#include "corvel/Resource.h"
#include "tests/support/GuardChecks.h"
#include "tests/support/HostSim.h"
#include "tests/support/Menus.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr wchar_t kMainClass[] = L"TfrmMain";
constexpr WORD kRefreshCommand = 202;  // File > Refresh, F5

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

// One item of the window's script list as the user sees it; group headers (no check box) are left out.
struct ListedScript {
    std::wstring name;
    bool checked = false;
    bool operator==(const ListedScript&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListedScript& item) {
    return out << Narrow(item.name) << (item.checked ? " [x]" : " [ ]");
}

constexpr int kScriptsId = 302;  // the list's control id, wherever in the window it sits

BOOL CALLBACK FindScriptList(HWND child, LPARAM result) {
    if (::GetDlgCtrlID(child) != kScriptsId || ClassName(child) != WC_LISTVIEWW) return TRUE;
    *reinterpret_cast<HWND*>(result) = child;
    return FALSE;
}

HWND ScriptListOf(HWND main) {
    HWND found = nullptr;
    ::EnumChildWindows(main, FindScriptList, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The script list of a Corvel window, driven from the test through the list view's own messages. Those
// that take a pointer are not carried across processes: their data lives in memory of Corvel's.
class RemoteScriptList {
public:
    explicit RemoteScriptList(HWND main) : list_(ScriptListOf(main)) {
        DWORD pid = 0;
        if (!list_ || !::GetWindowThreadProcessId(list_, &pid)) return;
        process_.reset(::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                                     FALSE, pid));
        if (process_)
            remote_ = static_cast<char*>(::VirtualAllocEx(process_.get(), nullptr, sizeof(LVITEMW) + sizeof(text_),
                                                          MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    RemoteScriptList(const RemoteScriptList&) = delete;
    RemoteScriptList& operator=(const RemoteScriptList&) = delete;
    ~RemoteScriptList() {
        if (remote_) ::VirtualFreeEx(process_.get(), remote_, 0, MEM_RELEASE);
    }

    // Every item in order, group headers included, each with its check box image (0 for none, 1 off,
    // 2 on); nothing when the list cannot be read.
    std::optional<std::vector<std::pair<int, ListedScript>>> Items() {
        DWORD_PTR count = 0;
        if (!remote_ || !Send(LVM_GETITEMCOUNT, 0, 0, count)) return std::nullopt;
        std::vector<std::pair<int, ListedScript>> items;
        for (DWORD_PTR i = 0; i < count; ++i) {
            DWORD_PTR state = 0, length = 0;
            if (!Send(LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK, state)) return std::nullopt;
            LVITEMW item{};
            item.pszText = reinterpret_cast<LPWSTR>(remote_ + sizeof(LVITEMW));
            item.cchTextMax = static_cast<int>(std::size(text_));
            if (!Put(item) || !Send(LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(remote_), length) ||
                !::ReadProcessMemory(process_.get(), remote_ + sizeof(LVITEMW), text_, sizeof(text_), nullptr))
                return std::nullopt;
            const UINT checkImage = (static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) >> 12;  // 0 none, 1 off, 2 on
            items.push_back({checkImage, {std::wstring(text_, std::min<size_t>(length, std::size(text_) - 1)), checkImage == 2}});
        }
        return items;
    }

    // The selected item's index, or -1.
    int Selected() {
        DWORD_PTR index = static_cast<DWORD_PTR>(-1);
        if (!Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED, index)) return -1;
        return static_cast<int>(static_cast<LRESULT>(index));
    }

    // Selects an item as a click on it does.
    bool Select(int index) {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        DWORD_PTR result = 0;
        return remote_ && Put(item) && Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote_), result) &&
               result != 0;
    }

    // Sets an item's check box as a click on it does: the window hears of it as of a click.
    bool SetChecked(int index, bool checked) {
        LVITEMW item{};
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
        DWORD_PTR result = 0;
        return remote_ && Put(item) && Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote_), result) &&
               result != 0;
    }

private:
    bool Send(UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
        return ::SendMessageTimeoutW(list_, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result) != 0;
    }
    bool Put(const LVITEMW& item) { return ::WriteProcessMemory(process_.get(), remote_, &item, sizeof(item), nullptr) != 0; }

    HWND list_;
    base::UniqueHandle process_;
    char* remote_ = nullptr;
    wchar_t text_[260] = {};
};

// The scripts the list shows; nothing when it cannot be read.
std::optional<std::vector<ListedScript>> ScriptList(HWND main) {
    RemoteScriptList list(main);
    const auto items = list.Items();
    if (!items) return std::nullopt;
    std::vector<ListedScript> scripts;
    for (const auto& [checkImage, script] : *items)
        if (checkImage != 0) scripts.push_back(script);
    return scripts;
}

// The name of the selected script, empty when none is.
std::wstring SelectedScript(HWND main) {
    RemoteScriptList list(main);
    const int selected = list.Selected();
    const auto items = list.Items();
    if (!items || selected < 0 || static_cast<size_t>(selected) >= items->size()) return {};
    return (*items)[static_cast<size_t>(selected)].second.name;
}

std::string ListDump(HWND main) {
    std::string all = "script list:";
    if (const auto items = ScriptList(main))
        for (const auto& item : *items) all += " " + testing::PrintToString(item);
    return all + "\n";
}

// Answers 't' for 0, 'u' for any other number: two versions tell apart by their answers.
std::string AnswerScript(int answer, const std::string& padding = "") {
    return "Script.RegisterCommand(\"ans\");\r\nfunction onAssist(line) { return " + std::to_string(answer) +
           "; }\r\n" + padding;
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

    // box.js: the command word "box", whose onAssist opens a box and answers 't' once it is closed.
    void WriteBoxScript() {
        WriteFileBytes(app_ / L"Scripts" / L"box.js",
                       "Script.RegisterCommand(\"box\");\r\nfunction onAssist(line) { Alert(\"asked\"); return 0; }\r\n");
    }
    // Waits until Corvel serves the host, sends "box" and returns the box it opened.
    std::optional<MessageBoxInfo> OpenBox(ChildProcess& corvel, HostSim& host) {
        if (!WaitUntil([&] { return host.Assist("seval . 1", 1000).has_value(); }, 30s)) return std::nullopt;
        host.Send("assist sbox timeout=60000");
        return WaitForMessageBox(corvel.pid());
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

// The switches of a second start act on the running copy as its own commands do: the caption and
// the answers show the pause, "/reload" loads the scripts again, "/hide" and "/show" the window.
TEST_F(CorvelEndToEnd, SwitchesOfASecondStartActOnTheRunningCopy) {
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(FirstAnswer(host, "seval . 1"));
    const auto handOver = [&](const wchar_t* written) {
        ChildProcess start(app_ / L"Corvel.exe", written);
        return start.WaitForExit();
    };
    const auto loads = [&] {
        const auto lines = LogLines(main_);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::wstring& line) { return line.find(L"Loading update.js...") != std::wstring::npos; });
    };

    EXPECT_EQ(handOver(L"/pause"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return WindowText(main_) == L"Script Host Yarv (paused)"; })) << Narrow(WindowText(main_));
    EXPECT_FALSE(host.Assist("seval . 2", 1500)) << "answered while paused";
    EXPECT_EQ(handOver(L"/resume"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return WindowText(main_) == L"Script Host Yarv"; }));
    EXPECT_TRUE(FirstAnswer(host, "seval . 3")) << "no answer after /resume";

    const auto before = loads();
    EXPECT_EQ(handOver(L"/reload"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return loads() == before + 1; })) << Dump(main_);

    EXPECT_EQ(handOver(L"/hide"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main_); })) << "not hidden";
    EXPECT_EQ(handOver(L"/show"), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main_) != FALSE; })) << "not shown";

    EXPECT_EQ(handOver(L"/exit"), std::optional<DWORD>(0));
    EXPECT_EQ(corvel->WaitForExit(), std::optional<DWORD>(0));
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
    WriteBoxScript();
    HostSim host(temp_.MakeFolder(L"host"));
    for (const UINT request : {UINT(WM_CLOSE), UINT(WM_ENDSESSION)}) {
        SCOPED_TRACE(request == WM_CLOSE ? "close box" : "end of session");
        auto corvel = StartCorvel();
        const auto box = OpenBox(*corvel, host);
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

// The start is a call too: a script's box in its global code holds the start, and an end asked for
// then waits for the start to finish instead of pulling the window from under it.
TEST_F(CorvelEndToEnd, AnEndAskedForWhileAScriptsBoxHoldsTheStartWaitsForIt) {
    WriteFileBytes(app_ / L"Scripts" / L"early.js", "Alert(\"loading\");\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    for (const UINT request : {UINT(WM_CLOSE), UINT(WM_ENDSESSION)}) {
        SCOPED_TRACE(request == WM_CLOSE ? "close box" : "end of session");
        ChildProcess corvel(app_ / L"Corvel.exe");
        const auto box = WaitForMessageBox(corvel.pid());
        ASSERT_TRUE(box) << "the script's box did not open";
        EXPECT_EQ(box->text, L"loading");
        const auto windows = WindowsOfProcess(corvel.pid(), kMainClass);
        ASSERT_EQ(windows.size(), 1u);
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(windows.front(), request, request == WM_ENDSESSION, request == WM_ENDSESSION ? ENDSESSION_CLOSEAPP : 0,
                              SMTO_BLOCK, 10000, &answer);
        EXPECT_TRUE(::IsWindow(windows.front())) << "the window went under the open box";
        EXPECT_TRUE(::IsWindow(box->window)) << "the box went with the window";
        if (::IsWindow(box->window)) AnswerMessageBox(box->window, IDOK);
        EXPECT_EQ(corvel.WaitForExit(), std::optional<DWORD>(0));
    }
}

// File > Refresh while a command's box is open: the scripts load again once the command has returned,
// not under it. The command is answered, the scripts are listed again, and the next command is served.
TEST_F(CorvelEndToEnd, ARefreshWhileAScriptsBoxIsOpenWaitsForIt) {
    WriteBoxScript();
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    const auto box = OpenBox(*corvel, host);
    ASSERT_TRUE(box) << "the script's box did not open";
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(main_, WM_COMMAND, MAKEWPARAM(kRefreshCommand, 0), 0, SMTO_BLOCK, 10000, &answer));
    EXPECT_LE(Occurrences(Dump(main_), "Loading box.js..."), 1u) << "the scripts loaded again under the box";
    AnswerMessageBox(box->window, IDOK);
    const auto reply = host.WaitForLineStartingWith("reply");
    ASSERT_TRUE(reply) << Dump(main_);
    EXPECT_EQ(reply->rfind("reply code=t", 0), 0u) << *reply << "\n" << Dump(main_);
    EXPECT_TRUE(WaitUntil([&] { return Occurrences(Dump(main_), "Loading box.js...") == 2; })) << Dump(main_);
    const auto next = host.Assist("shello again", 10000);
    ASSERT_TRUE(next) << Dump(main_);
    EXPECT_EQ(next->code, 'k');
    EXPECT_TRUE(WaitUntil([&] { return ScriptList(main_).value_or(std::vector<ListedScript>{}).size() == 4; }))
        << ListDump(main_);
    Close(*corvel);
}

// A Refresh while a script's box holds the start: the start finishes, then the scripts load again
// (the box comes once more with them), and the program serves the host.
TEST_F(CorvelEndToEnd, ARefreshWhileAScriptsBoxHoldsTheStartWaitsForIt) {
    WriteFileBytes(app_ / L"Scripts" / L"early.js", "Alert(\"loading\");\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    ChildProcess corvel(app_ / L"Corvel.exe");
    const auto box = WaitForMessageBox(corvel.pid());
    ASSERT_TRUE(box) << "the script's box did not open";
    const auto windows = WindowsOfProcess(corvel.pid(), kMainClass);
    ASSERT_EQ(windows.size(), 1u);
    main_ = windows.front();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(main_, WM_COMMAND, MAKEWPARAM(kRefreshCommand, 0), 0, SMTO_BLOCK, 10000, &answer));
    EXPECT_TRUE(::IsWindow(box->window)) << "the box went with the refresh";
    AnswerMessageBox(box->window, IDOK);
    const auto again = WaitForMessageBox(corvel.pid());
    ASSERT_TRUE(again) << "the scripts did not load again after the start" << Dump(main_);
    EXPECT_EQ(again->text, L"loading");
    AnswerMessageBox(again->window, IDOK);
    const auto command = host.Assist("shello world", 30000);
    ASSERT_TRUE(command) << Dump(main_);
    EXPECT_EQ(command->code, 'k');
    EXPECT_TRUE(WaitUntil([&] { return ScriptList(main_).value_or(std::vector<ListedScript>{}).size() == 4; }))
        << ListDump(main_);
    Close(corvel);
}

// The window is published before the scripts load: a second start while a script's box holds the
// load still finds the first copy, shows no window of its own and hands "/exit" over, which is
// carried out once the start is over.
TEST_F(CorvelEndToEnd, ASecondStartDuringALongLoadFindsTheFirst) {
    WriteFileBytes(app_ / L"Scripts" / L"early.js", "Alert(\"loading\");\r\n");
    ChildProcess corvel(app_ / L"Corvel.exe");
    const auto box = WaitForMessageBox(corvel.pid());
    ASSERT_TRUE(box) << "the script's box did not open";
    {
        ChildProcess plain(app_ / L"Corvel.exe");
        EXPECT_EQ(plain.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_TRUE(WindowsOfProcess(plain.pid(), kMainClass).empty()) << "a second copy started";
    }
    ChildProcess exit(app_ / L"Corvel.exe", L"/exit");
    EXPECT_EQ(exit.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(corvel.IsRunning());
    AnswerMessageBox(box->window, IDOK);
    EXPECT_EQ(corvel.WaitForExit(), std::optional<DWORD>(0));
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

// A [Scripts] key as the profile functions read it: the program makes the file in UTF-16.
std::wstring ScriptSwitch(const fs::path& ini, const wchar_t* script) {
    wchar_t value[16] = {};
    ::GetPrivateProfileStringW(L"Scripts", script, L"", value, static_cast<DWORD>(std::size(value)), ini.c_str());
    return value;
}

TEST_F(CorvelEndToEnd, ACheckBoxOfTheListSwitchesAScriptAndTheNextStartKeepsIt) {
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(FirstAnswer(host, "shello world")) << Dump(main_);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"hello.vbs: hello world"); })) << Dump(main_);
    const auto checkHello = [&](bool on) {
        RemoteScriptList list(main_);
        const auto items = list.Items();
        if (!items) return false;
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i].second.name == L"hello.vbs") return list.SetChecked(static_cast<int>(i), on);
        return false;
    };
    const fs::path ini = app_ / L"Corvel.ini";

    ASSERT_TRUE(checkHello(false)) << ListDump(main_);
    EXPECT_TRUE(WaitUntil([&] { return ScriptSwitch(ini, L"hello.vbs") == L"0"; })) << ReadFileBytes(ini);
    auto reply = host.Assist("shello again");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'k');
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"Script hello.vbs is disabled."); })) << Dump(main_);
    EXPECT_FALSE(LogHas(main_, L"hello.vbs: hello again")) << "a switched-off script answered";
    Close(*corvel);

    corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(FirstAnswer(host, "seval . 1")) << Dump(main_);
    EXPECT_TRUE(WaitUntil([&] {
        return ScriptList(main_) == std::optional(std::vector<ListedScript>{{L"tools.js", true}, {L"hello.vbs", false}, {L"update.js", true}});
    })) << ListDump(main_);
    EXPECT_FALSE(LogHas(main_, L"Loading hello.vbs...")) << Dump(main_);

    // Checked again, it is loaded and answers.
    ASSERT_TRUE(checkHello(true)) << ListDump(main_);
    EXPECT_TRUE(WaitUntil([&] { return ScriptSwitch(ini, L"hello.vbs") == L"1"; })) << ReadFileBytes(ini);
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"Loading hello.vbs..."); })) << Dump(main_);
    reply = host.Assist("shello back");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"hello.vbs: hello back"); })) << Dump(main_);
    Close(*corvel);
}

TEST_F(CorvelEndToEnd, ACheckBoxWhoseSwitchCannotBeStoredStaysAsTheScriptIs) {
    // A folder where the settings file belongs: no switch can be written.
    fs::create_directory(app_ / L"Corvel.ini");
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(FirstAnswer(host, "shello world")) << Dump(main_);
    {
        RemoteScriptList list(main_);
        const auto items = list.Items();
        ASSERT_TRUE(items) << ListDump(main_);
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i].second.name == L"hello.vbs") list.SetChecked(static_cast<int>(i), false);  // the box holds the call
    }
    const auto box = WaitForMessageBox(corvel->pid());
    ASSERT_TRUE(box) << "the failed write was not reported";
    EXPECT_NE(box->text.find(L"The switch of hello.vbs could not be stored in " + (app_ / L"Corvel.ini").wstring()), std::wstring::npos) << Narrow(box->text);
    AnswerMessageBox(box->window, IDOK);
    EXPECT_TRUE(WaitUntil([&] {
        const auto items = ScriptList(main_);
        return items && std::find(items->begin(), items->end(), ListedScript{L"hello.vbs", true}) != items->end();
    })) << ListDump(main_);
    const auto reply = host.Assist("shello again");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"hello.vbs: hello again"); })) << "the script was switched off\n" << Dump(main_);
    Close(*corvel);
}

TEST_F(CorvelEndToEnd, ADeepExpressionAsLongAsACommandLineIsAnswered) {
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    const auto reply = FirstAnswer(host, "seval . " + SumOfOnes(16000), 60s);
    ASSERT_TRUE(reply) << "no answer";
    EXPECT_EQ(reply->code, 's');
    EXPECT_EQ(reply->text, "16000");
    EXPECT_TRUE(corvel->IsRunning());
    Close(*corvel);
}

// ---------------------------------------------------------------- live reload and the guard

TEST_F(CorvelEndToEnd, EditsOfTheScriptsFolderAreAnsweredWithoutRestartAndListed) {
    const fs::path scripts = app_ / L"Scripts";
    WriteFileBytes(scripts / L"ans.js", AnswerScript(0));
    // A switched-off script stays off through every reload.
    WriteFileBytes(app_ / L"Corvel.ini", "[Scripts]\r\nhello.vbs=0\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    const auto listed = [&](std::vector<ListedScript> wanted) {
        return WaitUntil([&] { return ScriptList(main_) == std::optional(wanted); });
    };
    ASSERT_TRUE(FirstAnswer(host, "sans")) << Dump(main_);
    ASSERT_TRUE(AnswerBecomes(host, "sans", 't')) << Dump(main_);
    const std::vector<ListedScript> before = {{L"tools.js", true}, {L"ans.js", true}, {L"hello.vbs", false}, {L"update.js", true}};
    EXPECT_TRUE(listed(before)) << ListDump(main_);

    WriteFileBytes(scripts / L"ans.js", AnswerScript(1, "// edited\r\n"));
    EXPECT_TRUE(AnswerBecomes(host, "sans", 'u')) << "the edit was not reloaded\n" << Dump(main_);
    EXPECT_TRUE(WaitUntil([&] { return LogHas(main_, L"Reloading ans.js..."); })) << Dump(main_);
    EXPECT_TRUE(listed(before)) << ListDump(main_);

    // A broken edit: the log pane and the log file name the error's place, and the old version answers on.
    WriteFileBytes(scripts / L"ans.js", "Script.RegisterCommand(\"ans\");\r\nfunction onAssist(line) { return 0; \r\n");
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"ans.js keeps running as it was."); }, 30s)) << Dump(main_);
    EXPECT_TRUE(LogHas(main_, L"on line 2, col")) << Dump(main_);
    const fs::path logFile = app_ / L"Corvel.log";
    std::string log;
    EXPECT_TRUE(WaitUntil([&] { return (log = ReadFileBytes(logFile)).find("ans.js keeps running as it was.") != std::string::npos; }))
        << log;
    EXPECT_NE(log.find("on line 2, col"), std::string::npos) << log;
    auto reply = host.Assist("sans");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'u') << "the broken edit replaced the running version";
    EXPECT_TRUE(listed(before)) << ListDump(main_);
    // As for a file that fails at its first load, the script whose file has the error is selected.
    EXPECT_TRUE(WaitUntil([&] { return SelectedScript(main_) == L"ans.js"; })) << Narrow(SelectedScript(main_));

    // A new file reloads all: it is listed, its command is known, and the mended one answers anew.
    WriteFileBytes(scripts / L"fresh.vbs",
                   "Script.RegisterCommand \"fresh\"\r\nFunction onAssist(line)\r\n  onAssist = 0\r\nEnd Function\r\n");
    WriteFileBytes(scripts / L"ans.js", AnswerScript(0, "// mended\r\n"));
    EXPECT_TRUE(AnswerBecomes(host, "sfresh", 't')) << Dump(main_);
    EXPECT_TRUE(AnswerBecomes(host, "sans", 't')) << Dump(main_);
    EXPECT_TRUE(listed({{L"tools.js", true}, {L"ans.js", true}, {L"fresh.vbs", true}, {L"hello.vbs", false}, {L"update.js", true}}))
        << ListDump(main_);
    reply = host.Assist("shello world");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 'k');
    EXPECT_FALSE(LogHas(main_, L"hello.vbs: hello world")) << "a switched-off script was switched on by a reload";

    // A deleted file takes its command and its item with it.
    fs::remove(scripts / L"fresh.vbs");
    EXPECT_TRUE(AnswerBecomes(host, "sfresh", 'k')) << Dump(main_);
    EXPECT_TRUE(listed(before)) << ListDump(main_);
    EXPECT_TRUE(corvel->IsRunning());
    Close(*corvel);
}

// Scripts that never return, and what sets each off; the tray host's tests have every handler in
// A fresh system has no program for ".log": the File menu's "Open log" shows it in Notepad.
TEST_F(CorvelEndToEnd, OpenLogShowsTheLogWithNothingAssociated) {
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"Loading hello.vbs..."); })) << Dump(main_);
    ::PostMessageW(main_, WM_COMMAND, MAKEWPARAM(IDM_FILE_OPENLOG, 0), 0);
    HWND editor = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (editor = VisibleWindowTitled(L"Corvel.log")) != nullptr; }))
        << "the log was not opened";
    if (editor) EndProcessOfWindow(editor);
    Close(*corvel);
}

TEST_F(CorvelEndToEnd, AScriptsFolderMadeLaterOrAgainIsLoadedAndWatched) {
    const fs::path scripts = app_ / L"Scripts";
    fs::remove_all(scripts);
    HostSim host(temp_.MakeFolder(L"host"));
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(FirstAnswer(host, "seval JScript 1")) << Dump(main_);
    EXPECT_TRUE(WaitUntil([&] {
        return LogHas(main_, L"The scripts folder \"" + scripts.wstring() + L"\\\" does not exist; its scripts are loaded when it is made.");
    })) << Dump(main_);
    ExpectEachScriptsFolderIsServed(
        host, scripts, L"ans.js", [](bool first) { return AnswerScript(first ? 0 : 1); }, "sans", "tu",
        [&] { return Dump(main_); });
    Close(*corvel);
}

// both languages.
struct StuckCase {
    const char* name;
    const wchar_t* file;
    const char* code;
    enum Trigger { kNone, kStatus, kAssist, kEdit } trigger;  // kEdit: saved over a script that ran well
    const char* handler;  // as the log and the notice name it
};

void PrintTo(const StuckCase& c, std::ostream* out) { *out << c.name; }

const StuckCase kStuckCases[] = {
    {"JScriptAssist", L"spin.js", "Script.RegisterCommand(\"spin\");\r\nfunction onAssist(l) { while (true) {} }\r\n",
     StuckCase::kAssist, "onAssist"},
    {"VBScriptUpdate", L"spin.vbs", "Sub onUpdate(v)\r\n  Do\r\n  Loop\r\nEnd Sub\r\n", StuckCase::kStatus, "onUpdate"},
    {"VBScriptGlobalCode", L"spin.vbs", "Do\r\nLoop\r\nSub onUpdate(v)\r\nEnd Sub\r\n", StuckCase::kNone, "global code"},
    {"JScriptGlobalCodeOfAnEdit", L"spin.js", "for (;;) {}\r\nfunction onUpdate(v) {}\r\n", StuckCase::kEdit, "global code"},
};

class CorvelGuard : public CorvelEndToEnd, public ::testing::WithParamInterface<StuckCase> {
protected:
    // The restarted copy is no child of the test: whatever runs from this folder ends with it.
    void TearDown() override { KillProcessesOfProgram(app_ / L"Corvel.exe"); }
};

TEST_P(CorvelGuard, AStuckScriptEndsCorvelAndTheNewCopyListsItSwitchedOff) {
    const StuckCase& c = GetParam();
    WriteFileBytes(app_ / L"Scripts" / c.file, c.trigger == StuckCase::kEdit ? "function onUpdate(v) {}\r\n" : c.code);
    WriteFileBytes(app_ / L"Scripts" / L"ans.js", AnswerScript(0));
    WriteFileBytes(app_ / L"Corvel.ini", "[General]\r\nScriptTimeLimit=2\r\n");
    HostSim host(temp_.MakeFolder(L"host"));
    ChildProcess first(app_ / L"Corvel.exe");
    if (c.trigger != StuckCase::kNone) {
        ASSERT_TRUE(FirstAnswer(host, "sans"));
        if (c.trigger == StuckCase::kStatus) host.Status("file=C:\\a.txt");
        if (c.trigger == StuckCase::kAssist) host.Assist("sspin", 4000);  // unanswered: the script holds the host
        if (c.trigger == StuckCase::kEdit) WriteFileBytes(app_ / L"Scripts" / c.file, c.code);  // the live reload runs it
    }
    const auto code = first.WaitForExit(60s);
    ASSERT_TRUE(code) << "the stuck Corvel did not end";
    const std::string file = Narrow(c.file);
    const fs::path logFile = app_ / L"Corvel.log";
    // The new copy lists the script switched off, runs the others and tells of the switch once.
    const std::vector<DWORD> copies = ExpectEndedByTheGuard(*code, first.pid(), {app_ / L"Corvel.exe", file, c.handler});
    ASSERT_EQ(copies.size(), 1u);
    const auto window = WaitForWindow(copies.front(), kMainClass);
    ASSERT_TRUE(window) << "the new copy has no window";
    main_ = *window;
    auto reply = FirstAnswer(host, "sans");
    ASSERT_TRUE(reply) << Dump(main_);
    EXPECT_EQ(reply->code, 't');
    if (c.trigger == StuckCase::kStatus) host.Status("file=C:\\b.txt");
    reply = host.Assist(c.trigger == StuckCase::kAssist ? "sspin" : "seval . 6*7");
    ASSERT_TRUE(reply) << "the new copy is stuck too";
    EXPECT_EQ(reply->code, c.trigger == StuckCase::kAssist ? 'k' : 's');
    EXPECT_TRUE(WaitUntil([&] {
        const auto items = ScriptList(main_);
        return items && std::find(items->begin(), items->end(), ListedScript{Widen(file), false}) != items->end() &&
               std::find(items->begin(), items->end(), ListedScript{L"ans.js", true}) != items->end();
    })) << ListDump(main_);

    const std::wstring notice = Widen("Script " + file + " was switched off: its " + c.handler);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, notice); })) << Dump(main_);
    const auto lines = LogLines(main_);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const auto& line) { return line.find(notice) != std::wstring::npos; }), 1)
        << Dump(main_);
    EXPECT_EQ(Occurrences(ReadFileBytes(logFile), Narrow(notice)), 1u) << ReadFileBytes(logFile);
    EXPECT_FALSE(LogHas(main_, Widen("Loading " + file + "..."))) << "the switched-off script was loaded";
    EXPECT_EQ(ProcessesOfProgram(app_ / L"Corvel.exe"), copies) << "started again more than once";
}

INSTANTIATE_TEST_SUITE_P(Loops, CorvelGuard, ::testing::ValuesIn(kStuckCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

constexpr UINT kCommandEdit = 216;  // IDM_FILE_EDIT of corvel/Resource.h
constexpr int kLogId = 309, kCodeId = 306;

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK FindChildWithId(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<ChildSearch*>(data);
    if (::GetDlgCtrlID(child) != search->id) return TRUE;
    search->found = child;
    return FALSE;
}

HWND ChildWithId(HWND main, int id) {
    ChildSearch search{id, nullptr};
    ::EnumChildWindows(main, FindChildWithId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CollectNotepads(HWND window, LPARAM found) {
    if (ClassName(window) == L"Notepad") reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// A file type of this test's own in the registry the programs read: a script engine for it, and an
// "edit" command when one is given. Gone with the object.
class TestFileType {
public:
    TestFileType(const std::wstring& engine, const std::wstring& editCommand)
        : extension_(L".qte" + std::to_wstring(::GetCurrentProcessId()) + std::to_wstring(++count_)),
          type_(L"QuandTestEdit" + extension_.substr(1)) {
        Set(extension_, type_);
        Set(type_ + L"\\ScriptEngine", engine);
        if (!editCommand.empty()) Set(type_ + L"\\shell\\edit\\command", editCommand);
    }
    TestFileType(const TestFileType&) = delete;
    TestFileType& operator=(const TestFileType&) = delete;
    ~TestFileType() {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, type_.c_str());
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
    }
    const std::wstring& extension() const { return extension_; }

private:
    static void Set(const std::wstring& key, const std::wstring& value) {
        ::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    static inline int count_ = 0;
    std::wstring extension_, type_;
};

}  // namespace

// Edit hands the selected script to the editor its type names for "edit" (here the stub that records
// its arguments), and to Notepad for a type without one.
TEST_F(CorvelEndToEnd, EditOpensTheSelectedScriptWithItsTypesEditCommand) {
    const fs::path editor = app_ / L"editor";
    fs::create_directories(editor);
    fs::copy_file(ProgramPath(L"Velarix.exe"), editor / L"Velarix.exe");
    const TestFileType withEditor(L"JScript", L"\"" + (editor / L"Velarix.exe").wstring() + L"\" \"%1\"");
    const TestFileType without(L"JScript", L"");
    const std::wstring edited = L"edited" + withEditor.extension(), plain = L"plain" + without.extension();
    WriteFileBytes(app_ / L"Scripts" / edited, "function onUpdate(v) {}\r\n");
    WriteFileBytes(app_ / L"Scripts" / plain, "function onUpdate(v) {}\r\n");
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    const auto select = [&](const std::wstring& name) {
        EXPECT_TRUE(WaitUntil([&] {
            RemoteScriptList list(main_);
            const auto items = list.Items();
            if (!items) return false;
            for (size_t i = 0; i < items->size(); ++i)
                if ((*items)[i].second.name == name) return list.Select(static_cast<int>(i));
            return false;
        })) << ListDump(main_);
    };
    select(edited);
    ::PostMessageW(main_, WM_COMMAND, MAKEWPARAM(kCommandEdit, 0), 0);
    const fs::path record = editor / L"Velarix.log";
    std::string line;
    EXPECT_TRUE(WaitUntil([&] { return !(line = ReadFileBytes(record)).empty(); })) << "the editor did not start";
    EXPECT_EQ(line, "\"" + Narrow((app_ / L"Scripts" / edited).wstring()) + "\"\n");

    select(plain);
    ::PostMessageW(main_, WM_COMMAND, MAKEWPARAM(kCommandEdit, 0), 0);
    std::vector<HWND> notepads;
    EXPECT_TRUE(WaitUntil([&] {
        notepads.clear();
        ::EnumWindows(CollectNotepads, reinterpret_cast<LPARAM>(&notepads));
        for (HWND window : notepads)
            if (WindowText(window).find(plain) != std::wstring::npos) return true;
        return false;
    }, 30s)) << "Notepad did not open the script";
    for (HWND window : notepads)
        if (WindowText(window).find(plain) != std::wstring::npos) ::PostMessageW(window, WM_CLOSE, 0, 0);
    Close(*corvel);
}

// A double click on the log line of a compile error selects the script, shows its code and puts the
// caret at the start of the line the error names.
TEST_F(CorvelEndToEnd, DoubleClickOnACompileErrorShowsItsLineInTheCode) {
    WriteFileBytes(app_ / L"Scripts" / L"broken.js", "var a = 1;\r\nvar b = 2;\r\nfunction onUpdate( {\r\n");
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    HWND log = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (log = ChildWithId(main_, kLogId)) != nullptr; }));
    int errorLine = -1;
    ASSERT_TRUE(WaitUntil([&] {
        const auto lines = LogLines(main_);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(L"on line 3") != std::wstring::npos) errorLine = static_cast<int>(i);
        return errorLine >= 0;
    })) << Dump(main_);
    // Another script selected first: the double click moves the selection.
    ASSERT_TRUE(WaitUntil([&] {
        RemoteScriptList list(main_);
        const auto items = list.Items();
        if (!items) return false;
        for (size_t i = 0; i < items->size(); ++i)
            if ((*items)[i].second.name == L"update.js") return list.Select(static_cast<int>(i));
        return false;
    }));
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(log, LB_SETCURSEL, static_cast<WPARAM>(errorLine), 0, SMTO_ABORTIFHUNG, 5000, &result);
    ::SendMessageTimeoutW(main_, WM_COMMAND, MAKEWPARAM(kLogId, LBN_DBLCLK), reinterpret_cast<LPARAM>(log),
                          SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_EQ(SelectedScript(main_), L"broken.js");
    HWND code = ChildWithId(main_, kCodeId);
    ASSERT_TRUE(code);
    EXPECT_TRUE(::IsWindowVisible(code)) << "the Code tab is not shown";
    DWORD_PTR selection = 0, lineStart = 0;
    ::SendMessageTimeoutW(code, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection);
    ::SendMessageTimeoutW(code, EM_LINEINDEX, 2, 0, SMTO_ABORTIFHUNG, 5000, &lineStart);
    EXPECT_EQ(LOWORD(selection), lineStart);
    EXPECT_EQ(HIWORD(selection), lineStart);
    EXPECT_GT(lineStart, 0u);
    Close(*corvel);
}

// The tray menu and the File menu keep Exit last, with "Start with Windows" before it and nothing cut;
// the item and the switch for scripts write the Run value named after the program.
TEST_F(CorvelEndToEnd, MenusKeepExitLastAndStartWithWindowsFromThemAndTheCommandLine) {
    const std::wstring command = L"\"" + (app_ / L"Corvel.exe").wstring() + L"\"";
    const RunValueCleaner cleaner(L"Corvel", command);
    auto corvel = StartCorvel();
    ASSERT_TRUE(main_);
    ASSERT_TRUE(WaitUntil([&] { return LogHas(main_, L"Loading update.js..."); })) << Dump(main_);
    // As a user clicks again: a click that comes as the last menu's loop ends can be taken by it.
    // A click posted again while the menu was slow to open opens it once more after it closed: a user
    // closes that one, and the next click comes when no menu has been open for a while.
    const auto noMenuOpen = [&] {
        auto quietSince = std::chrono::steady_clock::now();
        return WaitUntil([&] {
            if (const HWND again = OpenMenuOf(corvel->pid())) {
                ::PostMessageW(again, WM_KEYDOWN, VK_ESCAPE, 0);
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince >= 500ms;
        });
    };
    const auto openTray = [&] {
        HWND menu = nullptr;
        noMenuOpen();
        for (int attempt = 0; attempt < 5 && !menu; ++attempt) {
            ::PostMessageW(main_, WM_USER + 1, 1, WM_RBUTTONUP);
            WaitUntil([&] { return (menu = OpenMenuOf(corvel->pid())) != nullptr; }, 4s);
        }
        return menu;
    };
    const auto widthOf = [](HWND menu) {
        RECT r{};
        ::GetWindowRect(menu, &r);
        return r.right - r.left;
    };
    constexpr int kTrayStartWithWindows = 2, kTrayExit = 3;  // of Hide, Pause, Start with Windows, Exit
    HWND tray = openTray();
    ASSERT_TRUE(tray) << "the tray menu did not open";
    const int trayLeast = LeastMenuWidth({L"&Hide", L"&Pause", L"Start with Windows", L"E&xit"}, 16);
    ASSERT_GT(trayLeast, 0);
    EXPECT_GE(widthOf(tray), trayLeast) << "a text is cut";
    ASSERT_TRUE(ChooseMenuItem(corvel->pid(), kTrayStartWithWindows));
    EXPECT_TRUE(WaitUntil([&] { return RunValue(L"Corvel") == command; }));

    // The File menu, opened as Alt+F opens it.
    noMenuOpen();
    ::PostMessageW(main_, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    HWND file = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (file = OpenMenuOf(corvel->pid())) != nullptr; })) << "the File menu did not open";
    const int fileLeast = LeastMenuWidth({L"&Open...\tCtrl+O", L"&Edit\tCtrl+E", L"&Refresh\tF5", L"Open log",
                                          L"Open Scripts folder", L"Start with Windows", L"E&xit\tAlt+F4"}, 16);
    ASSERT_GT(fileLeast, 0);
    EXPECT_GE(widthOf(file), fileLeast) << "a text is cut";
    ::PostMessageW(file, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageW(file, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return OpenMenuOf(corvel->pid()) == nullptr; }));

    {
        ChildProcess off(app_ / L"Corvel.exe", L"/autostart off");
        EXPECT_EQ(off.WaitForExit(), std::optional<DWORD>(0));
    }
    EXPECT_EQ(RunValue(L"Corvel"), std::nullopt);
    {
        ChildProcess on(app_ / L"Corvel.exe", L"/autostart on");
        EXPECT_EQ(on.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_TRUE(WindowsOfProcess(on.pid(), kMainClass).empty()) << "the switch started a copy";
    }
    EXPECT_EQ(RunValue(L"Corvel"), command);
    ASSERT_TRUE(openTray());
    ASSERT_TRUE(ChooseMenuItem(corvel->pid(), kTrayStartWithWindows));
    EXPECT_TRUE(WaitUntil([&] { return !RunValue(L"Corvel"); })) << "the check did not follow the registry";
    ASSERT_TRUE(openTray());
    EXPECT_TRUE(ChooseMenuItem(corvel->pid(), kTrayExit));
    // A click posted again while the menu was slow to open opens it once more, and the end waits for
    // that menu's loop: a user closes it.
    std::optional<DWORD> code;
    WaitUntil([&] {
        if (const HWND again = OpenMenuOf(corvel->pid())) ::PostMessageW(again, WM_KEYDOWN, VK_ESCAPE, 0);
        code = corvel->WaitForExit(100ms);
        return code.has_value();
    });
    EXPECT_EQ(code, std::optional<DWORD>(0)) << "Exit is not last";
}

// Hidden, Corvel tells of a script that does not load in a balloon on its icon, at the start and after a
// broken save (these cases have a notification area of their own: the shell shows one balloon at a time).
class CorvelNotices : public CorvelEndToEnd {
protected:
    void SetUp() override {
        CorvelEndToEnd::SetUp();
        ASSERT_TRUE(WaitForQuietTray()) << "an earlier case's balloons still show";
    }
};

TEST_F(CorvelNotices, WhileHiddenAScriptThatDoesNotLoadIsNamedInABalloon) {
    // Names of this test process's own: an earlier case's balloon may still show.
    const std::wstring broken = NameOfThisProcess(L"broken-while-hidden", L".vbs");
    const std::wstring saved = NameOfThisProcess(L"saved-while-hidden", L".vbs");
    WriteFileBytes(app_ / L"Scripts" / broken, "Sub onUpdate(v)\r\n");
    WriteFileBytes(app_ / L"Scripts" / saved, "Function onAssist(line)\r\n  onAssist = 0\r\nEnd Function\r\n");
    auto corvel = StartCorvel(L"/hide");
    ASSERT_TRUE(main_);
    auto balloon = WaitForBalloon(broken);
    ASSERT_TRUE(balloon) << "no balloon at the start";
    EXPECT_EQ(balloon->rfind(L"Script " + broken + L" did not load: ", 0), 0u) << Narrow(*balloon);
    EXPECT_NE(balloon->find(L"(line "), std::wstring::npos) << Narrow(*balloon);
    EXPECT_FALSE(::IsWindowVisible(main_));

    WriteFileBytes(app_ / L"Scripts" / saved, "Function onAssist(line)\r\n  onAssist = (\r\nEnd Function\r\n");
    balloon = WaitForBalloon(saved);
    ASSERT_TRUE(balloon) << "no balloon after the broken save";
    EXPECT_EQ(balloon->rfind(L"Script " + saved + L" did not load: ", 0), 0u) << Narrow(*balloon);
    EXPECT_NE(balloon->find(L"(line 2, column "), std::wstring::npos) << Narrow(*balloon);
    Close(*corvel);
}
