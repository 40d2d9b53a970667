#include "base/StuckScript.h"

#include <windows.h>

#include "base/StartAgain.h"
#include "base/Automation.h"

namespace base {

namespace {

constexpr wchar_t kBuiltInPrefix[] = L"built-in command: ";
// A command line may be as long as a status record allows; the texts show its start.
constexpr size_t kShownCommandLength = 80;

std::wstring ShownCommand(const std::wstring& what) {
    const std::wstring line = what.substr(std::size(kBuiltInPrefix) - 1);
    return L"\"" + (line.size() > kShownCommandLength ? line.substr(0, kShownCommandLength) + L"..." : line) + L"\"";
}

std::wstring Handler(const std::wstring& what) {
    const size_t colon = what.find(L": ");
    return colon == std::wstring::npos ? std::wstring() : what.substr(colon + 2);
}

std::wstring Within(const std::wstring& what, unsigned seconds) {
    const std::wstring handler = Handler(what);
    return L"its " + (handler.empty() ? std::wstring(L"call") : handler) + L" did not return within " +
           std::to_wstring(seconds) + L" s";
}

}  // namespace

std::wstring BuiltInCommandCall(const std::wstring& commandLine) { return kBuiltInPrefix + commandLine; }

bool IsBuiltInCommandCall(const std::wstring& what) noexcept { return what.rfind(kBuiltInPrefix, 0) == 0; }

std::wstring StuckScriptFile(const std::wstring& what) {
    const size_t colon = what.find(L": ");
    return colon == std::wstring::npos ? what : what.substr(0, colon);
}

std::wstring StuckScriptLogLine(const std::wstring& what, unsigned seconds) {
    if (IsBuiltInCommandCall(what))
        return L"Built-in command " + ShownCommand(what) + L" stopped responding: it did not return within " +
               std::to_wstring(seconds) + L" s. The program starts again.";
    return L"Script " + StuckScriptFile(what) + L" stopped responding: " + Within(what, seconds) +
           L". It is switched off and the program starts again.";
}

std::wstring StuckScriptNotice(const std::wstring& what, unsigned seconds) {
    if (IsBuiltInCommandCall(what))
        return L"Built-in command " + ShownCommand(what) + L" did not return within " + std::to_wstring(seconds) +
               L" s; the program was started again.";
    return L"Script " + StuckScriptFile(what) + L" was switched off: " + Within(what, seconds) + L".";
}

void EndStuckHost(const std::wstring& what, unsigned seconds, const HostSettings& settings,
                  const std::function<void(const std::wstring&)>& log) noexcept {
    const auto write = [&](const std::wstring& line) {
        try {
            if (log) log(line);
        } catch (...) {
            // The log must not keep the host from ending.
        }
    };
    try {
        write(StuckScriptLogLine(what, seconds));
        // The restarted program takes the status current at its start as seen: the command is not run again.
        if (!IsBuiltInCommandCall(what)) settings.SetScriptSwitch(StuckScriptFile(what), false);
        StartAgain(StuckScriptNotice(what, seconds));
    } catch (const std::exception& e) {
        try {
            write(L"The program could not start again: " + ErrorMessage(e));
        } catch (...) {
        }
    }
    ::TerminateProcess(::GetCurrentProcess(), kStuckExitCode);
    ::ExitProcess(kStuckExitCode);
}

}  // namespace base
