#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tests/support/TestSupport.h"
#include "base/Gdi.h"
#include "base/MessageLoop.h"
#include "base/RedrawSuspended.h"
#include "base/WinError.h"
#include "tests/base/ErrorCode.h"
#include "base/Window.h"

using namespace base;

namespace {

// Records what reaches the derived handler, through a member that lives only as long as the object.
class Recorder : public Window {
public:
    explicit Recorder(std::vector<UINT>& log) : log_(&log) {}
    std::vector<UINT> commands;
    int activations = 0;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) log_->push_back(WM_DESTROY);
        if (message == WM_ACTIVATE) ++activations;
        if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
        return Window::OnMessage(message, wParam, lParam);
    }
    void OnDestroyed() noexcept override { log_->push_back(WM_NCDESTROY); }

private:
    std::vector<UINT>* log_;
};

}  // namespace

// A class name that belongs to another procedure used to "succeed" without a window behind the object.
TEST(Window, CreateRaisesOnAClassOfAnotherProcedure) {
    WNDCLASSW foreign{};
    foreign.lpfnWndProc = DefWindowProcW;
    foreign.hInstance = GetModuleHandleW(nullptr);
    foreign.lpszClassName = L"QuandBaseForeign";
    ASSERT_TRUE(RegisterClassW(&foreign));
    for (const wchar_t* name : {L"QuandBaseForeign", L"Button"}) {
        std::vector<UINT> log;
        Recorder window(log);
        EXPECT_EQ(ErrorCodeOf([&] { window.Create(name, L"", 0, 0, HWND_MESSAGE); }), DWORD(ERROR_CLASS_ALREADY_EXISTS))
            << testing_support::Narrow(name);
        EXPECT_EQ(window.hwnd(), nullptr);
    }
    // Our own class is registered once and serves every later window.
    std::vector<UINT> log;
    Recorder first(log), second(log);
    first.Create(L"QuandBaseOwn", L"", 0, 0, HWND_MESSAGE);
    second.Create(L"QuandBaseOwn", L"", 0, 0, HWND_MESSAGE);
    EXPECT_TRUE(first.hwnd() && second.hwnd());
}

// The icon a form hands over dies with the form; a later window of the class must not inherit it.
TEST(Window, TheIconBelongsToOneWindowNotToTheClass) {
    std::vector<UINT> log;
    HICON icon = CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
    ASSERT_TRUE(icon);
    {
        Owned<Recorder> form(log);
        form.Create(L"QuandBaseIconForm", L"form", WS_OVERLAPPEDWINDOW, 0, nullptr, icon);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(form.hwnd(), WM_GETICON, ICON_BIG, 0)), icon);
    }
    DestroyIcon(icon);
    Owned<Recorder> later(log);
    later.Create(L"QuandBaseIconForm", L"later", WS_OVERLAPPEDWINDOW, 0, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(later.hwnd(), GCLP_HICON)), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(later.hwnd(), WM_GETICON, ICON_BIG, 0)), nullptr);
}

