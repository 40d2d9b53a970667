#include <gtest/gtest.h>

#include <cwctype>
#include <thread>

#include "Fixtures.h"
#include "tests/support/HostSim.h"
#include "base/Text.h"
#include "base/WinError.h"

namespace {

using namespace testing_support;
using namespace vesp_test;
using vesp::Executables;
using vesp::Sentinels;

DWORD ErrorCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const base::WinError& error) {
        return error.code();
    }
    return 0;
}

std::wstring ShortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return std::wstring(buffer, length);
}

std::wstring Upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

using ExecutableRegistry = RegistryFixture;

TEST_F(ExecutableRegistry, ShortPathAndLetterCaseNameTheSameEntry) {
    TempFolder temp;
    const std::wstring path = (temp.MakeFolder(L"Long Folder Name") / L"Long Host Name.exe").wstring();
    WriteFileBytes(path, "not a program");
    ASSERT_NE(ShortForm(path), path) << "8.3 aliases are needed for this test";

    vesp::TExecutable& first = Executables().FindOrAddExecutable(path);
    for (const std::wstring& spelling : {ShortForm(path), Upper(path), Upper(ShortForm(path))}) {
        SCOPED_TRACE(Narrow(spelling));
        EXPECT_EQ(&Executables().FindOrAddExecutable(spelling), &first);
    }
    EXPECT_EQ(Executables().Items.size(), 1u);
    EXPECT_TRUE(base::EqualsNoCase(first.LongPath, path));
    // A host executable without a version resource has no version.
    EXPECT_FALSE(first.VersionInfo->HasVersionInfo);
    EXPECT_EQ(first.Version, "");
}

TEST_F(ExecutableRegistry, PathThatNamesNoFileIsFileNotFound) {
    TempFolder temp;
    for (const auto& path : {temp / L"missing.exe", temp.MakeFolder(L"folder.exe")}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(ErrorCodeOf([&] { Executables().FindOrAddExecutable(path.wstring()); }),
                  static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    EXPECT_TRUE(Executables().Items.empty());
}

TEST(ProcessIdFile, FirstFourCharactersOverZerosAsHexadecimal) {
    struct Case {
        std::string content;
        DWORD id;  // 0xFFFFFFFF: ERROR_INVALID_DATA
    };
    const Case cases[] = {
        {"1A", 0x1A00}, {"001c", 28}, {"01F4", 0x1F4}, {"", 0}, {"12345", 0x1234},
        {"zz", 0xFFFFFFFF}, {"1A\r\n", 0xFFFFFFFF}, {" 1A", 0xFFFFFFFF},
    };
    TempFolder temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        WriteFileBytes(temp / L"QDL.PID", c.content);
        const std::wstring path = (temp / L"QDL.PID").wstring();
        if (c.id == 0xFFFFFFFF) {
            EXPECT_EQ(ErrorCodeOf([&] { vesp::ReadProcessIdFile(path); }), static_cast<DWORD>(ERROR_INVALID_DATA));
        } else {
            EXPECT_EQ(vesp::ReadProcessIdFile(path), c.id);
        }
    }
    EXPECT_EQ(ErrorCodeOf([&] { vesp::ReadProcessIdFile((temp / L"none.pid").wstring()); }),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

using PickupScan = RegistryFixture;

// Stamps a file as written that many hours ago: a settled stamp, which a scan may trust.
void Backdate(const std::filesystem::path& file, int hoursAgo) {
    base::UniqueFile handle(
        CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(handle);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{{now.dwLowDateTime, now.dwHighDateTime}};
    value.QuadPart -= static_cast<ULONGLONG>(hoursAgo) * 3600 * 10'000'000;
    const FILETIME stamp{value.LowPart, value.HighPart};
    ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &stamp));
}

// The test process plays the host: its own id in a process-id file.
TEST_F(PickupScan, RegistersTheProcessOfEachPidFolderAndSkipsTheRest) {
    const DWORD pid = GetCurrentProcessId();
    if (pid > 0xFFFF) GTEST_SKIP() << "process id does not fit in four digits";
    TempFolder temp;
    FakeConsole console;
    char text[8];
    snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(pid));
    WriteFileBytes(temp.MakeFolder(L"QNDT001") / L"QDL.PID", text);
    WriteFileBytes(temp / L"QNDT002", "0010");               // a plain file
    temp.MakeFolder(L"QNDT003");                             // a folder without QDL.PID
    std::filesystem::create_directories(temp / L"QNDT004" / L"QDL.PID");  // not a file
    WriteFileBytes(temp.MakeFolder(L"QNDX005") / L"QDL.PID", "zz");     // does not match

    vesp::Pickup();
    vesp::Pickup();  // a second scan finds the same instance

    ASSERT_EQ(InstanceCount(), 1u);
    vesp::TExecutable& executable = *Executables().Items.front();
    vesp::TInstance& instance = *executable.Instances.front();
    EXPECT_EQ(instance.ProcessId, pid);
    EXPECT_TRUE(base::EqualsNoCase(executable.LongPath, base::ModulePath()));
    EXPECT_EQ(instance.Executable, &executable);
    EXPECT_EQ(instance.VersionInfo, executable.VersionInfo.get());
    EXPECT_EQ(instance.Version, "1.2.3.4");
    EXPECT_EQ(instance.Window, console.hwnd()) << "the console window, whatever else the process owns";
    EXPECT_FALSE(instance.IsClosed());
    // No status file beside the exe: no watcher, and none is made.
    EXPECT_EQ(instance.Sentinel, nullptr);
    EXPECT_TRUE(Sentinels().Items.empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(base::ModulePath()).parent_path() / L"vesp.dat"));
}

