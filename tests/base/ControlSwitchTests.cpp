// The command-line switches that control a running copy: which argument is one, which switch it is,
// the box an unknown one shows, and the order and moment a running copy carries the commands out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ControlSwitch.h"

using namespace base;

namespace {

constexpr ControlSwitch kSwitches[] = {
    {L"hide", ControlCommand::Hide, true},
    {L"show", ControlCommand::Show},
    {L"pause", ControlCommand::Pause},
    {L"exit", ControlCommand::Exit},
};

TEST(ControlSwitch, OnlyTheFirstArgumentIsReadAndKnownSwitchesAreTakenByTheirCase) {
    using Kind = ParsedSwitch::Kind;
    const struct {
        std::vector<std::wstring> arguments;
        Kind is;
        ControlCommand command;
    } cases[] = {
        {{}, Kind::None, ControlCommand::None},
        {{L"/pause"}, Kind::Known, ControlCommand::Pause},
        {{L"/PAUSE"}, Kind::Known, ControlCommand::Pause},
        {{L"/Exit", L"more"}, Kind::Known, ControlCommand::Exit},
        {{L"/hide"}, Kind::Known, ControlCommand::Hide},
        // Taken only as written: in another case an ordinary argument, ignored as it always was.
        {{L"/HIDE"}, Kind::None, ControlCommand::None},
        {{L"x", L"/pause"}, Kind::None, ControlCommand::None},
        {{L"C:\\Scripts"}, Kind::None, ControlCommand::None},
        {{L"/"}, Kind::None, ControlCommand::None},
        {{L""}, Kind::None, ControlCommand::None},
        {{L"/reload"}, Kind::Unknown, ControlCommand::None},  // a word of another program
        {{L"/pause "}, Kind::Unknown, ControlCommand::None},
        {{L"/pau"}, Kind::Unknown, ControlCommand::None},
        {{L"-pause"}, Kind::None, ControlCommand::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : std::string(c.arguments[0].begin(), c.arguments[0].end()));
        const ParsedSwitch parsed = ParseControlSwitch(c.arguments, kSwitches);
        EXPECT_EQ(parsed.Is, c.is);
        EXPECT_EQ(parsed.Command, c.command);
        EXPECT_EQ(parsed.Written, c.is == Kind::Unknown ? c.arguments[0] : L"");
    }
}

TEST(ControlSwitch, OnlyCommandsForARunningCopyNeedOne) {
    for (const ControlCommand command : {ControlCommand::Pause, ControlCommand::Resume, ControlCommand::Reload,
                                         ControlCommand::Exit})
        EXPECT_TRUE(NeedsRunningCopy(command));
    for (const ControlCommand command : {ControlCommand::None, ControlCommand::Show, ControlCommand::Hide})
        EXPECT_FALSE(NeedsRunningCopy(command));
}

TEST(ControlSwitch, TheBoxOfAnUnknownSwitchNamesItAndListsTheKnownOnes) {
    const std::wstring text = UnknownSwitchText(L"/stop", kSwitches);
    EXPECT_EQ(text.rfind(L"Unknown switch \"/stop\".\r\n", 0), 0u) << std::string(text.begin(), text.end());
    size_t at = 0;
    for (const ControlSwitch& known : kSwitches) {
        const size_t found = text.find(L"\r\n/" + std::wstring(known.Name) + L"\t", at);
        EXPECT_NE(found, std::wstring::npos) << "missing or out of order: /" << std::string(known.Name, known.Name + wcslen(known.Name));
        if (found != std::wstring::npos) at = found;
    }
    EXPECT_EQ(text.find(L"/autostart"), std::wstring::npos);
    // A program that takes "/autostart on|off" lists it after the others.
    const std::wstring withAutostart = UnknownSwitchText(L"/stop", kSwitches, true);
    EXPECT_EQ(withAutostart.rfind(text, 0), 0u);
    EXPECT_EQ(withAutostart.substr(text.size()).rfind(L"\r\n/autostart on|off\t", 0), 0u);
}

// Commands handed over inside a handler (a script's box in a tick) run in order once the outermost
// one has returned, each outside any handler of its own making; an end one of them asks for follows it.
TEST(DeferredCommands, RunInOrderAfterTheOutermostHandler) {
    std::vector<ControlCommand> ran;
    bool ended = false;
    DeferredEnd end([&] { ended = true; });
    DeferredCommands commands({
        .Show = [&] { ran.push_back(ControlCommand::Show); },
        .Pause = [&] { ran.push_back(ControlCommand::Pause); },
        .Exit =
            [&] {
                ran.push_back(ControlCommand::Exit);
                end.Request();
                EXPECT_FALSE(ended) << "the end ran inside the command";
            },
    });
    {
        const HandlerScope tick;
        {
            const HandlerScope box;
            commands.Request(ControlCommand::Pause);
            commands.Request(ControlCommand::None);
            commands.Request(ControlCommand::Reload);  // a switch this program does not take
            commands.Request(ControlCommand::Exit);
            commands.Request(ControlCommand::Pause);
        }
        EXPECT_TRUE(ran.empty());
    }
    EXPECT_EQ(ran, (std::vector<ControlCommand>{ControlCommand::Pause, ControlCommand::Exit, ControlCommand::Pause}));
    EXPECT_TRUE(ended);
    commands.Request(ControlCommand::Show);  // outside any handler: at once
    EXPECT_EQ(ran.back(), ControlCommand::Show);
}

}  // namespace
