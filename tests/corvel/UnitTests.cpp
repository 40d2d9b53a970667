// The window's plain parts: grid rows and their quoting, status rows, log lines, the summary of
// added files, the files of the file dialog, the pane layout, the start switch and the retries of
// the notification icon.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvel/AddScriptFiles.h"
#include "corvel/CatchUpPacer.h"
#include "corvel/F_Main.h"
#include "corvel/InformationRows.h"
#include "corvel/LogLines.h"
#include "corvel/MainLayout.h"
#include "corvel/OpenScriptsDialog.h"
#include "corvel/StatusRows.h"

namespace {

using namespace corvel;
using ::testing::ElementsAre;
using ::testing::Pair;

// An empty list gives empty text, not a pair of quotes. Only the entry that needs quoting gets it,
// so {"a,b", "c"} becomes "a,b",c with the second left bare. A quote inside an entry is doubled,
// while hyphens and accented letters call for no quoting.
TEST(CorvelDelimitedText, QuotesEntriesWithSpacesControlsCommasAndQuotes) {
    const struct {
        std::vector<std::wstring> entries;
        std::wstring text;
    } cases[] = {
        {{}, L""},
        {{L"tag"}, L"tag"},
        {{L"a", L"b"}, L"a,b"},
        {{L"say it"}, L"\"say it\""},
        {{L"a,b", L"c"}, L"\"a,b\",c"},
        {{L"q\"uote"}, L"\"q\"\"uote\""},
        {{L"tab\there"}, L"\"tab\there\""},
        {{L"Alt-A", L"x"}, L"Alt-A,x"},
        {{L"\u00e9t\u00e9"}, L"\u00e9t\u00e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(DelimitedText(c.entries), c.text);
}

TEST(CorvelInformationRows, KeysShowAllNoneOrTheRegisteredOnes) {
    TScriptInfo script;
    script.Name = L"k.js";
    script.Language = L"JScript";
    // The checks below pick the Keys row by index 4, so the order of the rows matters here. The
    // row named by a single space sets the script's identity apart from what it registered.
    EXPECT_THAT(InformationRows(script), ElementsAre(Pair(L"Name", L"k.js"), Pair(L"Language", L"JScript"),
                                                     Pair(L" ", L""), Pair(L"Commands", L"(none)"),
                                                     Pair(L"Keys", L"(none)"), Pair(L"Updates", L"No")));
    script.HandlesEveryKey = true;
    EXPECT_EQ(InformationRows(script)[4].second, L"(all)");
    // HandlesEveryKey is still true here: registered keys win over "(all)", which shows only while
    // the list is empty.
    script.Keys = {L"Alt-x"};
    EXPECT_EQ(InformationRows(script)[4].second, L"Alt-x");
}

TEST(CorvelStatusRows, HandleInHexCharactersAsTextZeroAsNothing) {
    TStatusFields status;
    status.QuandHWND = 0x1A2B3C;
    status.SequenceNumber = 65535;
    status.QuandCommand = '@';
    // A zero character must give an empty string, not a string holding a NUL.
    status.QuandCommandChar = 0;
    status.QuandScreenStatus = 'v';
    status.QuandPage = 'p';
    status.QuandStatsScreen = 's';
    status.OtherFilename = L"D:\\b";
    // Filename and the assist command were never set, yet their rows appear with empty values, so
    // the list keeps its ten rows.
    EXPECT_THAT(StatusRows(status),
                ElementsAre(Pair(L"hWnd", L"1A2B3C"), Pair(L"Sequence #", L"65535"), Pair(L"Command", L"@"),
                            Pair(L"Char", L""), Pair(L"Screen", L"v"), Pair(L"Page", L"p"),
                            Pair(L"Stats screen", L"s"), Pair(L"Filename", L""), Pair(L"Other File", L"D:\\b"),
                            Pair(L"Assist Cmd", L"")));
    // Short handles are padded to four digits, 5 to 0005, while 1A2B3C above keeps its six.
    status.QuandHWND = 5;
    EXPECT_EQ(StatusRows(status)[0].second, L"0005");
}

TEST(CorvelLogLines, OneLinePerLineOfTheTextWithTwoSpacesALevel) {
    // CR LF counts as one break and a lone CR or LF as one each, so this text gives four lines.
    EXPECT_THAT(LogLines(L"a\r\nb\rc\nd", 1), ElementsAre(L"  a", L"  b", L"  c", L"  d"));
    // The blank line in the middle is kept, but the break at the end opens no further line.
    EXPECT_THAT(LogLines(L"a\r\n\r\nb\r\n", 0), ElementsAre(L"a", L"", L"b"));
    EXPECT_THAT(LogLines(L"OK", 2), ElementsAre(L"    OK"));
    EXPECT_TRUE(LogLines(L"", 1).empty());
    EXPECT_EQ(WithCrLf(L"a\nb\r\nc\rd"), L"a\r\nb\r\nc\r\nd");
}

// Reports every 3 ms never pause: the window waits for the longest lag and no more; at the normal
// period it catches up once the reports pause, and never without a report waiting.
TEST(CorvelSelectedFiles, OnePathOrTheFolderFollowedByEachName) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal would be cut at the first one when
    // turned into a std::wstring.
    const struct {
        std::wstring buffer;  // as the dialog fills it: strings ended by NUL, a second NUL at the end
        std::vector<std::wstring> files;
    } cases[] = {
        {L"\0\0"s, {}},
        {L"C:\\s\\a.js\0\0"s, {L"C:\\s\\a.js"}},
        {L"C:\\s\0a.js\0b c.vbs\0\0"s, {L"C:\\s\\a.js", L"C:\\s\\b c.vbs"}},
        {L"C:\\\0a.js\0b.js\0\0"s, {L"C:\\a.js", L"C:\\b.js"}},  // a root folder ends in its delimiter
    };
    // Only a pointer is passed, so the double NUL alone marks the end. A single string is a whole
    // path; it is taken as the folder only when names follow it.
    for (const auto& c : cases) EXPECT_EQ(SelectedFiles(c.buffer.c_str()), c.files);
    EXPECT_TRUE(SelectedFiles(nullptr).empty());
}

TEST(CorvelCatchUpPacer, WaitsWhileReportsKeepComingUpToTheLongestLag) {
    using namespace std::chrono_literals;
    using corvel::TCatchUpPacer;
    // Times are handed to the pacer, so the test runs without sleeping.
    const TCatchUpPacer::Clock::time_point start{};
    TCatchUpPacer pacer;
    EXPECT_FALSE(pacer.Due(start + 1h)) << "nothing reported";
    EXPECT_TRUE(pacer.Reported(start));
    EXPECT_FALSE(pacer.Reported(start + 1ms)) << "one check timer for all that waits";
    // The quiet time runs from the latest report, at 1 ms, not from the first at 0.
    EXPECT_FALSE(pacer.Due(start + 1ms + TCatchUpPacer::kQuiet - 1ms));
    EXPECT_TRUE(pacer.Due(start + 1ms + TCatchUpPacer::kQuiet)) << "the reports paused";

    // Each check comes 1 ms after a report, so only the longest lag can make it due. The step
    // matters if kMostLag changes: with 100 ms, the last check would fall at 99 + 1 = 100, on the
    // limit itself.
    std::chrono::milliseconds at{0};
    for (; at < TCatchUpPacer::kMostLag; at += 3ms) {
        pacer.Reported(start + at);
        EXPECT_FALSE(pacer.Due(start + at + 1ms)) << at.count();
    }
    pacer.Reported(start + at);
    EXPECT_TRUE(pacer.Due(start + at + 1ms)) << "the oldest waited long enough";
    pacer.CaughtUp();
    EXPECT_FALSE(pacer.Waiting());
    EXPECT_FALSE(pacer.Due(start + at + 1h));
    EXPECT_TRUE(pacer.Reported(start + at + 2ms)) << "a new batch starts its timer again";
}

TEST(CorvelAddFilesSummary, InformationWithoutFailuresWarningWithThem) {
    EXPECT_EQ(AddFilesSummary({2, {}}).Text, L"2 files added.");
    EXPECT_FALSE(AddFilesSummary({2, {}}).Warning);
    // The failure lines arrive with their dash and reason already in place; the summary only joins
    // them with CR LF.
    const auto summary = AddFilesSummary({0, {L"- C:\\a.txt", L"- C:\\b.js (The file exists.)"}});
    EXPECT_TRUE(summary.Warning);
    EXPECT_EQ(summary.Text,
              L"0 files added.\r\n\r\nCould not load the following files:\r\n- C:\\a.txt\r\n- C:\\b.js (The file exists.)"
              L"\r\n\r\nUnable to determine the script language.");
}

TEST(CorvelLayout, PanesAtTheDesignSizesAndSplittersKeepTheMinimum) {
    // In a 565 by 476 window with panes from y = 26, the sizes are the width of Scripts, the
    // height of the status group and the width of the status list. The splitters are 8 thick and
    // the margin is 2.
    const TMainLayout l = LayoutMain(565, 476, 26, {185, 213, 271}, 8, 13, 2);
    EXPECT_EQ(l.Scripts.left, 0);
    EXPECT_EQ(l.Scripts.top, 26);
    EXPECT_EQ(l.Scripts.right, 185);
    EXPECT_EQ(l.SplScriptContent.right - l.SplScriptContent.left, 8);
    EXPECT_EQ(l.Pages.left, 193);
    EXPECT_EQ(l.Pages.right, 565);
    EXPECT_EQ(l.StatusGroup.top, 476 - 213);
    // The status group starts at 476 - 213 = 263, so the splitter above it covers 255 to 263 and
    // Scripts ends at 255.
    EXPECT_EQ(l.SplScriptStatus.bottom, l.StatusGroup.top);
    EXPECT_EQ(l.SplScriptStatus.bottom - l.SplScriptStatus.top, 8);
    EXPECT_EQ(l.Scripts.bottom, l.SplScriptStatus.top);
    EXPECT_EQ(l.StatusList.left, 2);
    EXPECT_EQ(l.StatusList.top, 476 - 213 + 13 + 2);
    EXPECT_EQ(l.StatusList.right, 2 + 271);
    EXPECT_EQ(l.Log.left, 2 + 271 + 8);
    EXPECT_EQ(l.Log.right, 563);
    EXPECT_EQ(l.Log.bottom, 474);

    EXPECT_EQ(ClampPane(185, 565, 8, 50), 185);
    EXPECT_EQ(ClampPane(10, 565, 8, 50), 50);
    // The upper limit leaves the other pane its minimum: 565 - 8 - 50 = 507.
    EXPECT_EQ(ClampPane(560, 565, 8, 50), 565 - 8 - 50);
    // Too little room for two minimum panes: only kept inside the space.
    EXPECT_EQ(ClampPane(70, 90, 8, 50), 70);
    // Two minimum panes need 50 + 8 + 50 = 108, more than 90, so the minimum is dropped and only
    // the splitter's room is kept: 90 - 8 = 82.
    EXPECT_EQ(ClampPane(200, 90, 8, 50), 82);

    // A window smaller than the panes: nothing is placed outside it or inverted.
    const TMainLayout small = LayoutMain(100, 120, 26, {185, 213, 271}, 8, 13, 2);
    // Taken as given, the sizes would start the status group at 120 - 213 = -93 and the log at
    // 281, right of its own right edge.
    for (const RECT& r : {small.Scripts, small.Pages, small.StatusGroup, small.StatusList, small.Log}) {
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.top, r.bottom);
        EXPECT_LE(r.right, 100);
    }
}

TEST(CorvelStart, OnlyAnExactFirstHideStartsHidden) {
    EXPECT_TRUE(StartsHidden({L"/hide"}));
    EXPECT_TRUE(StartsHidden({L"/hide", L"other"}));
    EXPECT_FALSE(StartsHidden({}));
    EXPECT_FALSE(StartsHidden({L"/HIDE"}));
    EXPECT_FALSE(StartsHidden({L"x", L"/hide"}));
    // The comparison is exact, so even a trailing space makes it another argument.
    EXPECT_FALSE(StartsHidden({L"/hide "}));
    // The result ends in a backslash, and a folder that already has one gets no second.
    EXPECT_EQ(ScriptsFolderOf(L"C:\\Tools"), L"C:\\Tools\\Scripts\\");
    EXPECT_EQ(ScriptsFolderOf(L"C:\\Tools\\"), L"C:\\Tools\\Scripts\\");
}

}  // namespace