// A scan may take an unchanged file's id from the last read; one rewritten with another id (same
// size, stamps long settled) must still be read again.
TEST_F(PickupScan, RewrittenPidFileIsReadAgain) {
    TempFolder temp;
    FakeConsole console;
    HostSimOptions noPidFile;
    noPidFile.pidFile = false;
    HostSim host(temp.MakeFolder(L"Quand"), noPidFile);
    const DWORD self = GetCurrentProcessId();
    if (self > 0xFFFF || host.pid() > 0xFFFF) GTEST_SKIP() << "process id does not fit in four digits";
    const auto pidFile = temp.MakeFolder(L"QNDT001") / L"QDL.PID";
    auto writePid = [&](DWORD pid, int hoursAgo) {
        char text[8];
        snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(pid));
        WriteFileBytes(pidFile, text);
        Backdate(pidFile, hoursAgo);
    };

    writePid(self, 2);
    vesp::Pickup();
    vesp::Pickup();
    ASSERT_EQ(InstanceCount(), 1u);
    EXPECT_EQ(Executables().Items.front()->Instances.front()->ProcessId, self);

    writePid(host.pid(), 1);
    vesp::Pickup();
    EXPECT_EQ(InstanceCount(), 2u);
    vesp::TInstance* instance = Executables().FindInstanceByProcess(host.pid());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Window, host.hwnd());
}

