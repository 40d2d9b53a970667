// The program shell's helpers, the tray icon control and the hand-over, driven in-process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "base/WinError.h"
#include "base/Window.h"
#include "rubrant-classic/ctlTrayIcon.h"
#include "rubrant-classic/frmMain.h"
#include "rubrant-classic/modPrevInstance.h"

namespace rc = rubrant_classic;
using namespace testing_support;

namespace {

// The texts fall into three groups: "yes" in any letter case shows the menu item and turns debug
// on, "allow" in any letter case shows the item with debug off, and the other texts hide it.
// IsExactYes accepts the lower-case spelling alone, so "YES" gives debug on but exactYes false.
TEST(SettingValues, DebugIgnoresCaseWhileTrustFileTimeAndHideIconDoNot) {
    struct Case {
        const wchar_t* value;
        // Second argument of ApplyDebugSetting. "ALLOW", "no" and the empty text start from true
        // and still expect debug off, so a result that merely kept the current state would fail
        // here.
        bool current;
        bool visible, debug, exactYes;
    };
    // "yes " and "allowed" pin down whole-text comparison: a trailing blank is not trimmed, and a
    // matching beginning is not enough.
    const Case cases[] = {
        {L"yes", false, true, true, true},      {L"YES", false, true, true, false},
        {L"Yes", true, true, true, false},      {L"allow", false, true, false, false},
        {L"ALLOW", true, true, true, false},    {L"no", true, false, false, false},
        {L"", true, false, false, false},       {L"yes ", false, false, false, false},
        {L"allowed", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        const rc::DebugItemState state = rc::ApplyDebugSetting(c.value, c.current);
        EXPECT_EQ(state.Visible, c.visible);
        // Enabled has no column of its own because it must follow Visible in every row.
        EXPECT_EQ(state.Enabled, c.visible);
        EXPECT_EQ(state.Debug, c.debug);
        EXPECT_EQ(rc::IsExactYes(c.value), c.exactYes);
    }
}

// Numbers below 10 are raised to 10, so 0, -40 and 3 all give 10. Fractions round with halves
// going to the even neighbour: 12.5 gives 12 but 13.5 gives 14. Text that is not wholly a number
// gives 1000, as "250ms" does, and so does a value too large for an int: 99999999999 is not cut
// down to 2147483647, which is itself still accepted.
TEST(SettingValues, IntervalTakesWholeMillisecondsAndFallsBackToTheDefault) {
    const std::pair<const wchar_t*, int> cases[] = {
        {L"1000", 1000}, {L" 250 ", 250},  {L"", 1000},   {L"fast", 1000},       {L"250ms", 1000},
        {L"0", 10},      {L"-40", 10},     {L"3", 10},    {L"2.5e2", 250},       {L"12.5", 12},
        {L"13.5", 14},   {L"99999999999", 1000},          {L"2147483647", 2147483647},
        // Only decimal notation counts: hexadecimal and the words of the floating-point parser do not.
        {L"0x10", 1000}, {L"0X1F4", 1000}, {L"inf", 1000}, {L"nan", 1000}, {L"0x1p4", 1000},
        {L"+500", 500},  {L".5e3", 500},   {L"1e", 1000},  {L"e3", 1000},  {L"- 5", 1000},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_EQ(rc::IntervalFromSetting(text), expected);
    }
}

// Blanks around the command line are dropped before the folder is looked up, so a line of three
// blanks counts as empty. When the lookup fails, the second argument comes back instead.
TEST(SettingValues, DefaultFolderIsAnExistingCommandLineTargetOrTheProgramFolder) {
    TempFolder temp;
    const std::wstring folder = temp.MakeFolder(L"host").wstring();
    const std::wstring hidden = temp.MakeFolder(L"hidden").wstring();
    // A folder with the hidden attribute must still count as existing, which a search with plain
    // default attributes could miss.
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The test does not create this folder; the fallback is expected back exactly as passed in.
    const std::wstring program = L"C:\\programs\\classic";
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", program},
        {L"   ", program},
        {L"  " + folder + L"  ", folder},
        {hidden, hidden},
        {L"\"" + folder + L"\"", program},  // quotes are part of the path, which then does not exist
        {folder + L"\\missing", program},
    };
    for (const auto& [commandLine, expected] : cases) {
        SCOPED_TRACE(Narrow(commandLine));
        EXPECT_EQ(rc::DefaultFolder(commandLine, program), expected);
    }
}

TEST(Texts, AboutBoxEndsWithTheProgramPathAfterAnEmptyLine) {
    // A drive root already ends in a backslash, so joining must not add another: "C:\" gives
    // "C:\rubrant-classic.exe", while "C:\Tools" needs the separator.
    for (const std::wstring folder : {L"C:\\Tools", L"C:\\"}) {
        const std::wstring text = rc::AboutText(L"1.0.0", folder, L"rubrant-classic");
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" check.
        EXPECT_EQ(text.rfind(L"Quandrel Captrix v1.0.0\r\n", 0), 0u) << Narrow(text);
        const std::wstring path = folder == L"C:\\" ? L"C:\\rubrant-classic.exe" : L"C:\\Tools\\rubrant-classic.exe";
        const std::wstring tail = L"\r\n\r\n" + path;
        // Must be fatal: with a text shorter than the tail, the unsigned subtraction below would
        // wrap around and substr would throw.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << Narrow(text);
    }
}

TEST(Texts, HideIconQuestionAndHandOverBalloons) {
    EXPECT_EQ(rc::HideIconQuestion(L"C:\\Tools\\rubrant-classic.ini"),
              L"Are you certain you want to hide the icon for Quandrel Captrix?\r\n\r\n"
              L"(You can switch it back on by manually editing the file\r\n"
              L"\"C:\\Tools\\rubrant-classic.ini\")");
    // The flag chooses between the newly added and the already tracked wording; the folder is
    // passed without the file name, which the text appends.
    EXPECT_EQ(rc::HandOverBalloonText(L"C:\\Quandrel", true), L"Now also tracking C:\\Quandrel\\vesp.dat.");
    EXPECT_EQ(rc::HandOverBalloonText(L"C:\\Quandrel", false), L"C:\\Quandrel\\vesp.dat was already being tracked.");
}

// The opener is passed in as a callback, so the test can record the request or throw in its place
// without launching an editor.
TEST(OpenSettingsFile, CreatesTheFileAndIgnoresOnlyAMissingAssociation) {
    TempFolder temp;
    const std::wstring file = (temp / L"rubrant-classic.ini").wstring();
    std::vector<std::wstring> opened;
    // The file does not exist yet at this point, so this call covers creation: an empty file, then
    // one request to open it.
    rc::OpenSettingsFile(file, [&](const std::wstring& f) { opened.push_back(f); });
    EXPECT_EQ(opened, std::vector<std::wstring>{file});
    EXPECT_EQ(ReadFileBytes(file), "");

    WriteFileBytes(file, "[General]\r\n");
    EXPECT_NO_THROW(rc::OpenSettingsFile(file, [](const std::wstring&) {
        throw base::WinError(ERROR_NO_ASSOCIATION, L"ShellExecuteW");
    }));
    // A file that already has content must be left as it was, even when opening it fails.
    EXPECT_EQ(ReadFileBytes(file), "[General]\r\n");
    // Written as try and catch rather than EXPECT_THROW because the error code must be checked
    // too: it has to arrive unchanged, not just as some WinError.
    try {
        rc::OpenSettingsFile(file, [](const std::wstring&) { throw base::WinError(ERROR_ACCESS_DENIED, L"ShellExecuteW"); });
        ADD_FAILURE() << "a refused open was swallowed";
    } catch (const base::WinError& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_THROW(rc::OpenSettingsFile(file, [](const std::wstring&) { throw std::runtime_error("broken"); }),
                 std::runtime_error);
}

// The fields are separated by tabs and split at the first three, so missing fields come out empty.
// A fourth tab is no separator: the row ending in "m\textra" leaves "m", a tab and "extra"
// together in Minimized. The first row is a round trip through MakeTrackMessage.
TEST(HandOverMessage, SplitsIntoFolderAndThreeFormats) {
    struct Case {
        std::wstring message;
        rc::TrackMessage expected;
    };
    const Case cases[] = {
        {rc::MakeTrackMessage(L"C:\\Q", L"%item%", L"%fullpath%", L""), {L"C:\\Q", L"%item%", L"%fullpath%", L""}},
        {L"C:\\Q", {L"C:\\Q", L"", L"", L""}},
        {L"C:\\Q\tN", {L"C:\\Q", L"N", L"", L""}},
        {L"C:\\Q\tN\tM", {L"C:\\Q", L"N", L"M", L""}},
        {L"C:\\Q\tN\tM\tm\textra", {L"C:\\Q", L"N", L"M", L"m\textra"}},
        {L"", {L"", L"", L"", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.message));
        const rc::TrackMessage m = rc::SplitTrackMessage(c.message);
        EXPECT_EQ(m.Folder, c.expected.Folder);
        EXPECT_EQ(m.Normal, c.expected.Normal);
        EXPECT_EQ(m.Maximized, c.expected.Maximized);
        EXPECT_EQ(m.Minimized, c.expected.Minimized);
    }
}

// Neither path is created on disk, so the class name has to come from the path text. Differing
// case must give the same class, and a differing folder another one.
TEST(MainFormClass, OnePerProgramFileWithoutRegardToCase) {
    TempFolder temp;
    const std::wstring path = (temp / L"Copy\\rubrant-classic.exe").wstring();
    std::wstring upper = path;
    // Converts in place by explicit length, so the string keeps its size and needs no terminator
    // handling.
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(rc::MainFormClassFor(path), rc::MainFormClassFor(upper));
    EXPECT_NE(rc::MainFormClassFor(path), rc::MainFormClassFor((temp / L"Other\\rubrant-classic.exe").wstring()));
}

// A stand-in first instance: a hidden form with a hidden "(track path)" button that records its clicks.
class FakeForm : public base::Window {
public:
    explicit FakeForm(const wchar_t* className) {
        Create(className, L"", WS_OVERLAPPEDWINDOW, 0, nullptr);
        // For a child window the menu parameter carries the control id; 7 is what OnMessage looks
        // for in WM_COMMAND. Without WS_VISIBLE the button stays hidden.
        button = CreateWindowExW(0, L"BUTTON", rc::kTrackPathTag, WS_CHILD | BS_PUSHBUTTON, 0, 0, 100, 24, hwnd(),
                                 reinterpret_cast<HMENU>(7), GetModuleHandleW(nullptr), nullptr);
    }
    HWND button = nullptr;
    std::vector<std::wstring> clicks;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) == 7 && HIWORD(wParam) == BN_CLICKED) {
            // The caption is read at the moment of the click because it is the payload: the sender
            // puts the message there before clicking. It is not set back to the tag afterwards, so
            // a second hand-over no longer finds the button.
            clicks.push_back(WindowText(button));
            return 0;
        }
        return Window::OnMessage(message, wParam, lParam);
    }
};

