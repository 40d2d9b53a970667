/*
 * Checks the thin layer over Windows that other code builds on: text conversion, errors with code
 * and context, owners of handles and COM values, and a window that keeps exceptions out of the
 * system's dispatch code. The tests are independent and mostly compare a wrapper's result with a
 * fixed value or with what Windows itself reports about the raw resource.
 */
#include <gtest/gtest.h>

#include "base/Com.h"
#include "base/Handles.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Window.h"

using namespace base;

TEST(Text, ConvertsThroughTheNamedCodePage) {
    // e-acute is 0xE9 in code page 1252 and 0x82 in 437.
    EXPECT_EQ(ToWide("\xE9", 1252), L"\u00E9");
    EXPECT_EQ(ToWide("\x82", 437), L"\u00E9");
    EXPECT_EQ(ToNarrow(L"\u00E9", 437), "\x82");
    // U+00E9 lies above 0x7F, so UTF-8 splits its bits over two bytes: C3 carries the upper two,
    // A9 the lower six.
    EXPECT_EQ(ToUtf8(L"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(ToWide("", 1252), L"");
    // A character the code page lacks becomes the default replacement, not an error.
    EXPECT_EQ(ToNarrow(L"\u4E2D", 1252), "?");
}

// Conversions through the system's own ANSI or OEM page depend on the machine, so a run under
// other settings shows up here by name.
TEST(Text, TheTestRunHasFixedCodePages) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(WinError, CarriesCodeContextAndSystemText) {
    try {
        // Must stand directly before the throw, since another API call in between could replace
        // the thread's last error.
        SetLastError(ERROR_FILE_NOT_FOUND);
        ThrowLastError(L"CreateFileW");
        FAIL();
    } catch (const WinError& e) {
        EXPECT_EQ(e.code(), 2u);
        EXPECT_EQ(e.context(), L"CreateFileW");
        EXPECT_FALSE(e.message().empty());
        // Windows ends its message texts with a line break, which has to be trimmed before the
        // text is joined into a longer one.
        EXPECT_NE(e.message().back(), L'\n');
        EXPECT_EQ(e.Describe().rfind(L"CreateFileW: ", 0), 0u);
    }
}

TEST(WinError, NeverEmptyAndNeverSuccess) {
    EXPECT_EQ(SystemMessage(0x800401F3u).empty(), false);  // Wine has no text for most HRESULTs
    // A last error of 0 means success, yet the exception raised for it must still carry a failing
    // code.
    SetLastError(0);
    try {
        ThrowLastError(L"x");
    } catch (const WinError& e) {
        EXPECT_NE(e.code(), 0u);
    }
}

TEST(Handles, OwnersCloseAndMove) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(raw);
    {
        UniqueHandle a(raw);
        UniqueHandle b(std::move(a));
        // The moved-from owner is empty, so the handle is closed once, by b.
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), raw);
        DWORD flags;
        // Used as a probe: it succeeds only while the handle is open.
        EXPECT_TRUE(GetHandleInformation(raw, &flags));
    }
    DWORD flags;
    EXPECT_FALSE(GetHandleInformation(raw, &flags));  // closed with its owner
    UniqueFile none;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so an empty file owner
    // holds that value.
    EXPECT_EQ(none.get(), INVALID_HANDLE_VALUE);
}

TEST(Com, VariantAndBstrOwners) {
    Variant s = Variant::FromString(L"42");
    EXPECT_EQ(s.ToInt(), 42);
    EXPECT_EQ(Variant::FromInt(7).ToString(), L"7");
    EXPECT_TRUE(Variant::FromBool(true).ToBool());
    Variant copy = s;
    EXPECT_EQ(copy.ToString(), L"42");
    Bstr b(L"abc");
    EXPECT_EQ(b.view(), L"abc");
    Variant empty;
    // Text that is no number throws; it does not quietly become 0.
    EXPECT_THROW(Variant::FromString(L"x").ToInt(), WinError);
}

// Whatever a handler throws reaches OnError; nothing unwinds into the system's dispatch code.
TEST(Window, ErrorsOfHandlersGoToOnError) {
    constexpr UINT kThrowStd = WM_APP + 1;
    constexpr UINT kThrowOther = WM_APP + 2;
    class Thrower : public Window {
    public:
        std::vector<std::string> errors;

    protected:
        LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == kThrowStd) ThrowWinError(ERROR_BAD_FORMAT, L"handler");
            // An int is no std::exception, so the window has to wrap it in one with some text
            // before OnError can receive it.
            if (message == kThrowOther) throw 42;
            return Window::OnMessage(message, wParam, lParam);
        }
        void OnError(const std::exception& error) noexcept override { errors.push_back(error.what()); }
    };
    Thrower window;
    window.Create(L"QuandBaseThrower", L"", 0, 0, HWND_MESSAGE);
    // A message sent to a window of the same thread runs its handler before the call returns, so
    // errors is complete without a message loop.
    SendMessageW(window.hwnd(), kThrowStd, 0, 0);
    SendMessageW(window.hwnd(), kThrowOther, 0, 0);
    ASSERT_EQ(window.errors.size(), 2u);
    EXPECT_NE(window.errors[0].find("handler"), std::string::npos);
    EXPECT_FALSE(window.errors[1].empty());
}