// Malformed files listed before the host's do not keep it from being served; the error comes
// after the scan, and an unchanged bad file is not raised again.
TEST_F(PickupScan, MalformedPidFileIsReportedOnceAndTheScanGoesOn) {
    TempFolder temp;
    for (int i = 0; i < 9; ++i) {
        const auto file = temp.MakeFolder(L"QNDTBA" + std::to_wstring(i)) / L"QDL.PID";
        WriteFileBytes(file, "x1");
        Backdate(file, 2);
    }
    HostSim host(temp.MakeFolder(L"Quand"));
    EXPECT_EQ(ErrorCodeOf([] { vesp::Pickup(); }), static_cast<DWORD>(ERROR_INVALID_DATA));
    vesp::TInstance* instance = nullptr;
    for (const auto& executable : Executables())
        for (const auto& candidate : executable->Instances)
            if (candidate->ProcessId == host.pid()) instance = candidate.get();
    ASSERT_NE(instance, nullptr) << "the host listed after a bad file was not served";
    EXPECT_EQ(instance->Window, host.hwnd());
    EXPECT_NE(instance->Sentinel, nullptr);
    EXPECT_EQ(ErrorCodeOf([] { vesp::Pickup(); }), 0u);
    // A bad file rewritten is a new failure.
    WriteFileBytes(temp / L"QNDTBA0" / L"QDL.PID", "y2");
    Backdate(temp / L"QNDTBA0" / L"QDL.PID", 1);
    EXPECT_EQ(ErrorCodeOf([] { vesp::Pickup(); }), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// A host found before its status file exists is served once the file is there: every scan tries
// again, and a new watcher reads at once rather than a period later.
TEST_F(PickupScan, HostWithoutStatusFileIsServedOnceItWritesOne) {
    TempFolder temp;
    HostSimOptions noStatus;
    noStatus.initialStatus = false;
    HostSim host(temp.MakeFolder(L"Quand"), noStatus);
    std::vector<std::string> files;
    Sentinels().OnChange = [&](vesp::TInstance&, const std::shared_ptr<vesp::TStatusEventArgs>& args) {
        (void)args;
        files.push_back(Executables().FindInstanceByProcess(host.pid())->Status->FileName);
    };
    Sentinels().Interval = 3600000;  // no tick in between: what the scan does is seen alone
    vesp::Pickup();
    vesp::TInstance* instance = Executables().FindInstanceByProcess(host.pid());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Sentinel, nullptr);
    vesp::Pickup();
    EXPECT_EQ(instance->Sentinel, nullptr);

    host.Status("file=C:\\late.txt");
    vesp::Pickup();
    ASSERT_NE(instance->Sentinel, nullptr);
    EXPECT_EQ(files, std::vector<std::string>{"C:\\late.txt"});
}

// Folders of hosts that ended stay behind; a scan does not read them again, and a folder that
// appears later is still found.
TEST_F(PickupScan, EndedHostsFolderIsLeftAloneAndANewOneIsFound) {
    TempFolder temp;
    const auto stale = temp.MakeFolder(L"QNDTOLD") / L"QDL.PID";
    WriteFileBytes(stale, "FFF0");  // no such process
    Backdate(stale, 3);
    vesp::Pickup();
    EXPECT_EQ(InstanceCount(), 0u);
    // Made unreadable: a scan that opened it again would raise.
    base::UniqueFile lock(CreateFileW(stale.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(ErrorCodeOf([] { vesp::Pickup(); }), 0u);
    HostSim host(temp.MakeFolder(L"Quand"));
    EXPECT_EQ(ErrorCodeOf([] { vesp::Pickup(); }), 0u);
    EXPECT_NE(Executables().FindInstanceByProcess(host.pid()), nullptr);
    EXPECT_EQ(InstanceCount(), 1u);
}

TEST_F(PickupScan, NothingToFindIsQuiet) {
    TempFolder temp;
    EXPECT_NO_THROW(vesp::Pickup());
    EXPECT_TRUE(Executables().Items.empty());
}

using InstanceLookup = RegistryFixture;

TEST_F(InstanceLookup, ByWindowFallsBackToTheWindowsProcess) {
    FakeConsole console;
    vesp::TInstance* instance = Executables().FindInstanceByWindow(console.hwnd());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->ProcessId, GetCurrentProcessId());
    EXPECT_EQ(Executables().FindInstanceByProcess(GetCurrentProcessId()), instance);
    EXPECT_EQ(Executables().FindInstanceByWindow(instance->Window), instance);
    EXPECT_EQ(InstanceCount(), 1u);

    EXPECT_EQ(Executables().FindInstanceByWindow(nullptr), nullptr);
    EXPECT_EQ(Executables().FindInstanceByWindow(reinterpret_cast<HWND>(0x7ffe1234)), nullptr);
    EXPECT_EQ(Executables().FindInstanceByProcess(0xFFFFFFF0), nullptr);  // no such process
    EXPECT_EQ(InstanceCount(), 1u);
}

// An instance whose window was never found has Window 0; a status with QuandHWND 0 is not its.
TEST_F(InstanceLookup, NullWindowNamesNoInstance) {
    vesp::TInstance* windowless = Executables().FindInstanceByProcess(GetCurrentProcessId());
    ASSERT_NE(windowless, nullptr);
    ASSERT_EQ(windowless->Window, nullptr) << "this test process owns no window";
    EXPECT_EQ(Executables().FindInstanceByWindow(nullptr), nullptr);

    TempFolder temp;
    WriteFileBytes(temp / L"vesp.dat", StatusRecord{.sequence = 0}.Bytes());
    Sentinels().Interval = 3600000;
    const std::string path = base::ToNarrow((temp / L"vesp.dat").wstring(), CP_ACP);
    vesp::TSentinel* sentinel = Sentinels().FindOrAddSentinel(path, nullptr);
    ASSERT_NE(sentinel, nullptr);
    int changes = 0;
    Sentinels().OnChange = [&](vesp::TInstance&, const std::shared_ptr<vesp::TStatusEventArgs>&) { ++changes; };
    WriteFileBytes(temp / L"vesp.dat", StatusRecord{.sequence = 5}.Bytes());
    sentinel->Poll();
    EXPECT_EQ(sentinel->LastSequence, 5);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(windowless->Status, nullptr);
}

// Process ids are reused: an instance whose process ended never answers for a new process that
// got its id, by id or by window. Played by making an ended host's instance carry the id and
// window of a living one.
TEST_F(InstanceLookup, EndedProcessNeverAnswersForItsReusedId) {
    TempFolder temp;
    HostSimOptions noPidFile;
    noPidFile.pidFile = false;
    HostSim ended(temp.MakeFolder(L"Ended"), noPidFile), living(temp.MakeFolder(L"Living"), noPidFile);
    vesp::TInstance* old = Executables().FindInstanceByProcess(ended.pid());
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(ended.Quit(), std::optional<DWORD>(0));
    ASSERT_TRUE(WaitUntil([&] { return old->HasEnded(); }));
    old->ProcessId = living.pid();
    old->Window = living.hwnd();

    vesp::TInstance* byWindow = Executables().FindInstanceByWindow(living.hwnd());
    ASSERT_NE(byWindow, nullptr);
    EXPECT_NE(byWindow, old);
    EXPECT_EQ(byWindow->Window, living.hwnd());
    EXPECT_EQ(Executables().FindInstanceByProcess(living.pid()), byWindow);
    EXPECT_TRUE(old->Closed);
    EXPECT_TRUE(old->HasEnded());
}

// A living host whose console window went and came back (a new window) is served in the new one;
// a host that said it was closing is not.
TEST_F(InstanceLookup, NewConsoleWindowOfALivingHostIsTakenUp) {
    auto first = std::make_unique<FakeConsole>();
    vesp::TInstance* instance = Executables().FindInstanceByWindow(first->hwnd());
    ASSERT_NE(instance, nullptr);
    first.reset();
    EXPECT_TRUE(instance->IsClosed());
    FakeConsole second;
    EXPECT_EQ(Executables().FindInstanceByWindow(second.hwnd()), instance);
    EXPECT_EQ(instance->Window, second.hwnd());
    EXPECT_FALSE(instance->IsClosed());
    EXPECT_EQ(InstanceCount(), 1u);
}

TEST_F(InstanceLookup, ClosedWhenTheWindowIsGoneAndStaysClosed) {
    FakeConsole console;
    vesp::TInstance* instance = Executables().FindInstanceByWindow(console.hwnd());
    ASSERT_NE(instance, nullptr);
    instance->Window = console.hwnd();
    EXPECT_FALSE(instance->IsClosed());
    console.Destroy();
    EXPECT_TRUE(instance->IsClosed());
    EXPECT_TRUE(instance->Closed);
}

using InstanceTitle = RegistryFixture;

TEST_F(InstanceTitle, SetTitlePrefixesUnlessDriveOrHostTitle) {
    struct Case {
        std::wstring given;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"\\\\server\\share\\a.txt", L"[:]\\\\server\\share\\a.txt"},
        {L"C:\\a.txt - Quandrel v3.70", L"C:\\a.txt - Quandrel v3.70"},
        {L"Quandrel v3.70", L"Quandrel v3.70"},
        {L"Quandrel", L"[:]Quandrel"},
        {L"quandrel v3.70", L"[:]quandrel v3.70"},
        {L"x", L"[:]x"},
        {L"", L"[:]"},
    };
    FakeConsole console;
    vesp::TInstance* instance = Executables().FindInstanceByWindow(console.hwnd());
    ASSERT_NE(instance, nullptr);
    instance->Window = console.hwnd();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.given));
        instance->SetTitle(c.given);
        EXPECT_EQ(WindowText(console.hwnd()), c.shown);
        EXPECT_EQ(instance->GetTitle(), c.shown);
    }
}