// Destroyed from the most derived destructor, the window's teardown reaches the derived handlers.
TEST(Window, OwnedDestroysTheWindowWhileTheObjectIsWhole) {
    std::vector<UINT> log;
    HWND handle = nullptr;
    {
        Owned<Recorder> window(log);
        window.Create(L"QuandBaseOwned", L"", 0, 0, HWND_MESSAGE);
        handle = window.hwnd();
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(log, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));

    // Without an owner the base still destroys the window, but runs nothing of the part already gone.
    log.clear();
    {
        Recorder window(log);
        window.Create(L"QuandBaseOwned", L"", 0, 0, HWND_MESSAGE);
        handle = window.hwnd();
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_TRUE(log.empty());
}

TEST(MessageLoop, TheHookSeesMessagesFirstAndAcceleratorsBecomeCommands) {
    constexpr UINT kRefresh = 18;
    std::vector<UINT> log;
    Owned<Recorder> form(log);
    form.Create(L"QuandBaseLoop", L"", WS_OVERLAPPEDWINDOW, 0, nullptr);
    const ACCEL keys[] = {{FVIRTKEY, VK_F5, kRefresh}};
    const UniqueAccel table = CreateAccelerators(keys);

    PostMessageW(form.hwnd(), WM_KEYDOWN, VK_F5, 1);
    PostMessageW(form.hwnd(), WM_APP, 0, 0);
    PostMessageW(form.hwnd(), WM_KEYDOWN, VK_F6, 1);
    PostQuitMessage(7);
    int consumed = 0;
    const int code = RunMessageLoop([&](MSG& message) {
        if (message.message == WM_APP) return ++consumed, true;
        return TranslateAcceleratorFor(form.hwnd(), table.get(), message) || DialogKeysFor(nullptr, message);
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(consumed, 1);
    // A command from an accelerator carries 1 in its high word; F6 has no entry.
    EXPECT_EQ(form.commands, (std::vector<UINT>{MAKEWPARAM(kRefresh, 1)}));
}

// Tab moves the focus between the controls of a form only when the loop lets the dialog keys in.
TEST(MessageLoop, DialogKeysMoveTheFocus) {
    std::vector<UINT> log;
    Owned<Recorder> form(log);
    form.Create(L"QuandBaseDialogKeys", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr);
    const HWND first = form.CreateControl(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP, {8, 8, 100, 20}, 1);
    const HWND second = form.CreateControl(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP, {8, 40, 100, 20}, 2);
    // Test programs run side by side: another one's window may take the activation (and with it this
    // thread's focus) while the key is on its way. Such a round says nothing and is run again; a round
    // without a change of activation must move the focus.
    HWND focus = nullptr;
    for (int round = 0; round < 5; ++round) {
        SetForegroundWindow(form.hwnd());
        ASSERT_TRUE(testing_support::WaitUntil([&] { return GetActiveWindow() == form.hwnd(); }));
        form.activations = 0;
        SetFocus(first);
        ASSERT_EQ(GetFocus(), first);
        PostMessageW(first, WM_KEYDOWN, VK_TAB, 1);
        PostQuitMessage(0);
        RunMessageLoop([&](MSG& message) { return DialogKeysFor(form.hwnd(), message); });
        focus = GetFocus();
        if (focus == second || form.activations == 0) break;
    }
    EXPECT_EQ(focus, second) << "first " << first << ", form " << form.hwnd();
}

TEST(Controls, ChildControlsGetTheFormsFontAndScaledPlaces) {
    std::vector<UINT> log;
    Owned<Recorder> form(log);
    form.Create(L"QuandBaseControls", L"", WS_OVERLAPPEDWINDOW, 0, nullptr);
    const UINT dpi = DpiFor(form.hwnd());
    EXPECT_GE(dpi, 72u);
    const UniqueGdi font = CreateFontForDpi(L"Tahoma", -11, dpi);
    form.SetFont(static_cast<HFONT>(font.get()));
    const HWND edit = form.CreateControl(L"EDIT", L"text", WS_VISIBLE, {8, 48, 169, 33}, 101);
    EXPECT_EQ(GetParent(edit), form.hwnd());
    EXPECT_EQ(GetDlgCtrlID(edit), 101);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), font.get());
    RECT place{};
    GetWindowRect(edit, &place);
    EXPECT_EQ(place.right - place.left, ScaleForDpi(169, dpi));
    EXPECT_THROW(form.CreateControl(L"QuandNoSuchClass", L"", 0, {}, 102), WinError);
}

// A change that fails half-way must not leave the control blank for good.
TEST(RedrawSuspended, DrawingIsBackOnAndTheControlRepaintedAlsoAfterAnException) {
    std::vector<UINT> log;
    Owned<Recorder> form(log);
    form.Create(L"QuandBaseRedraw", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr);
    const HWND control = form.CreateControl(L"STATIC", L"text", WS_VISIBLE, {8, 8, 100, 20}, 101);
    const auto drawn = [&] { return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; };
    const auto invalid = [&] { return GetUpdateRect(control, nullptr, FALSE) != FALSE; };
    UpdateWindow(form.hwnd());
    ASSERT_TRUE(drawn());
    ASSERT_FALSE(invalid());
    try {
        const RedrawSuspended suspended(control);
        EXPECT_FALSE(drawn());
        SetWindowTextW(control, L"changed");
        throw std::runtime_error("half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(drawn());
    EXPECT_TRUE(invalid()) << "what changed while drawing was off is painted";
}

TEST(Dpi, ScalesDesignPixels) {
    const struct {
        int design;
        UINT dpi;
        int expected;
    } cases[] = {{169, 96, 169}, {169, 144, 254}, {-11, 120, -14}, {8, 192, 16}, {0, 144, 0}};
    for (const auto& c : cases) EXPECT_EQ(ScaleForDpi(c.design, c.dpi), c.expected) << c.design << " at " << c.dpi;
    EXPECT_GT(DpiFor(nullptr), 0u);
}

// What a window needs at each DPI: the system's small and large icon sizes, icons loaded at them and a
// message font of the scaled height.
TEST(Dpi, MetricsIconsAndFontsFollowTheDpi) {
    const UniqueGdi designFont = MessageFontForDpi(kDesignDpi);
    LOGFONTW design{};
    ASSERT_TRUE(GetObjectW(designFont.get(), sizeof(design), &design));
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        SCOPED_TRACE(dpi);
        EXPECT_EQ(IconPixels(IconSize::Small, dpi), ScaleForDpi(16, dpi));
        EXPECT_EQ(IconPixels(IconSize::Large, dpi), ScaleForDpi(32, dpi));
        for (const IconSize size : {IconSize::Small, IconSize::Large}) {
            const UniqueHicon icon = LoadIconForDpi(nullptr, IDI_APPLICATION, size, dpi);
            ASSERT_TRUE(icon);
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon.get(), &info));
            const UniqueGdi colour(info.hbmColor), mask(info.hbmMask);
            BITMAP bitmap{};
            GetObjectW(colour.get(), sizeof(bitmap), &bitmap);
            EXPECT_EQ(bitmap.bmWidth, IconPixels(size, dpi));
        }
        const UniqueGdi font = MessageFontForDpi(dpi);
        LOGFONTW scaled{};
        ASSERT_TRUE(GetObjectW(font.get(), sizeof(scaled), &scaled));
        EXPECT_EQ(scaled.lfHeight, MulDiv(design.lfHeight, static_cast<int>(dpi), kDesignDpi));
        EXPECT_STREQ(scaled.lfFaceName, design.lfFaceName);
    }
}

