#include "base/ControlSwitch.h"

#include <shellapi.h>

#include <utility>

#include "base/Handles.h"
#include "base/Text.h"

namespace base {

namespace {

const wchar_t* WhatItDoes(ControlCommand command) noexcept {
    switch (command) {
    case ControlCommand::Show: return L"shows the window of the running copy";
    case ControlCommand::Hide: return L"hides it (or starts with the window hidden)";
    case ControlCommand::Pause: return L"pauses the running copy";
    case ControlCommand::Resume: return L"resumes it";
    case ControlCommand::Reload: return L"loads its scripts again";
    case ControlCommand::Exit: return L"ends the running copy";
    case ControlCommand::None: break;
    }
    return L"";
}

}  // namespace

ParsedSwitch ParseControlSwitch(const std::vector<std::wstring>& arguments, std::span<const ControlSwitch> known) {
    ParsedSwitch parsed;
    if (arguments.empty()) return parsed;
    const std::wstring& first = arguments.front();
    if (first.size() < 2 || first.front() != L'/') return parsed;
    const std::wstring word = first.substr(1);
    for (const ControlSwitch& candidate : known) {
        if (word == candidate.Name) {
            parsed.Is = ParsedSwitch::Kind::Known;
            parsed.Command = candidate.Command;
            return parsed;
        }
        if (EqualsNoCase(word, candidate.Name)) {
            if (candidate.ExactCase) return parsed;  // an ordinary argument, as it always was
            parsed.Is = ParsedSwitch::Kind::Known;
            parsed.Command = candidate.Command;
            return parsed;
        }
    }
    parsed.Is = ParsedSwitch::Kind::Unknown;
    parsed.Written = first;
    return parsed;
}

bool NeedsRunningCopy(ControlCommand command) noexcept {
    switch (command) {
    case ControlCommand::Pause:
    case ControlCommand::Resume:
    case ControlCommand::Reload:
    case ControlCommand::Exit:
        return true;
    default:
        return false;
    }
}

std::wstring UnknownSwitchText(const std::wstring& written, std::span<const ControlSwitch> known,
                               bool takesAutostart) {
    std::wstring text = L"Unknown switch \"" + written + L"\".\r\n\r\nThe switches are:";
    for (const ControlSwitch& entry : known)
        text += L"\r\n/" + std::wstring(entry.Name) + L"\t" + WhatItDoes(entry.Command);
    if (takesAutostart) text += L"\r\n/autostart on|off\tstarts this program with Windows, or no longer";
    return text;
}

void ShowUnknownSwitch(const std::wstring& caption, const std::wstring& written, std::span<const ControlSwitch> known,
                       bool takesAutostart) noexcept {
    try {
        const std::wstring text = UnknownSwitchText(written, known, takesAutostart);
        ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    } catch (...) {
        ::MessageBoxW(nullptr, L"Unknown switch.", caption.c_str(), MB_OK | MB_ICONWARNING);
    }
}

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    if (LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        const UniqueLocal owner(list);
        for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
    }
    return arguments;
}

std::optional<ControlCommand> ReadControlSwitch(const std::wstring& caption, std::span<const ControlSwitch> known,
                                                bool takesAutostart) {
    const ParsedSwitch parsed = ParseControlSwitch(CommandLineArguments(), known);
    if (parsed.Is != ParsedSwitch::Kind::Unknown) return parsed.Command;
    ShowUnknownSwitch(caption, parsed.Written, known, takesAutostart);
    return std::nullopt;
}

DeferredCommands::DeferredCommands(ControlActions actions) : actions_(std::move(actions)) {}

void DeferredCommands::Request(ControlCommand command) {
    if (command == ControlCommand::None) return;
    waiting_.push_back(command);
    drain_.Request();
}

void DeferredCommands::RunWaiting() noexcept {
    // A handler of its own while the commands run: an end or a reload asked for inside one of them (a
    // script's box at load) follows it, not halfway through.
    const HandlerScope running;
    while (!waiting_.empty()) {
        const ControlCommand command = waiting_.front();
        waiting_.pop_front();
        const std::function<void()>* action = nullptr;
        switch (command) {
        case ControlCommand::Show: action = &actions_.Show; break;
        case ControlCommand::Hide: action = &actions_.Hide; break;
        case ControlCommand::Pause: action = &actions_.Pause; break;
        case ControlCommand::Resume: action = &actions_.Resume; break;
        case ControlCommand::Reload: action = &actions_.Reload; break;
        case ControlCommand::Exit: action = &actions_.Exit; break;
        case ControlCommand::None: break;
        }
        try {
            if (action && *action) (*action)();
        } catch (...) {
            // The program's own handler reports what it can; one command failing leaves the next.
        }
    }
}

}  // namespace base