TEST_F(InstanceTitle, ClosedInstanceSendsNothing) {
    FakeConsole console;
    vesp::TInstance* instance = Executables().FindInstanceByWindow(console.hwnd());
    ASSERT_NE(instance, nullptr);
    instance->Window = console.hwnd();
    instance->Closed = true;  // a host that quit, its window still there
    const int before = console.TextMessages();
    EXPECT_EQ(instance->GetTitle(), L"");
    instance->SetTitle(L"C:\\x");
    EXPECT_EQ(console.TextMessages(), before);
    EXPECT_EQ(WindowText(console.hwnd()), L"Quandrel v3.70");
}

// A window whose thread does not pump: both calls give up with the system's time-out error.
TEST_F(InstanceTitle, UnansweredWindowRaisesTheTimeOut) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    base::UniqueHandle releaseOwner(release);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    base::UniqueHandle readyOwner(ready);
    HWND hung = nullptr;
    std::thread thread([&] {
        FakeConsole console;
        hung = console.hwnd();
        SetEvent(ready);
        WaitForSingleObject(release, 60000);
    });
    WaitForSingleObject(ready, 60000);
    vesp::TInstance instance(GetCurrentProcessId(), hung);
    EXPECT_EQ(ErrorCodeOf([&] { instance.GetTitle(); }), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(ErrorCodeOf([&] { instance.SetTitle(L"C:\\x"); }), static_cast<DWORD>(ERROR_TIMEOUT));
    SetEvent(release);
    thread.join();
}

