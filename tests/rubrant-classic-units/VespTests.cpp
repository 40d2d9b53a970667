#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/support/FakeConsole.h"
#include "tests/support/StatusRecord.h"
#include "base/Handles.h"
#include "rubrant-classic/modVesp.h"

namespace rubrant_classic {
namespace {

using testing_support::SetWriteTime;
using testing_support::TempFolder;
using testing_support::WindowText;
using testing_support::WriteFileBytes;

constexpr int kNeverFires = 0x7FFFFFF0;

// Windows of this process stand in for host console windows, as a host's console window is on Windows.
using Host = testing_support::FakeConsole;

std::string StatusBytes(std::uint16_t sequence, HWND window, const std::string& newFilename, char screen = 'n') {
    // Fields not named here keep the defaults of StatusRecord; the debug test below relies on them
    // for the kind, the command and its character.
    return testing_support::StatusRecord{.sequence = sequence, .window = window, .screen = screen, .file = newFilename}
        .Bytes();
}

class VespTest : public testing::Test {
protected:
    void WriteStatus(std::uint16_t sequence, HWND window, const std::string& newFilename, char screen = 'n') {
        WriteFileBytes(status_, StatusBytes(sequence, window, newFilename, screen));
    }
    UINT_PTR Track(const std::wstring& normal = L"N<%file%>#%ordinal%", const std::wstring& maximized = L"X<%file%>",
                   int period = kNeverFires) {
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and would not
        // compile in a function that returns an id.
        EXPECT_TRUE(vesp_.TrackFolder(folder_.wstring(), normal, maximized, L"M<%file%>", period));
        // A new folder is appended, so the last entry is the one just tracked.
        return vesp_.Folders().back().TimerId;
    }
    const TrackedFolder& Folder() const { return vesp_.Folders().at(0); }

    TempFolder temp_;
    std::filesystem::path folder_ = temp_.MakeFolder(L"Quand");
    std::filesystem::path status_ = folder_ / "vesp.dat";
    Host console_{L"host", true};
    // Declared last and so destroyed first, while the window and the folder it works with still
    // exist.
    VespState vesp_;
};

TEST_F(VespTest, FirstStatusWithSequenceZeroIsTitledOnceThenNewStatusesRetitle) {
    const UINT_PTR id = Track();
    // A sequence number of 0 could pass for "nothing new" against a fresh entry, yet the window
    // must still get its first title. The file name is not used at that number, so %file% is
    // empty.
    WriteStatus(0, console_.hwnd(), "C:\\ignored.txt");
    vesp_.StatusTick(id);
    ASSERT_EQ(Folder().Windows.size(), 1u);
    EXPECT_FALSE(Folder().Windows[0].Dirty);
    EXPECT_EQ(Folder().Windows[0].Status.SequenceNumber, 0);
    EXPECT_EQ(Folder().Windows[0].Ordinal, 1);
    EXPECT_EQ(Folder().Windows[0].ShowState, SW_SHOWNORMAL);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<>#1 - Quandrel v?.??");

    // A marker text: if the tick set the title again, it would be overwritten. The same status
    // twice must leave the window alone.
    SetWindowTextW(console_.hwnd(), L"unchanged");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"unchanged");

    WriteStatus(1, console_.hwnd(), "C:\\Users\\me\\notes.txt");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<notes.txt>#1 - Quandrel v?.??");
    EXPECT_FALSE(Folder().Windows[0].Dirty);
}

TEST_F(VespTest, TrustedFileTimeGatesTheRead) {
    vesp_.TrustFileTime = true;
    const UINT_PTR id = Track();
    WriteStatus(1, console_.hwnd(), "C:\\a.txt");
    SetWriteTime(status_, 132000000000000000ULL);
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<a.txt>#1 - Quandrel v?.??");

    WriteStatus(2, console_.hwnd(), "C:\\b.txt");
    // The same stamp as before, so the tick does not open the file and the new status 2 goes
    // unseen.
    SetWriteTime(status_, 132000000000000000ULL);
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<a.txt>#1 - Quandrel v?.??");

    // 10,000,000 units of 100 nanoseconds, one second later; now the status written above is read.
    SetWriteTime(status_, 132000000010000000ULL);
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<b.txt>#1 - Quandrel v?.??");
}

TEST_F(VespTest, MissingStatusFileReadsNothingAndFailsNothing) {
    for (const bool trust : {true, false}) {
        for (const int period : {1000, 5000}) {
            // A new state for each of the four combinations, since one state refuses to track the
            // same folder twice.
            VespState vesp;
            vesp.TrustFileTime = trust;
            ASSERT_TRUE(vesp.TrackFolder(folder_.wstring(), L"", L"", L"", period));
            EXPECT_NO_THROW(vesp.StatusTick(vesp.Folders()[0].TimerId));
            EXPECT_TRUE(vesp.Folders()[0].Windows.empty());
        }
    }
}

TEST_F(VespTest, ShowStateChangesRetitleWithoutStatusChange) {
    const UINT_PTR id = Track();
    WriteStatus(1, console_.hwnd(), "C:\\a.txt");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<a.txt>#1 - Quandrel v?.??");

    // No status is written from here on; the title has to follow the window alone, using the file
    // name kept from status 1.
    ShowWindow(console_.hwnd(), SW_MAXIMIZE);
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] X<a.txt> - Quandrel v?.??");
    EXPECT_EQ(Folder().Windows[0].ShowState, SW_SHOWMAXIMIZED);

