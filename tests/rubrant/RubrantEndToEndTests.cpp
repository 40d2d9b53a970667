// The real Rubrant.exe under Wine against host simulators. Rubrant is ended the way a user ends
// it: WM_COMMAND with the Exit item's id to its hidden main form (class "TfrmMain", message-only).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/HostSim.h"
#include "QuandVersion.h"
#include "tests/support/Menus.h"
#include "tests/support/TestSupport.h"
#include "base/Text.h"
#include "rubrant/Resource.h"
#include "status/L_Filename.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kHostTitle[] = L"Quandrel v3.70";
constexpr wchar_t kAppTitle[] = L"Quandrel Captrix";

std::wstring Composed(const std::wstring& path, const std::wstring& tag = L"") {
    return path + L" " + tag + L" - " + kHostTitle;
}

std::wstring ShortOf(const std::wstring& path) { return base::ToWide(vesp::ShortPath(path), CP_ACP); }

// The composed title within a few polls (the deadline only bounds a failure).
::testing::AssertionResult TitleBecomes(const HostSim& host, const std::wstring& expected,
                                        std::chrono::milliseconds deadline = kDefaultDeadline) {
    if (WaitUntil([&] { return host.Title() == expected; }, deadline)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title is \"" << Narrow(host.Title()) << "\", expected \""
                                         << Narrow(expected) << "\"";
}

// Waits until Rubrant has taken two new statuses of the witness, a host with a status file of its
// own. One timer reads every file in one tick, so each file was read at least once after
// whatever was written to it before: a status that must not change anything had its chance.
void TicksPass(HostSim& witness) {
    static int tick = 0;
    for (int i = 0; i < 2; ++i) {
        const std::wstring file = L"C:\\tick-" + std::to_wstring(++tick) + L".txt";
        witness.Status("file=" + Narrow(file));
        ASSERT_TRUE(TitleBecomes(witness, Composed(file)));
    }
}

std::string HexWindow(HWND window) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    return text;
}