using HostProcesses = RegistryFixture;

// Two simulated hosts started from one folder share one executable and one watcher, and each
// status reaches the instance of the window that wrote it.
TEST_F(HostProcesses, TwoHostsOfOneExeShareExecutableAndWatcher) {
    TempFolder temp;
    const auto folder = temp.MakeFolder(L"Quand");
    HostSim first(folder);
    HostSim second(folder);

    std::vector<std::pair<vesp::TInstance*, std::string>> changes;
    Sentinels().OnChange = [&](vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>&) {
        changes.emplace_back(&sender, sender.Status ? sender.Status->FileName : "");
    };
    vesp::Pickup();
    vesp::TInstance* a = Executables().FindInstanceByProcess(first.pid());
    vesp::TInstance* b = Executables().FindInstanceByProcess(second.pid());
    ASSERT_EQ(InstanceCount(), 2u);
    ASSERT_EQ(Executables().Items.size(), 1u);
    EXPECT_EQ(a->Executable, b->Executable);
    EXPECT_EQ(a->Window, first.hwnd());
    EXPECT_EQ(b->Window, second.hwnd());
    ASSERT_NE(a->Sentinel, nullptr);
    EXPECT_EQ(a->Sentinel, b->Sentinel);
    EXPECT_EQ(Sentinels().Items.size(), 1u);
    EXPECT_EQ(a->Version, "3.70");

    second.Status("file=C:\\from-second.txt");
    ASSERT_TRUE(WaitUntil([&] { return !changes.empty() && changes.back().second == "C:\\from-second.txt"; }));
    EXPECT_EQ(changes.back().first, b);
    first.Status("file=C:\\from-first.txt");
    ASSERT_TRUE(WaitUntil([&] { return changes.back().second == "C:\\from-first.txt"; }));
    EXPECT_EQ(changes.back().first, a);

    // One timer ticks both: the watchers of one period share it.
    EXPECT_NE(a->Sentinel->TimerId(), 0u);
    // The watcher outlives neither pointer: emptying the list clears both back references.
    Sentinels().Clear();
    EXPECT_EQ(a->Sentinel, nullptr);
    EXPECT_EQ(b->Sentinel, nullptr);
}

