// Control of a running copy from the command line: the switches a program takes ("/pause",
// "/exit", ...), read from the first argument only, and the commands they stand for. A start with a
// switch hands the command to the copy already running (base/SingleInstance); that copy carries it out
// where nothing stands on what it frees (DeferredCommands).
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/DeferredEnd.h"

namespace base {

// The values travel between processes: never renumber them.
enum class ControlCommand : WPARAM { None = 0, Show = 1, Hide = 2, Pause = 3, Resume = 4, Reload = 5, Exit = 6 };

struct ControlSwitch {
    const wchar_t* Name;     // written after the "/": L"pause"
    ControlCommand Command;
    // Taken only as written (a switch the program has always taken so, "/hide"): the same word in
    // another letter case is an ordinary argument, ignored. Others are taken in any case.
    bool ExactCase = false;
};

struct ParsedSwitch {
    enum class Kind { None, Known, Unknown };
    Kind Is = Kind::None;
    ControlCommand Command = ControlCommand::None;  // for Known
    std::wstring Written;                           // the first argument, for Unknown
};

// Only the first argument can be a switch: "/" and a word. Any later argument, and a first one that
// is no switch, is ignored, as the programs always did.
ParsedSwitch ParseControlSwitch(const std::vector<std::wstring>& arguments, std::span<const ControlSwitch> known);

// Commands that act on a running copy only: a start with one of them and no copy running starts nothing.
bool NeedsRunningCopy(ControlCommand command) noexcept;

// The text of the box an unknown switch shows: what was written and every known switch with what it
// does; with takesAutostart also "/autostart on|off" (base/Autostart, read before these).
std::wstring UnknownSwitchText(const std::wstring& written, std::span<const ControlSwitch> known,
                               bool takesAutostart = false);
// Shows that box (warning icon, no owner) with the program's title as caption.
void ShowUnknownSwitch(const std::wstring& caption, const std::wstring& written, std::span<const ControlSwitch> known,
                       bool takesAutostart = false) noexcept;

// This process's arguments, without the program's name.
std::vector<std::wstring> CommandLineArguments();

// The switch this process was started with (None without one). For an unknown switch, shows the box
// and returns nothing: the start then ends with kExitUnknownSwitch.
std::optional<ControlCommand> ReadControlSwitch(const std::wstring& caption, std::span<const ControlSwitch> known,
                                                bool takesAutostart = false);

// Exit codes of a start that ends at once.
inline constexpr int kExitHandedOver = 0;   // a second start that handed its switch on (or had none)
inline constexpr int kExitNoRunningCopy = 1;  // a switch for a running copy, and none runs (or none took it)
inline constexpr int kExitUnknownSwitch = 2;

// Commands handed to a running copy, carried out in order when the outermost handler of the thread has
// returned (a command that arrives inside a script's box or a tick waits for it). Belongs to one thread.
// What a program does for each command; null: nothing (a switch it does not take).
struct ControlActions {
    std::function<void()> Show, Hide, Pause, Resume, Reload, Exit;
};

class DeferredCommands {
public:
    explicit DeferredCommands(ControlActions actions);
    DeferredCommands(const DeferredCommands&) = delete;
    DeferredCommands& operator=(const DeferredCommands&) = delete;

    // None is nothing to do.
    void Request(ControlCommand command);

private:
    void RunWaiting() noexcept;

    ControlActions actions_;
    std::deque<ControlCommand> waiting_;
    DeferredEnd drain_{[this] { RunWaiting(); }};
};

}  // namespace base