size_t CountLinesStartingWith(const HostSim& host, const std::string& prefix) {
    const std::vector<std::string> lines = host.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class RubrantProcess {
public:
    explicit RubrantProcess(const std::filesystem::path& exe = ProgramPath(L"Rubrant.exe")) : process_(exe) {
        const std::optional<HWND> form = WaitForMessageWindow(process_.pid(), L"TfrmMain");
        if (!form) throw std::runtime_error("Rubrant's main form did not appear");
        form_ = *form;
    }
    DWORD pid() const { return process_.pid(); }
    HWND form() const { return form_; }
    void Command(UINT id) const { PostMessageW(form_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    std::optional<DWORD> Exit() {
        Command(IDM_TRAY_EXIT);
        return process_.WaitForExit();
    }
    bool NoMessageBox() const { return MessageBoxesOf(process_.pid()).empty(); }
    std::optional<DWORD> WaitForExit() { return process_.WaitForExit(); }

private:
    ChildProcess process_;
    HWND form_ = nullptr;
};

}  // namespace

TEST(RubrantEndToEnd, TitlesFollowEachHostAndAreRestoredAtExit) {
    TempFolder temp;  // TEMP of the hosts and of Rubrant: the scan sees only these hosts
    const std::filesystem::path shared = temp.MakeFolder(L"Shared");
    const std::filesystem::path single = temp.MakeFolder(L"Single");
    HostSim a1(shared), a2(shared);
    const std::wstring file = (temp.path() / L"item.txt").wstring();
    WriteFileBytes(file, "x");
    const std::string fileUtf8 = Narrow(file);
    const std::wstring dir = temp.path().wstring();

    RubrantProcess rubrant;
    HostSim b(single);  // started later: only the periodic scan finds it
    // Each host's own status reaches its own window, also through the watcher the two share.
    a1.Status("screen=v file=\"" + fileUtf8 + "\"");
    EXPECT_TRUE(TitleBecomes(a1, Composed(file, L"[view]")));
    a2.Status("screen=n file=\"" + Narrow(dir) + "\" kind=D");
    EXPECT_TRUE(TitleBecomes(a2, Composed(dir)));
    EXPECT_EQ(a1.Title(), Composed(file, L"[view]"));
    const struct {
        const char* screen;
        std::wstring title;
    } screens[] = {{"s", Composed(file, L"[stat]")}, {"x", Composed(file, L"[exec]")},
                   {"7", Composed(file)},            {"m", Composed(file, L"[menu]")}};
    for (const auto& s : screens) {
        b.Status(std::string("screen=") + s.screen + " file=\"" + fileUtf8 + "\"");
        ASSERT_TRUE(TitleBecomes(b, s.title)) << "screen " << s.screen;
    }

    // A host writing its own title gets the composed one back from the 500 ms check, except on
    // the menu (b) and command (a1) screens. Two restores of a2 prove that whole checks ran.
    a1.Status("screen=x file=\"" + fileUtf8 + "\"");
    ASSERT_TRUE(TitleBecomes(a1, Composed(file, L"[exec]")));
    a1.SetTitle(kHostTitle);
    b.SetTitle(kHostTitle);
    for (int round = 0; round < 2; ++round) {
        a2.SetTitle(kHostTitle);
        EXPECT_TRUE(TitleBecomes(a2, Composed(dir), 5s)) << "round " << round;
    }
    EXPECT_EQ(a1.Title(), kHostTitle);
    EXPECT_EQ(b.Title(), kHostTitle);
    b.Status("screen=n file=\"" + fileUtf8 + "\"");
    EXPECT_TRUE(TitleBecomes(b, Composed(file)));

    // A bad checksum, then the same pair with a good one: both ignored; a new pair is taken.
    const unsigned bad = a1.Status("screen=n file=C:\\bad-sum.txt badsum");
    TicksPass(b);
    a1.Status("seq=" + std::to_string(bad) + " screen=n file=C:\\same-pair.txt");
    TicksPass(b);
    EXPECT_EQ(a1.Title(), kHostTitle);  // still on the command screen: neither status was taken
    a1.Status("screen=v file=C:\\new-pair.txt");
    EXPECT_TRUE(TitleBecomes(a1, Composed(L"C:\\new-pair.txt", L"[view]")));

    // b says it is closing but keeps its window: it is never titled again, not even at exit.
    b.Status("cmd=Q");
    TicksPass(a1);
    const size_t setsBeforeQuit = CountLinesStartingWith(b, "title-set ");
    b.SetTitle(kHostTitle);
    b.Status("screen=v file=C:\\after-quit.txt");
    TicksPass(a1);
    a2.SetTitle(kHostTitle);
    ASSERT_TRUE(TitleBecomes(a2, Composed(dir), 5s));  // a check ran after b's own title

    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
    EXPECT_EQ(a1.Title(), kHostTitle);
    EXPECT_EQ(a2.Title(), kHostTitle);
    b.Sync();
    EXPECT_EQ(b.Title(), kHostTitle);
    EXPECT_EQ(CountLinesStartingWith(b, "title-set "), setsBeforeQuit);
}

// One copy per logon: a second start, from the same file or another copy, ends at once and titles
// nothing; "/exit" of a later start ends the running copy, which gives the host its title back.
TEST(RubrantEndToEnd, ASecondStartEndsAtOnceAndItsExitSwitchEndsTheFirst) {
    TempFolder temp;
    HostSim host(temp.MakeFolder(L"host"));
    RubrantProcess rubrant;
    host.Status("file=C:\\first.txt");
    ASSERT_TRUE(TitleBecomes(host, Composed(L"C:\\first.txt")));
    const std::filesystem::path copy = temp.MakeFolder(L"copy") / L"Rubrant.exe";
    std::filesystem::copy_file(ProgramPath(L"Rubrant.exe"), copy);
    for (const std::filesystem::path& exe : {ProgramPath(L"Rubrant.exe"), copy}) {
        ChildProcess second(exe);
        EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0)) << Narrow(exe.wstring());
    }
    const size_t sets = CountLinesStartingWith(host, "title-set ");
    host.Status("file=C:\\second.txt");
    ASSERT_TRUE(TitleBecomes(host, Composed(L"C:\\second.txt")));
    host.Sync();
    EXPECT_EQ(CountLinesStartingWith(host, "title-set "), sets + 1) << "titled by more than one copy";

    ChildProcess exit(copy, L"/exit");
    EXPECT_EQ(exit.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitUntil([&] { return host.Title() == kHostTitle; })) << Narrow(host.Title());
    EXPECT_EQ(rubrant.WaitForExit(), std::optional<DWORD>(0));
}