TEST(SendToPrevInstance, SetsTheTextAndClicksTheHiddenButtonOfTheFirstForm) {
    FakeForm form(L"rubrant-classic-test.form");
    const std::wstring message = rc::MakeTrackMessage(L"C:\\Q", L"n", L"x", L"m");
    EXPECT_TRUE(rc::SendToPrevInstance(message, rc::kTrackPathTag, L"rubrant-classic-test.form"));
    // Checked without running a message loop, so both the text and the click must have been
    // delivered by the time SendToPrevInstance returns. Fatal, because the next line indexes the
    // vector.
    ASSERT_EQ(form.clicks.size(), 1u);
    EXPECT_EQ(form.clicks[0], message);

    // The button no longer reads "(track path)", and a class nobody has finds nothing: the hand-over is lost.
    EXPECT_FALSE(rc::SendToPrevInstance(message, rc::kTrackPathTag, L"rubrant-classic-test.form"));
    EXPECT_FALSE(rc::SendToPrevInstance(message, rc::kTrackPathTag, L"rubrant-classic-test.none"));
    EXPECT_EQ(form.clicks.size(), 1u);
}

struct Recorder {
    std::vector<std::string> events;
    // Hooks the mouse, visibility and balloon events but not Error, which a test sets itself when
    // it needs it. The lambdas hold a pointer to this recorder, so events land in the object
    // Attach was called on.
    void Attach(rc::ctlTrayIcon& icon) {
        icon.MouseDown = [this](long b) { events.push_back("MouseDown " + std::to_string(b)); };
        icon.MouseUp = [this](long b) { events.push_back("MouseUp " + std::to_string(b)); };
        icon.DblClick = [this](long b) { events.push_back("DblClick " + std::to_string(b)); };
        icon.MouseMove = [this] { events.push_back("MouseMove"); };
        icon.Show = [this] { events.push_back("Show"); };
        icon.Hide = [this] { events.push_back("Hide"); };
        icon.BalloonShow = [this] { events.push_back("BalloonShow"); };
        icon.BalloonHide = [this] { events.push_back("BalloonHide"); };
        icon.BalloonTimeOut = [this] { events.push_back("BalloonTimeOut"); };
        icon.BalloonClick = [this] { events.push_back("BalloonClick"); };
    }
};