// A host may delete its watched file or put a new one in its place; the watcher follows, at the
// latest at the next scan, and takes the new file's status.
TEST_F(HostProcesses, HostCanDeleteAndReplaceItsWatchedFile) {
    TempFolder temp;
    HostSim host(temp.MakeFolder(L"Quand"));
    std::vector<std::string> files;
    Sentinels().OnChange = [&](vesp::TInstance& sender, const std::shared_ptr<vesp::TStatusEventArgs>&) {
        files.push_back(sender.Status->FileName);
    };
    vesp::Pickup();
    ASSERT_EQ(Sentinels().Items.size(), 1u);
    auto taken = [&](const std::string& file) {
        return WaitUntil([&] {
            vesp::Pickup();
            return !files.empty() && files.back() == file;
        });
    };
    ASSERT_TRUE(taken(Narrow(host.folder().wstring()))) << "the initial status";

    EXPECT_NO_THROW(host.Replace("file=C:\\replaced-1.txt"));
    EXPECT_TRUE(taken("C:\\replaced-1.txt"));
    EXPECT_NO_THROW(host.Replace("file=C:\\replaced-2.txt"));
    EXPECT_TRUE(taken("C:\\replaced-2.txt"));

    EXPECT_NO_THROW(host.Delete());
    EXPECT_NO_THROW(host.Status("file=C:\\recreated-1.txt"));
    EXPECT_TRUE(taken("C:\\recreated-1.txt"));
    // Where the deleted file lasted while held (Wine), it is gone once let go; the next write
    // makes a file of its own, which is followed too.
    EXPECT_NO_THROW(host.Status("file=C:\\recreated-2.txt"));
    EXPECT_TRUE(taken("C:\\recreated-2.txt"));
    EXPECT_EQ(Sentinels().Items.size(), 1u);
}

// A host of the other bitness (the 64-bit build beside a 32-bit one and vice versa), when both
// builds are there: its executable path comes from the process image.
TEST_F(HostProcesses, HostOfTheOtherBitnessIsSetUp) {
    const auto bin = BinFolder();
    const auto otherArch = bin.parent_path().filename() == L"win64" ? L"win32" : L"win64";
    const auto otherHost = bin.parent_path().parent_path() / otherArch / L"bin" / L"QDL.EXE";
    if (!std::filesystem::exists(otherHost)) GTEST_SKIP() << "no " << otherHost.string();
    TempFolder temp;
    const auto folder = temp.MakeFolder(L"Other");
    std::filesystem::copy_file(otherHost, folder / L"QDL.EXE");
    HostSim host(folder);

    vesp::TInstance* instance = Executables().FindInstanceByProcess(host.pid());
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(base::EqualsNoCase(instance->Executable->LongPath, (folder / L"QDL.EXE").wstring()));
    EXPECT_EQ(instance->Window, host.hwnd());
    ASSERT_NE(instance->Sentinel, nullptr);
    EXPECT_EQ(instance->Version, "3.70");
}

}  // namespace
