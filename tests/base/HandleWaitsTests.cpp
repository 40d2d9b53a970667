// The handles the thread's own message loop waits on beside its messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/FolderWatcher.h"
#include "base/HandleWaits.h"
#include "base/Handles.h"
#include "base/MessageLoop.h"
#include "base/ThreadTimer.h"
#include "tests/support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

// A loop that would otherwise wait for good ends with this code after the deadline.
constexpr int kGaveUp = 99;

int RunLoopWithDeadline() {
    base::ThreadTimer deadline;
    deadline.Start(20000, [] { PostQuitMessage(kGaveUp); });
    return base::RunMessageLoop();
}

}  // namespace

TEST(HandleWait, TheMessageLoopRunsEachHandlerOnItsOwnThread) {
    const base::UniqueHandle once(CreateEventW(nullptr, TRUE, TRUE, nullptr));     // stays signalled
    const base::UniqueHandle later(CreateEventW(nullptr, FALSE, FALSE, nullptr));  // set by another thread
    const DWORD loopThread = GetCurrentThreadId();
    std::vector<std::string> ran;
    std::thread setter;
    {
        base::HandleWait gone([&] { ran.push_back("gone"); });
        gone.Wait(once.get());
    }  // no longer registered: never waited on
    // A handler that ends its own registration, though its handle stays signalled, and has another
    // thread set the next handle.
    std::unique_ptr<base::HandleWait> selfEnding;
    selfEnding = std::make_unique<base::HandleWait>([&] {
        ran.push_back("once");
        selfEnding.reset();
        setter = std::thread([&] { SetEvent(later.get()); });
    });
    selfEnding->Wait(once.get());
    base::HandleWait fromThread([&] {
        ran.push_back(GetCurrentThreadId() == loopThread ? "later on the loop's thread" : "later elsewhere");
        PostQuitMessage(7);
    });
    fromThread.Wait(later.get());
    EXPECT_EQ(RunLoopWithDeadline(), 7);
    if (setter.joinable()) setter.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"once", "later on the loop's thread"}));
}

TEST(HandleWait, TheProgramsLoopHearsOfAChangeInAWatchedFolder) {
    testing_support::TempFolder temp(false);
    const auto folder = temp.MakeFolder(L"Scripts");
    // No check of the folder comes before the deadline: the notification alone tells.
    base::FolderWatcher watcher(folder.wstring(), [] { PostQuitMessage(7); }, 100ms, 60s);
    testing_support::WriteFileBytes(folder / L"a.js", "1");
    EXPECT_EQ(RunLoopWithDeadline(), 7);
}