std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    // The separator depends on what has been joined so far, so the first item gets none: "Show"
    // and "Hide" give "Show, Hide". No items give an empty text, which stands for "no event".
    for (const auto& item : items) joined += (joined.empty() ? "" : ", ") + item;
    return joined;
}

TEST(ctlTrayIcon, NotificationsBecomeEvents) {
    FakeForm form(L"rubrant-classic-test.owner");
    rc::ctlTrayIcon icon(form.hwnd());
    Recorder recorder;
    recorder.Attach(icon);
    // Button 1 is left and 2 is right. WM_CONTEXTMENU must produce a full right press and release,
    // and NIN_SELECT must raise nothing.
    const std::pair<UINT, const char*> cases[] = {
        {WM_LBUTTONDOWN, "MouseDown 1"},       {WM_LBUTTONUP, "MouseUp 1"},
        {WM_LBUTTONDBLCLK, "DblClick 1"},      {WM_RBUTTONDOWN, "MouseDown 2"},
        {WM_RBUTTONUP, "MouseUp 2"},           {WM_RBUTTONDBLCLK, "DblClick 2"},
        {WM_CONTEXTMENU, "MouseDown 2, MouseUp 2"},
        {WM_MOUSEMOVE, "MouseMove"},           {NIN_BALLOONSHOW, "BalloonShow"},
        {NIN_BALLOONHIDE, "BalloonHide"},      {NIN_BALLOONTIMEOUT, "BalloonTimeOut"},
        {NIN_BALLOONUSERCLICK, "BalloonClick"}, {NIN_SELECT, ""},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(expected);
        // Emptied for each row so that events do not carry over. SendMessageW returns after the
        // window procedure has run, so the result can be compared at once.
        recorder.events.clear();
        // Version 3 puts the mouse message in the low word; the high word carries the icon id.
        SendMessageW(icon.OwnerWindow(), rc::kTrayCallbackMessage, 0, MAKELPARAM(code, 0x1234));
        EXPECT_EQ(Join(recorder.events), expected);
    }
}