    ShowWindow(console_.hwnd(), SW_SHOWNORMAL);
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<a.txt>#1 - Quandrel v?.??");

    ShowWindow(console_.hwnd(), SW_MINIMIZE);
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] M<a.txt> - Quandrel v?.??");
}

TEST_F(VespTest, TrackingTheSameFolderAgainIsRefused) {
    Track(L"first");
    std::wstring other = folder_.wstring() + L"\\";
    CharUpperBuffW(other.data(), static_cast<DWORD>(other.size()));
    EXPECT_FALSE(vesp_.TrackFolder(other, L"second", L"", L"", 0));
    EXPECT_FALSE(vesp_.TrackFolder(folder_.wstring() + L"\\.\\", L"third", L"", L"", 0));
    ASSERT_EQ(vesp_.Folders().size(), 1u);
    EXPECT_EQ(Folder().Formats->Normal, L"first");
    EXPECT_TRUE(Folder().Folder.ends_with(L"\\Quand\\"));
    EXPECT_EQ(vesp_.FindFolder(other), &Folder());
}

TEST_F(VespTest, ManyFoldersKeepTheirOrderAndAreFoundInAnyLetterCase) {
    constexpr int kFolders = 400;
    std::vector<std::wstring> paths;
    // These folders are never created on disk, so tracking must not depend on their existence.
    for (int i = 0; i < kFolders; ++i) paths.push_back(temp_.path().wstring() + L"\\Host " + std::to_wstring(i));
    for (const std::wstring& path : paths) ASSERT_TRUE(vesp_.TrackFolder(path, L"", L"", L"", kNeverFires));
    // Again, in other letter case and with a trailing backslash: all refused.
    for (std::wstring path : paths) {
        CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
        ASSERT_FALSE(vesp_.TrackFolder(path + L"\\", L"", L"", L"", kNeverFires));
    }
    ASSERT_EQ(vesp_.Folders().size(), static_cast<size_t>(kFolders));
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_EQ(vesp_.Folders()[i].Folder, paths[i] + L"\\");
        // Compares addresses: the lookup must return the entry in the list itself, and still the
        // right one after 400 insertions.
        ASSERT_EQ(vesp_.FindFolder(paths[i]), &vesp_.Folders()[i]);
    }
    const UINT_PTR timer = vesp_.Folders()[0].TimerId;
    vesp_.UntrackFolder(paths[1]);
    EXPECT_EQ(vesp_.FindFolder(paths[1]), nullptr);
    // The entry stays in place with a timer id of 0, so the folders behind it keep their index.
    EXPECT_EQ(vesp_.Folders()[1].TimerId, 0u);
    // Tracked again: appended at the end, on the timer its period shares.
    ASSERT_TRUE(vesp_.TrackFolder(paths[1], L"", L"", L"", kNeverFires));
    EXPECT_EQ(vesp_.FindFolder(paths[1]), &vesp_.Folders().back());
    EXPECT_EQ(vesp_.Folders().back().TimerId, timer);
    vesp_.UntrackAll();
    EXPECT_TRUE(vesp_.Folders().empty());
    EXPECT_EQ(vesp_.FindFolder(paths[0]), nullptr);
    ASSERT_TRUE(vesp_.TrackFolder(paths[0], L"", L"", L"", kNeverFires));
    // UntrackAll also removes dead entries, so the list starts again from nothing.
    EXPECT_EQ(vesp_.Folders().size(), 1u);
}