TEST(RubrantEndToEnd, HungHostDelaysOnlyItsOwnCheckAndIsReportedOnce) {
    TempFolder temp;
    HostSim hung(temp.MakeFolder(L"Hung")), live(temp.MakeFolder(L"Live"));
    RubrantProcess rubrant;
    hung.Status("file=C:\\hung.txt");
    live.Status("file=C:\\live-1.txt");
    ASSERT_TRUE(TitleBecomes(hung, Composed(L"C:\\hung.txt")));
    ASSERT_TRUE(TitleBecomes(live, Composed(L"C:\\live-1.txt")));

    // The host's own title makes every check ask the hung window for its title.
    hung.SetTitle(kHostTitle);
    hung.Send("hang 4000");
    const std::optional<MessageBoxInfo> box = WaitForMessageBox(rubrant.pid(), 10s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, kAppTitle);
    EXPECT_NE(box->text.find(L"WM_GETTEXT"), std::wstring::npos) << Narrow(box->text);
    // The other host is still served while the box is open and the host hangs.
    live.Status("file=C:\\live-2.txt");
    EXPECT_TRUE(TitleBecomes(live, Composed(L"C:\\live-2.txt")));
    EXPECT_EQ(CountLinesStartingWith(hung, "hang done"), 0u) << "served only after the hang ended";
    // One box for the whole hang, however many checks failed.
    ASSERT_TRUE(hung.WaitForLineStartingWith("hang done", 20s));
    EXPECT_EQ(MessageBoxesOf(rubrant.pid()).size(), 1u);
    AnswerMessageBox(box->window, IDOK);
    EXPECT_TRUE(TitleBecomes(hung, Composed(L"C:\\hung.txt"), 5s));
    EXPECT_TRUE(WaitUntil([&] { return rubrant.NoMessageBox(); }, 5s));
    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
    EXPECT_EQ(hung.Title(), kHostTitle);
    EXPECT_EQ(live.Title(), kHostTitle);
}

// A hung host that several statuses name is one failure until it answers again: the 500 ms check
// sends it nothing (the title kept for it is ours) and must not make the next status a new box.
TEST(RubrantEndToEnd, HungHostNamedBySeveralStatusesOpensOneBox) {
    TempFolder temp;
    const std::filesystem::path folder = temp.MakeFolder(L"Hung");
    HostSim hung(folder), live(temp.MakeFolder(L"Live"));
    // A second process of the same host writes the hung one's statuses while its window thread hangs.
    HostSimOptions unlisted;
    unlisted.pidFile = false;
    HostSim writer(folder, unlisted);
    RubrantProcess rubrant;
    hung.Status("file=C:\\hung-0.txt");
    ASSERT_TRUE(TitleBecomes(hung, Composed(L"C:\\hung-0.txt")));
    hung.Send("hang 15000");
    for (int i = 1; i <= 4; ++i) {
        writer.Status("hwnd=" + HexWindow(hung.hwnd()) + " file=C:\\hung-" + std::to_string(i) + ".txt");
        TicksPass(live);
        EXPECT_LE(MessageBoxesOf(rubrant.pid()).size(), 1u) << "status " << i;
    }
    const std::optional<MessageBoxInfo> box = WaitForMessageBox(rubrant.pid());
    ASSERT_TRUE(box);
    EXPECT_NE(box->text.find(L"WM_SETTEXT"), std::wstring::npos) << Narrow(box->text);
    ASSERT_TRUE(hung.WaitForLineStartingWith("hang done", 30s));
    EXPECT_EQ(MessageBoxesOf(rubrant.pid()).size(), 1u);
    AnswerMessageBox(box->window, IDOK);
    hung.Status("file=C:\\hung-after.txt");
    EXPECT_TRUE(TitleBecomes(hung, Composed(L"C:\\hung-after.txt")));
    EXPECT_TRUE(WaitUntil([&] { return rubrant.NoMessageBox(); }, 5s));
    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
}