// The first balloon has 400 characters of text and 100 of title, more than the 256 and 64 that the
// shell's structure has room for, so it also covers overlong input.
TEST(ctlTrayIcon, VisibleRaisesShowAndHideAndIconMustBeAnIcon) {
    FakeForm form(L"rubrant-classic-test.owner");
    rc::ctlTrayIcon icon(form.hwnd());
    Recorder recorder;
    recorder.Attach(icon);
    EXPECT_FALSE(icon.Visible());

    try {
        icon.Icon(reinterpret_cast<HICON>(form.hwnd()));
        ADD_FAILURE() << "a window handle was taken as an icon";
    } catch (const base::WinError& e) {
        EXPECT_EQ(e.code(), 5u);
        EXPECT_EQ(e.message(), L"Invalid procedure call or argument: Icon required");
    }
    // A refused handle must not be stored: the control still has no icon.
    EXPECT_EQ(icon.Icon(), nullptr);

    // A system icon loaded this way is shared, so the test does not destroy it.
    icon.Icon(LoadIconW(nullptr, IDI_APPLICATION));
    icon.ToolTipText(L"Quandrel Captrix");
    icon.Visible(true);
    EXPECT_TRUE(icon.Visible());
    // Neither a shown nor a hidden icon turns a balloon into a message box when that is not asked for.
    icon.ShowBalloon(std::wstring(400, L'x'), rc::kBalloonInfo, std::wstring(100, L'y'), 30000, false);
    icon.Visible(false);
    icon.ShowBalloon(L"dropped", rc::kBalloonWarning, L"Quandrel Captrix", 30000, false);
    EXPECT_TRUE(MessageBoxesOf(GetCurrentProcessId()).empty());
    // The list is compared whole: setting the icon or tooltip, and the balloon calls, must add no
    // events of their own here.
    EXPECT_EQ(Join(recorder.events), "Show, Hide");
}

}  // namespace