TEST_F(VespTest, WindowsSharingAStatusFileKeepTheirEntriesAndOrdinals) {
    const Host second(L"host", true);
    const UINT_PTR id = Track();
    WriteStatus(5, console_.hwnd(), "C:\\one.txt");
    vesp_.StatusTick(id);
    // The same sequence number 5 for another window is still news, because the number is compared
    // per window and not per file.
    WriteStatus(5, second.hwnd(), "C:\\two.txt");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<one.txt>#1 - Quandrel v?.??");
    EXPECT_EQ(WindowText(second.hwnd()), L"[:] N<two.txt>#2 - Quandrel v?.??");

    // The first window is found again by its handle and keeps ordinal 1, although the second one
    // reported in between.
    WriteStatus(6, console_.hwnd(), "C:\\three.txt");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] N<three.txt>#1 - Quandrel v?.??");
    EXPECT_EQ(WindowText(second.hwnd()), L"[:] N<two.txt>#2 - Quandrel v?.??");
    EXPECT_EQ(Folder().Windows.size(), 2u);
}

TEST_F(VespTest, OtherWindowsAreDroppedButUseUpAnOrdinal) {
    // The third argument gives this window another class name, so it is not taken for a console.
    const Host other(L"host", true, L"rubrant-classic-test.not-a-console");
    const UINT_PTR id = Track();
    WriteStatus(1, other.hwnd(), "C:\\a.txt");
    vesp_.StatusTick(id);
    EXPECT_TRUE(Folder().Windows.empty());
    EXPECT_EQ(WindowText(other.hwnd()), L"host");

    WriteStatus(1, nullptr, "C:\\a.txt");
    vesp_.StatusTick(id);
    EXPECT_TRUE(Folder().Windows.empty());

    WriteStatus(1, console_.hwnd(), "C:\\a.txt");
    vesp_.StatusTick(id);
    ASSERT_EQ(Folder().Windows.size(), 1u);
    // The foreign window used up ordinal 1 and the null window 2, although neither left an entry.
    // The number is taken before the window is checked.
    EXPECT_EQ(Folder().Windows[0].Ordinal, 3);
    EXPECT_EQ(vesp_.OrdinalCounter(), 3);
}

TEST_F(VespTest, UntrackingRestoresTheHostVersionText) {
    const Host second(L"host", true);
    const UINT_PTR id = Track();
    const auto otherFolder = temp_.MakeFolder(L"Other");
    ASSERT_TRUE(vesp_.TrackFolder(otherFolder.wstring(), L"", L"", L"", kNeverFires));
    WriteStatus(1, console_.hwnd(), "C:\\a.txt");
    vesp_.StatusTick(id);
    WriteFileBytes(otherFolder / "vesp.dat", StatusBytes(1, second.hwnd(), "C:\\b.txt"));
    // Both folders have the same period and so the same timer; a tick by either id reads the two
    // status files.
    vesp_.StatusTick(vesp_.Folders()[1].TimerId);
    EXPECT_EQ(vesp_.OrdinalCounter(), 2);

    vesp_.UntrackFolder(folder_.wstring());
    // The title becomes the version text, not the "host" that stood there before tracking.
    EXPECT_EQ(WindowText(console_.hwnd()), L"Quandrel v?.??");
    ASSERT_EQ(vesp_.Folders().size(), 2u);  // a dead entry before a live one stays in place
    EXPECT_EQ(vesp_.Folders()[0].TimerId, 0u);
    EXPECT_EQ(vesp_.Folders()[0].Folder, L"");
    vesp_.UntrackFolder(folder_.wstring());  // not tracked any more: nothing happens
    WriteStatus(2, console_.hwnd(), "C:\\c.txt");
    // The id is still alive for the other folder, so this tick does run, but the dead entry is not
    // read and the title stays.
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"Quandrel v?.??");

    vesp_.UntrackAll();
    EXPECT_EQ(WindowText(second.hwnd()), L"Quandrel v?.??");
    EXPECT_TRUE(vesp_.Folders().empty());
    // Once nothing is tracked, the ordinals start again.
    EXPECT_EQ(vesp_.OrdinalCounter(), 0);
}