// WM_DPICHANGED as the system sends it: the window takes the suggested rectangle, and the controls of
// the form's layout go to their design places at the new DPI with the font given.
TEST(Dpi, ADpiChangeTakesTheSuggestedRectangleAndPlacesTheLayoutAgain) {
    std::vector<UINT> log;
    Owned<Recorder> form(log);
    form.Create(L"QuandBaseDpiChange", L"", WS_OVERLAPPEDWINDOW, 0, nullptr, nullptr, 10, 10, 300, 200);
    const HWND edit = form.CreateControl(L"EDIT", L"text", WS_VISIBLE, {8, 48, 169, 33}, 101);
    const UniqueGdi font = CreateFontForDpi(L"Tahoma", -11, 192);
    RECT suggested{40, 30, 640, 430};
    const UINT dpi = ApplyDpiChange(form.hwnd(), MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(dpi, 192u);
    RECT frame{};
    GetWindowRect(form.hwnd(), &frame);
    EXPECT_TRUE(EqualRect(&frame, &suggested));
    form.layout().Apply(dpi, static_cast<HFONT>(font.get()));
    RECT place{};
    GetWindowRect(edit, &place);
    MapWindowPoints(nullptr, form.hwnd(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, 16);
    EXPECT_EQ(place.top, 96);
    EXPECT_EQ(place.right - place.left, 338);
    EXPECT_EQ(place.bottom - place.top, 66);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), font.get());
}