// A host found before it wrote its status file is served once it writes one: the scan tries its
// file again each time.
TEST(RubrantEndToEnd, HostFoundBeforeItsStatusFileIsServedOnceItWritesOne) {
    TempFolder temp;
    RubrantProcess rubrant;
    HostSimOptions noStatus;
    noStatus.initialStatus = false;
    HostSim late(temp.MakeFolder(L"Late"), noStatus);
    // Started after it: the scan that finds the witness has found the late host too.
    HostSim witness(temp.MakeFolder(L"Witness"));
    witness.Status("file=C:\\witness.txt");
    ASSERT_TRUE(TitleBecomes(witness, Composed(L"C:\\witness.txt")));
    late.Status("file=C:\\late.txt");
    EXPECT_TRUE(TitleBecomes(late, Composed(L"C:\\late.txt")));
    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
    EXPECT_EQ(late.Title(), kHostTitle);
}

// A status that names a window which is not its host's (a plain window of another program, or
// the console window of a host of another file) leaves that window's title alone, also at exit.
TEST(RubrantEndToEnd, StatusNamingAnotherProgramsWindowLeavesItsTitle) {
    TempFolder temp;
    HostSim host(temp.MakeFolder(L"Host")), witness(temp.MakeFolder(L"Witness"));
    HostSimOptions unlisted;
    unlisted.pidFile = false;
    unlisted.initialStatus = false;
    HostSim other(temp.MakeFolder(L"Other"), unlisted);
    base::UniqueHwnd plain(CreateWindowExW(0, L"STATIC", L"Some other program", WS_OVERLAPPED, 0, 0, 100, 50,
                                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(plain);
    RubrantProcess rubrant;
    host.Status("file=C:\\own.txt");
    ASSERT_TRUE(TitleBecomes(host, Composed(L"C:\\own.txt")));
    for (HWND window : {plain.get(), other.hwnd()}) {
        host.Status("hwnd=" + HexWindow(window) + " file=C:\\stolen.txt");
        TicksPass(witness);
    }
    EXPECT_EQ(WindowText(plain.get()), L"Some other program");
    EXPECT_EQ(other.Title(), kHostTitle);
    EXPECT_EQ(host.Title(), Composed(L"C:\\own.txt"));
    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
    EXPECT_EQ(WindowText(plain.get()), L"Some other program");
    EXPECT_EQ(CountLinesStartingWith(other, "title-set "), 0u);
    EXPECT_EQ(host.Title(), kHostTitle);
}

TEST(RubrantEndToEnd, KeyYHandsTheItemToTheCompanion) {
    TempFolder temp;
    HostSimOptions withCompanion;
    withCompanion.copyVelarix = true;
    HostSim host(temp.MakeFolder(L"Host Folder"), withCompanion);
    HostSim witness(temp.MakeFolder(L"Witness"));
    const std::filesystem::path items = temp.MakeFolder(L"Items");
    const std::wstring one = (items / L"single file.txt").wstring();
    WriteFileBytes(one, "1");
    // Neither name exists in either code page: the host writes "?" for each, so "?.txt" means both.
    WriteFileBytes(items / L"\u4E2D.txt", "2");
    WriteFileBytes(items / L"\u6587.txt", "3");
    const std::string ambiguous = base::ToNarrow(items.wstring(), CP_ACP) + "\\?.txt";
    const std::vector<std::wstring> candidates = vesp::FindFiles(ambiguous, 0, false);
    ASSERT_EQ(candidates.size(), 2u);

    RubrantProcess rubrant;
    host.Status("file=\"" + Narrow(one) + "\"");
    ASSERT_TRUE(TitleBecomes(host, Composed(one)));

    // Alt+y and other keys launch nothing; y launches once per candidate, last candidate first.
    host.AltKey("y");
    TicksPass(witness);
    host.Key("x");
    TicksPass(witness);
    EXPECT_TRUE(host.VelarixLog().empty());
    host.Key("y", "file=\"" + Narrow(one) + "\"");
    ASSERT_TRUE(WaitUntil([&] { return host.VelarixLog().size() == 1; }));
    EXPECT_EQ(host.VelarixLog()[0], Narrow(ShortOf(one)));
    host.Key("y", "file=\"" + Narrow(items.wstring()) + "\\?.txt\"");
    ASSERT_TRUE(WaitUntil([&] { return host.VelarixLog().size() == 3; }));
    const std::vector<std::string> log = host.VelarixLog();
    EXPECT_EQ(log[1], Narrow(ShortOf(candidates[1])));
    EXPECT_EQ(log[2], Narrow(ShortOf(candidates[0])));

    // Hiding the icon asks first (No keeps it); with the icon gone a failed launch can have no
    // balloon and comes as a message box with the system's text.
    for (int answer : {IDNO, IDYES}) {
        rubrant.Command(IDM_TRAY_HIDE);
        const std::optional<MessageBoxInfo> question = WaitForMessageBox(rubrant.pid());
        ASSERT_TRUE(question);
        EXPECT_EQ(question->caption, kAppTitle);
        EXPECT_EQ(question->text, L"Are you sure?  You won't be able to exit this application if you hide the icon!");
        const HWND no = GetDlgItem(question->window, IDNO);
        ASSERT_NE(no, nullptr);
        EXPECT_EQ(GetWindowLongW(no, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        AnswerMessageBox(question->window, answer);
        ASSERT_TRUE(WaitUntil([&] { return rubrant.NoMessageBox(); }));
    }
    host.Key("y", "file=C:\\no-such-folder\\gone.txt");
    const std::optional<MessageBoxInfo> failure = WaitForMessageBox(rubrant.pid());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->caption, kAppTitle);
    EXPECT_FALSE(failure->text.empty());
    AnswerMessageBox(failure->window, IDOK);
    EXPECT_EQ(host.VelarixLog().size(), 3u);
    // Still retitling without the icon.
    host.Status("file=C:\\after-hide.txt");
    EXPECT_TRUE(TitleBecomes(host, Composed(L"C:\\after-hide.txt")));
    ASSERT_TRUE(WaitUntil([&] { return rubrant.NoMessageBox(); }));
    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
}

TEST(RubrantEndToEnd, AboutBoxAndSettingsWindow) {
    TempFolder temp;
    RubrantProcess rubrant;
    wchar_t caption[64] = L"";
    GetWindowTextW(rubrant.form(), caption, 64);
    EXPECT_STREQ(caption, L"Quand Captrix");
    EXPECT_FALSE(IsWindowVisible(rubrant.form()));

    rubrant.Command(IDM_TRAY_ABOUT);
    const std::optional<MessageBoxInfo> about = WaitForMessageBox(rubrant.pid());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->caption, kAppTitle);
    const std::wstring& text = about->text;
    EXPECT_EQ(text.rfind(L"Quandrel Captrix v" QUAND_VERSION_WTEXT L"\n", 0), 0u) << Narrow(text);
    const size_t blank = text.find(L"\n\n");
    ASSERT_NE(blank, std::wstring::npos);
    EXPECT_NE(text.substr(0, blank).find(L"Copyright"), std::wstring::npos);
    const std::wstring exe = ProgramPath(L"Rubrant.exe").wstring();
    EXPECT_TRUE(base::EqualsNoCase(text.substr(text.rfind(L'\n') + 1), exe)) << Narrow(text);
    AnswerMessageBox(about->window, IDOK);

    // Created on first use, then the same window again; closing only hides it.
    rubrant.Command(IDM_TRAY_SETTINGS);
    const std::optional<HWND> settings = WaitForWindow(rubrant.pid(), L"TfrmSettings");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(*settings) != FALSE; }));
    EXPECT_EQ(WindowText(*settings), L"Captrix settings");
    RECT client{};
    GetClientRect(*settings, &client);
    EXPECT_EQ(client.right, 426);
    EXPECT_EQ(client.bottom, 293);
    HWND edit = FindWindowExW(*settings, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(WindowText(edit), L"0");
    EXPECT_NE(FindWindowExW(*settings, nullptr, L"msctls_updown32", nullptr), nullptr);
    PostMessageW(*settings, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(*settings); }));
    rubrant.Command(IDM_TRAY_SETTINGS);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(*settings) != FALSE; }));
    EXPECT_EQ(WindowsOfProcess(rubrant.pid(), L"TfrmSettings").size(), 1u);

    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
}