TEST_F(VespTest, HostVersionComesFromTheHostExecutable) {
    EXPECT_EQ(GetHostVersion(folder_.wstring()), L"Quandrel v?.??");
    WriteFileBytes(folder_ / "QDL.EXE", "no version resource");
    // The text is description, " v" and version; a program without version data leaves only the
    // middle part. The question marks are for a missing QDL.EXE.
    EXPECT_EQ(GetHostVersion(folder_.wstring()), L" v");
    // The file written above is still there, and copying onto it fails without the overwrite
    // option.
    std::filesystem::copy_file(testing_support::ProgramPath(L"rubrant_classic_units_tests.exe"), folder_ / "QDL.EXE",
                               std::filesystem::copy_options::overwrite_existing);

    const UINT_PTR id = Track(L"%QuandVersion%");
    // The version is stored with the folder when tracking starts, so QDL.EXE has to be in place
    // before Track.
    EXPECT_EQ(Folder().HostVersion, L"Unit Test Host v1.2.3.4");
    WriteStatus(1, console_.hwnd(), "C:\\a.txt");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] Unit Test Host v1.2.3.4");
    vesp_.UntrackAll();
    EXPECT_EQ(WindowText(console_.hwnd()), L"Unit Test Host v1.2.3.4");
}

TEST_F(VespTest, HostVersionOfAFolderTheAnsiCodePageCannotSpell) {
    // Greek and Cyrillic letters have no place in code page 1252: an 8-bit path would name another file.
    const auto folder = temp_.MakeFolder(L"\u03A9mega-\u0425ost");
    std::filesystem::copy_file(testing_support::ProgramPath(L"rubrant_classic_units_tests.exe"), folder / "QDL.EXE");
    EXPECT_EQ(GetHostVersion(folder.wstring()), L"Unit Test Host v1.2.3.4");

    ASSERT_TRUE(vesp_.TrackFolder(folder.wstring(), L"%QuandVersion%", L"", L"", kNeverFires));
    WriteFileBytes(folder / "vesp.dat", StatusBytes(1, console_.hwnd(), "C:\\a.txt"));
    vesp_.StatusTick(vesp_.Folders()[0].TimerId);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] Unit Test Host v1.2.3.4");
    vesp_.UntrackAll();
    EXPECT_EQ(WindowText(console_.hwnd()), L"Unit Test Host v1.2.3.4");
}

TEST_F(VespTest, FoldersOfOnePeriodShareATimerThatOutlivesAnyOneOfThem) {
    const Host second(L"host", true);
    const auto otherFolder = temp_.MakeFolder(L"Other");
    const auto slowFolder = temp_.MakeFolder(L"Slow");
    // Both status files exist before the timer starts, so its first tick can find the two windows
    // in list order.
    WriteStatus(1, console_.hwnd(), "C:\\one.txt");
    WriteFileBytes(otherFolder / "vesp.dat", StatusBytes(1, second.hwnd(), "C:\\two.txt"));
    const UINT_PTR id = Track(L"%file%", L"", 20);
    ASSERT_TRUE(vesp_.TrackFolder(otherFolder.wstring(), L"%file%", L"", L"", 20));
    ASSERT_TRUE(vesp_.TrackFolder(slowFolder.wstring(), L"%file%", L"", L"", kNeverFires));
    EXPECT_EQ(vesp_.Folders()[1].TimerId, id);
    // Another period gets a timer of its own.
    EXPECT_NE(vesp_.Folders()[2].TimerId, id);

    // One tick serves both folders of the period, in list order.
    EXPECT_TRUE(testing_support::WaitUntil([&] {
        return WindowText(console_.hwnd()) == L"[:] one.txt - Quandrel v?.??" &&
               WindowText(second.hwnd()) == L"[:] two.txt - Quandrel v?.??";
    }));
    EXPECT_EQ(Folder().Windows[0].Ordinal, 1);
    EXPECT_EQ(vesp_.Folders()[1].Windows[0].Ordinal, 2);

    // Untracking the folder that made the timer leaves it running for the other one.
    vesp_.UntrackFolder(folder_.wstring());
    EXPECT_EQ(WindowText(console_.hwnd()), L"Quandrel v?.??");
    // Needs a higher number than the status already shown for this window, or the tick would take
    // it for the same one.
    WriteFileBytes(otherFolder / "vesp.dat", StatusBytes(2, second.hwnd(), "C:\\three.txt"));
    EXPECT_TRUE(testing_support::WaitUntil([&] { return WindowText(second.hwnd()) == L"[:] three.txt - Quandrel v?.??"; }))
        << testing_support::Narrow(WindowText(second.hwnd()));
    EXPECT_EQ(WindowText(console_.hwnd()), L"Quandrel v?.??");
}

