// The test fakes that other test folders share.
#include <gtest/gtest.h>

#include "tests/support/FakeConsole.h"
#include "tests/support/StatusRecord.h"
#include "base/Window.h"

using namespace testing_support;

// Checks the fake window itself, since tests that rely on it would otherwise pass or fail for the
// wrong reason.
TEST(FakeConsole, IsATopLevelConsoleClassWindowThatCountsTextMessages) {
    FakeConsole console(L"Quandrel v3.70", true);
    EXPECT_EQ(base::ClassName(console.hwnd()), L"ConsoleWindowClass");
    // A window that is its own root has no parent window above it.
    EXPECT_EQ(GetAncestor(console.hwnd(), GA_ROOT), console.hwnd());
    DWORD pid = 0;
    GetWindowThreadProcessId(console.hwnd(), &pid);
    EXPECT_EQ(pid, GetCurrentProcessId());
    EXPECT_TRUE(IsWindowVisible(console.hwnd()));
    EXPECT_EQ(console.Title(), L"Quandrel v3.70");  // counted too
    // Taken after the title was read, because reading counts as well; the rise below then comes
    // from SetWindowTextW alone.
    const int before = console.TextMessages();
    SetWindowTextW(console.hwnd(), L"x");
    EXPECT_GT(console.TextMessages(), before);

    FakeConsole other(L"other", false, L"QuandNotAConsole");
    EXPECT_EQ(base::ClassName(other.hwnd()), L"QuandNotAConsole");
    // Copied first, so that the old handle can still be asked about after the window is gone.
    const HWND gone = console.hwnd();
    console.Destroy();
    EXPECT_FALSE(IsWindow(gone));
}

TEST(StatusRecord, BuildsAValidRecordWithTheFieldsNamed) {
    // Command and assist text are left out here, so the decoder must find their defaults, '@' and
    // an empty string.
    const StatusRecord record{.sequence = 9, .window = reinterpret_cast<HWND>(0x1234), .screen = 'v',
                              .file = "C:\\b.txt"};
    // A named string keeps the bytes alive while the span below points into them.
    const std::string bytes = record.Bytes();
    const auto outcome = vesp::DecodeRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), nullptr);
    ASSERT_TRUE(outcome.IsValid());
    EXPECT_EQ(outcome.Data.SequenceNumber, 9);
    EXPECT_EQ(outcome.Data.QuandHWND, 0x1234u);
    EXPECT_EQ(outcome.Data.QuandScreenStatus, 'v');
    EXPECT_EQ(outcome.Data.QuandCommand, '@');
    EXPECT_EQ(outcome.Data.NewFilename, "C:\\b.txt");
    EXPECT_EQ(outcome.Data.AssistCommand, "");
}
