// The command language's splitting rules and the input queue, driven directly.
#include <gtest/gtest.h>

#include "tools/hostsim/CommandParser.h"
#include "tools/hostsim/InputReader.h"

namespace hostsim {
namespace {

// Flattens arguments into strings so that a whole row compares at once. A bar marks a split
// argument: unquoted assist=x=y splits at its first equals sign into "assist|x=y", while a wholly
// quoted "a=b" has no key and stays "a=b".
std::vector<std::string> Texts(const std::vector<Argument>& args) {
    std::vector<std::string> texts;
    for (const Argument& a : args) texts.push_back(a.HasKey() ? a.Key() + "|" + a.Value() : a.text);
    return texts;
}

TEST(CommandParser, SplitsArgumentsWithQuotes) {
    struct Case {
        const char* input;
        std::vector<std::string> expected;  // "key|value" or a bare word
    } cases[] = {
        {"", {}},
        {"  seq=5   cmd=@ ", {"seq|5", "cmd|@"}},
        {R"(file="C:\My Files\a.txt" kind=D)", {R"(file|C:\My Files\a.txt)", "kind|D"}},
        {R"(char=" " assist="say ""hi""")", {"char| ", R"(assist|say "hi")"}},
        {R"("a=b" badsum)", {"a=b", "badsum"}},
        {"assist=x=y", {"assist|x=y"}},
        {R"(file=C:\a\b)", {R"(file|C:\a\b)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(SplitArguments(c.input)), c.expected) << c.input;
    // An opening quote that is never closed throws instead of taking the rest of the line as the
    // value.
    EXPECT_THROW(SplitArguments(R"(file="C:\open)"), CommandError);
}

TEST(CommandParser, SeparatesAssistTextFromTrailingOptions) {
    struct Case {
        const char* input;
        const char* text;
        std::vector<std::string> options;
    } cases[] = {
        {"s eval 1+1", "s eval 1+1", {}},
        {"s eval 1+1 timeout=200 char=t", "s eval 1+1", {"timeout|200", "char|t"}},
        {R"("s a=b timeout=1" timeout=300)", "s a=b timeout=1", {"timeout|300"}},
        {R"(s x file="C:\a b")", R"(s x file="C:\a b")", {}},  // a quoted option needs a quoted text
        {"timeout=5", "", {"timeout|5"}},
        {R"("")", "", {}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop because SplitAssistText hands its options back through this
        // vector, and one row's options must not reach the next.
        std::vector<Argument> options;
        EXPECT_EQ(SplitAssistText(c.input, options), c.text) << c.input;
        EXPECT_EQ(Texts(options), c.options) << c.input;
    }
}

TEST(CommandParser, RejectsBadStatusArguments) {
    const char* bad[] = {"seq=65536", "seq=-1", "hwnd=0x1FFFFFFFF", "cp=utf8", "colour=red", "seq=12a", "file",
                         "timeout=5"};
    // Each entry carries one fault: 65536 is one more than 16 bits hold, and 0x1FFFFFFFF needs 33
    // bits. timeout=5 fails only because the second argument is left out here; the call below
    // passes true and accepts timeout=7.
    for (const char* input : bad) EXPECT_THROW(ParseStatusArgs(SplitArguments(input)), CommandError) << input;
    const StatusArgs s = ParseStatusArgs(SplitArguments("seq=0x10 hwnd=4660 cp=OEM badsum timeout=7"), true);
    EXPECT_EQ(s.seq, 16);
    EXPECT_EQ(s.hwnd, 4660u);
    EXPECT_EQ(s.codePage, CodePage::Oem);
    EXPECT_TRUE(s.badsum);
    EXPECT_EQ(s.timeout, 7u);
}

TEST(CommandParser, ParsesHexBytes) {
    // The length is given because the text holds a zero byte: built from the literal alone, the
    // string would end after the first byte.
    EXPECT_EQ(ParseHexBytes("01 00 ff"), std::string("\x01\x00\xff", 3));
    // Pairs need no space between them and may mix case: 2D is the minus sign and 6e is n.
    EXPECT_EQ(ParseHexBytes("2D6e"), "-n");
    EXPECT_EQ(ParseHexBytes(""), "");
    EXPECT_THROW(ParseHexBytes("123"), CommandError);
    EXPECT_THROW(ParseHexBytes("zz"), CommandError);
}

}  // namespace
}  // namespace hostsim

// Lines the window never took are owned by the queue and go with it; once the window is going,
// the reader's further lines are refused rather than posted into the void.
TEST(InputQueue, HoldsLinesUntilTakenAndDropsThemWhenClosed) {
    hostsim::InputQueue queue(nullptr);
    EXPECT_TRUE(queue.Push(std::string("status")));
    EXPECT_TRUE(queue.Push(std::string("quit")));
    // A nullopt is an entry of its own, not an ignored push: it keeps its place behind the two
    // lines and comes back as taken[2].
    EXPECT_TRUE(queue.Push(std::nullopt));
    const auto taken = queue.TakeAll();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], std::optional<std::string>("status"));
    EXPECT_EQ(taken[2], std::nullopt);
    EXPECT_EQ(queue.Waiting(), 0u);

    EXPECT_TRUE(queue.Push(std::string("left over")));
    EXPECT_EQ(queue.Waiting(), 1u);
    // Closes with one line still waiting, so the count of 0 shows that Close itself empties the
    // queue.
    queue.Close();
    EXPECT_EQ(queue.Waiting(), 0u);
    EXPECT_FALSE(queue.Push(std::string("after the end")));
    EXPECT_EQ(queue.Waiting(), 0u);
}