// "Start with Windows" sits above Exit, which stays last; the widest text is whole. The item and the
// switch for scripts write the value named after the program with the quoted path of its file.
TEST(RubrantEndToEnd, StartWithWindowsAboveExitFromTheMenuAndTheCommandLine) {
    TempFolder temp;
    const std::filesystem::path exe = temp / L"Rubrant.exe";
    std::filesystem::copy_file(ProgramPath(L"Rubrant.exe"), exe);
    const std::wstring command = L"\"" + exe.wstring() + L"\"";
    const RunValueCleaner cleaner(L"Rubrant", command);
    RubrantProcess rubrant(exe);
    const auto openMenu = [&] {
        PostMessageW(rubrant.form(), WM_USER + 1, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
        HWND menu = nullptr;
        WaitUntil([&] { return (menu = OpenMenuOf(rubrant.pid())) != nullptr; });
        return menu;
    };
    constexpr int kStartWithWindows = 3, kExit = 4;  // of About, Settings, Hide icon, Start with Windows, Exit
    HWND menu = openMenu();
    ASSERT_TRUE(menu) << "the menu did not open";
    RECT shown{};
    GetWindowRect(menu, &shown);
    const int least = LeastMenuWidth({L"&About...", L"&Settings...", L"&Hide icon", L"Start with Windows", L"E&xit"}, 16);
    ASSERT_GT(least, 0);
    EXPECT_GE(shown.right - shown.left, least) << "a text is cut";
    ASSERT_TRUE(ChooseMenuItem(rubrant.pid(), kStartWithWindows));
    EXPECT_TRUE(WaitUntil([&] { return RunValue(L"Rubrant") == command; }));
    {
        ChildProcess off(exe, L"/autostart off");
        EXPECT_EQ(off.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_EQ(RunValue(L"Rubrant"), std::nullopt);
        ChildProcess on(exe, L"/autostart on");
        EXPECT_EQ(on.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_EQ(RunValue(L"Rubrant"), command);
        EXPECT_EQ(MessageWindowOf(on.pid(), L"TfrmMain"), nullptr) << "the switch started a copy";
    }
    // The check follows what the registry holds as the menu opens: on now, so the item turns it off.
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(ChooseMenuItem(rubrant.pid(), kStartWithWindows));
    EXPECT_TRUE(WaitUntil([&] { return !RunValue(L"Rubrant"); }));
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(ChooseMenuItem(rubrant.pid(), kExit));
    EXPECT_TRUE(WaitUntil([&] { return MessageWindowOf(rubrant.pid(), L"TfrmMain") == nullptr; })) << "Exit is not last";
}

namespace {

// A notification area of a shell that started again: a window of the class the shell's icon calls
// send their records to, placed above the real one so that it is the one they find. It keeps the
// icons added to it while the test waits (which pumps its messages). Its cases run where no other
// test's program adds icons meanwhile (CTest's QUAND_OWN_TRAY).
class FakeNotificationArea {
public:
    FakeNotificationArea() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClass;
        RegisterClassW(&windowClass);  // once per process; later calls find it there
        window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr));
        if (!window_) throw std::runtime_error("no notification area window");
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    HWND hwnd() const { return window_.get(); }
    // The callback message of owner's icon here; nothing while owner has none.
    std::optional<UINT> IconOf(HWND owner) const {
        for (const Icon& icon : icons_)
            if (icon.owner == owner) return icon.callbackMessage;
        return std::nullopt;
    }
    bool Removed(HWND owner) const { return std::count(removed_.begin(), removed_.end(), owner) > 0; }

private:
    static constexpr wchar_t kClass[] = L"Shell_TrayWnd";
    struct Icon {
        HWND owner;
        UINT id;
        UINT callbackMessage;
    };

    // The record of one icon call: Windows' shell sends a signature, the message and the icon data;
    // Wine's the message as the data's kind and a record of its own that starts with the owner,
    // the id, the flags and the callback message, each 32 bits.
    bool Take(const COPYDATASTRUCT& data) {
        const auto* words = static_cast<const DWORD*>(data.lpData);
        const size_t count = data.cbData / sizeof(DWORD);
        DWORD message = static_cast<DWORD>(data.dwData);
        if (data.dwData == 1 && count >= 7 && words[0] == 0x34753423) {
            message = words[1];
            words += 3;  // past the signature, the message and the data's size
        } else if (count < 4) {
            return false;
        }
        const Icon icon{reinterpret_cast<HWND>(static_cast<ULONG_PTR>(words[0])), words[1], words[3]};
        const auto known = std::find_if(icons_.begin(), icons_.end(),
                                        [&](const Icon& i) { return i.owner == icon.owner && i.id == icon.id; });
        switch (message) {
        case NIM_ADD:
            if (known != icons_.end()) return false;
            icons_.push_back(icon);
            return true;
        case NIM_DELETE:
            if (known == icons_.end()) return false;
            icons_.erase(known);
            removed_.push_back(icon.owner);
            return true;
        default:
            return known != icons_.end();
        }
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<FakeNotificationArea*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && self) return self->Take(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return DefWindowProcW(window, message, wParam, lParam);
    }

    base::UniqueHwnd window_;
    std::vector<Icon> icons_;
    std::vector<HWND> removed_;
};

}  // namespace

// The shell started again: its new notification area knows no icons, and Rubrant's comes back in
// each one, with the callback its menu opens by; once the user hid it, it stays away.
TEST(RubrantNotificationArea, IconComesBackInEachNewNotificationArea) {
    TempFolder temp;
    HostSim host(temp.MakeFolder(L"Host"));
    RubrantProcess rubrant;
    host.Status("file=C:\\served.txt");
    ASSERT_TRUE(TitleBecomes(host, Composed(L"C:\\served.txt")));
    auto iconIn = [&](const FakeNotificationArea& area) {
        std::optional<UINT> callback;
        WaitUntil([&] { return (callback = area.IconOf(rubrant.form())).has_value(); });
        return callback;
    };
    {
        FakeNotificationArea first;
        ASSERT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), first.hwnd()) << "not the window the shell's calls find";
        EXPECT_EQ(iconIn(first), std::optional<UINT>(WM_USER + 1));
    }
    FakeNotificationArea second;  // the first gone, another in its place
    EXPECT_EQ(iconIn(second), std::optional<UINT>(WM_USER + 1));
    // Still titling; then hidden, in the area it is in.
    host.Status("file=C:\\after-restart.txt");
    EXPECT_TRUE(TitleBecomes(host, Composed(L"C:\\after-restart.txt")));
    rubrant.Command(IDM_TRAY_HIDE);
    const std::optional<MessageBoxInfo> question = WaitForMessageBox(rubrant.pid());
    ASSERT_TRUE(question);
    AnswerMessageBox(question->window, IDYES);
    EXPECT_TRUE(WaitUntil([&] { return second.Removed(rubrant.form()); }));

    FakeNotificationArea third;
    // Two scans later (each finds a host started after the one before was served) nothing came.
    for (const wchar_t* name : {L"Late1", L"Late2"}) {
        HostSim late(temp.MakeFolder(name));
        const std::wstring file = std::wstring(L"C:\\") + name + L".txt";
        late.Status("file=" + Narrow(file));
        ASSERT_TRUE(TitleBecomes(late, Composed(file)));
    }
    EXPECT_FALSE(third.IconOf(rubrant.form()));
    EXPECT_EQ(rubrant.Exit(), std::optional<DWORD>(0));
}
