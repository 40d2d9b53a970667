// What a script host does when the guard finds a script call that never returns: the scripts' thread
// is lost, so the host switches the script off, starts again without it, and ends. The texts are
// apart so that tests read them; the guarded call's description is "<file name>: <handler>", or for a
// command the host evaluates itself (no script to switch off) the one BuiltInCommandCall makes.
#pragma once
#include <functional>
#include <string>

#include "base/HostSettings.h"

namespace base {

// The description of a guarded built-in command: "built-in command: <command line>". No file name holds
// the colon, so it is never taken for a script's.
std::wstring BuiltInCommandCall(const std::wstring& commandLine);
bool IsBuiltInCommandCall(const std::wstring& what) noexcept;

// The file name part of a guarded call's description ("Loop.js: onUpdate" -> "Loop.js").
std::wstring StuckScriptFile(const std::wstring& what);
// The log line of the old process.
std::wstring StuckScriptLogLine(const std::wstring& what, unsigned seconds);
// What the new process tells the user once.
std::wstring StuckScriptNotice(const std::wstring& what, unsigned seconds);

// On the watchdog's thread: writes the log line, records the script as switched off in settings (a
// built-in command switches nothing off), starts this program again with the notice, and ends the
// process (TerminateProcess: the scripts' thread cannot be stopped otherwise). log must be safe to
// call from that thread.
[[noreturn]] void EndStuckHost(const std::wstring& what, unsigned seconds, const HostSettings& settings,
                               const std::function<void(const std::wstring&)>& log) noexcept;

// The exit code of a host that ended itself this way.
inline constexpr unsigned kStuckExitCode = 3;

}  // namespace base
