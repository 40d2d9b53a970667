#include "base/StuckScript.h"

#include <windows.h>

#include "base/StartAgain.h"
#include "base/Automation.h"

namespace base {

namespace {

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

std::wstring StuckScriptFile(const std::wstring& what) {
    const size_t colon = what.find(L": ");
    return colon == std::wstring::npos ? what : what.substr(0, colon);
}

std::wstring StuckScriptLogLine(const std::wstring& what, unsigned seconds) {
    return L"Script " + StuckScriptFile(what) + L" stopped responding: " + Within(what, seconds) +
           L". It is switched off and the program starts again.";
}

std::wstring StuckScriptNotice(const std::wstring& what, unsigned seconds) {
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
        settings.SetScriptSwitch(StuckScriptFile(what), false);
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