// A long list of folders that are gone: none is read on every tick, so the live host after them is read at once
// and titled by the first tick; they are looked at in turn, and one that appears is read when its turn comes.
TEST_F(VespTest, FoldersThatAreGoneAreLookedAtInTurnWhileLiveOnesAreReadAtOnce) {
    const auto gone = temp_.path() / L"gone";
    const size_t missing = 2 * kAbsentChecksPerTick + 10;
    const auto formats = std::make_shared<const TitleFormats>(TitleFormats{L"%file%", L"", L""});
    FolderNormalizer names;
    for (size_t i = 0; i < missing; ++i)
        ASSERT_TRUE(vesp_.TrackFolder((gone / (L"Host " + std::to_wstring(i))).wstring(), formats, kNeverFires, names));
    WriteStatus(1, console_.hwnd(), "C:\\a.txt");
    ASSERT_TRUE(vesp_.TrackFolder(folder_.wstring(), formats, kNeverFires, names));
    for (size_t i = 0; i < missing; ++i) {
        EXPECT_TRUE(vesp_.Folders()[i].Absent);
        EXPECT_EQ(vesp_.Folders()[i].HostVersion, kUnknownHostVersion);
        EXPECT_EQ(vesp_.Folders()[i].Formats, formats);
    }
    EXPECT_FALSE(vesp_.Folders().back().Absent);

    // Read as soon as the message loop runs, long before its period.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return WindowText(console_.hwnd()) == L"[:] a.txt - Quandrel v?.??"; }));
    const UINT_PTR id = vesp_.Folders().back().TimerId;
    WriteStatus(2, console_.hwnd(), "C:\\b.txt");
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(console_.hwnd()), L"[:] b.txt - Quandrel v?.??");

    // The last folder of the list appears: the next tick looks at other folders, a later one reaches it.
    const Host second(L"host", true);
    const auto appeared = temp_.MakeFolder(L"gone\\Host " + std::to_wstring(missing - 1));
    WriteFileBytes(appeared / "vesp.dat", StatusBytes(1, second.hwnd(), "C:\\c.txt"));
    vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(second.hwnd()), L"host");
    for (size_t tick = 1; tick < (missing + kAbsentChecksPerTick - 1) / kAbsentChecksPerTick; ++tick) vesp_.StatusTick(id);
    EXPECT_EQ(WindowText(second.hwnd()), L"[:] c.txt - Quandrel v?.??");
    EXPECT_FALSE(vesp_.Folders()[missing - 1].Absent);

    // A folder that goes away while tracked is looked at in turn from then on.
    std::filesystem::remove_all(appeared);
    vesp_.StatusTick(id);
    EXPECT_TRUE(vesp_.Folders()[missing - 1].Absent);
}

TEST_F(VespTest, TimerTicksTitleTheWindowAndDebugShowsTheLetters) {
    vesp_.Debug = true;
    WriteStatus(1, console_.hwnd(), "C:\\a.txt", 'v');
    Track(L"%file%", L"", 20);
    EXPECT_TRUE(testing_support::WaitUntil(
        [&] { return WindowText(console_.hwnd()) == L"[:] v,F,@,  (32), a.txt - Quandrel v?.??"; }))
        << testing_support::Narrow(WindowText(console_.hwnd()));
}

TEST(VespStatusRead, ShortAndLongFilesFillTheFixedImage) {
    TempFolder temp;
    const Host console(L"host", true);
    VespState vesp;
    ASSERT_TRUE(vesp.TrackFolder(temp.path().wstring(), L"<%fullpath%>", L"", L"", kNeverFires));
    const UINT_PTR id = vesp.Folders()[0].TimerId;

    // 512 bytes of text without a NUL: no NewFilename; bytes beyond 523 are not read.
    std::string bytes = StatusBytes(1, console.hwnd(), "").substr(0, 11) + std::string(600, 'a');
    WriteFileBytes(temp / "vesp.dat", bytes);
    vesp.StatusTick(id);
    EXPECT_EQ(WindowText(console.hwnd()), L"[:] <> - Quandrel v?.??");

    // Only the header: the text reads as zero bytes.
    WriteFileBytes(temp / "vesp.dat", StatusBytes(2, console.hwnd(), "").substr(0, 11));
    vesp.StatusTick(id);
    // The short record is accepted, and none of the letters read before may show through in its
    // text.
    EXPECT_EQ(vesp.Folders()[0].Windows[0].Status.SequenceNumber, 2);
    EXPECT_EQ(WindowText(console.hwnd()), L"[:] <> - Quandrel v?.??");

    // 511 letters and a NUL fill the text area exactly, the longest name a record can carry.
    WriteFileBytes(temp / "vesp.dat", StatusBytes(3, console.hwnd(), std::string(511, 'b')));
    vesp.StatusTick(id);
    EXPECT_EQ(WindowText(console.hwnd()), L"[:] <" + std::wstring(511, L'b') + L"> - Quandrel v?.??");
}

}  // namespace
}  // namespace rubrant_classic