namespace {

// The shell's own record of an icon: the owner window and the id the control adds it under (the icon handle).
NOTIFYICONDATAW ShellRecord(const rc::ctlTrayIcon& icon, HICON picture) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = icon.OwnerWindow();
    // The cast goes through UINT_PTR because a handle can be wider than the 32-bit id; the low 32
    // bits are kept. The result must equal the control's own id, or the calls below would address
    // a different icon.
    data.uID = static_cast<UINT>(reinterpret_cast<UINT_PTR>(picture));
    // With this flag alone the shell takes just hIcon from the record, so a modify call used as a
    // probe leaves the tooltip and callback message untouched.
    data.uFlags = NIF_ICON;
    data.hIcon = picture;
    return data;
}

TEST(ctlTrayIcon, ARefusedAddIsReportedOnceAndALostIconIsAddedAgain) {
    FakeForm form(L"rubrant-classic-test.owner");
    rc::ctlTrayIcon icon(form.hwnd());
    std::vector<std::wstring> errors;
    icon.Error = [&](const std::exception& e) { errors.push_back(base::DescribeException(e)); };
    const HICON picture = LoadIconW(nullptr, IDI_APPLICATION);
    icon.Icon(picture);

    // The shell refuses a second icon under the same owner and id.
    NOTIFYICONDATAW squatter = ShellRecord(icon, picture);
    // Takes the owner and id before the control does, which makes the control's own add fail.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &squatter));
    icon.Visible(true);
    // Repeated on purpose: asking again while the add is still refused must not report a second
    // error.
    icon.Visible(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"Shell_NotifyIconW"), std::wstring::npos) << Narrow(errors[0]);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &squatter));
    icon.Refresh();  // the icon is still wanted: it is added now
    NOTIFYICONDATAW probe = ShellRecord(icon, picture);
    // Modifying succeeds only for an icon the shell knows, so this call serves as the test for
    // presence here and below.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));

    // Removed behind the control's back: the next change puts it back.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &probe));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe));
    icon.ToolTipText(L"Quandrel Captrix");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &probe));
    // The icon was deleted again just before, so showing a balloon has to restore it as a tooltip
    // change does.
    icon.ShowBalloon(L"Settings reloaded", rc::kBalloonInfo, L"Quandrel Captrix", 2000, false);
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
    // Still the one error from the refused add: putting a lost icon back is not reported.
    EXPECT_EQ(errors.size(), 1u);
    icon.Visible(false);
    // Hiding must really remove the icon from the shell, including one that had been added again.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe));
}

}  // namespace
