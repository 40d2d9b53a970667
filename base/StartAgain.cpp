#include "base/StartAgain.h"

#include <cwchar>
#include <mutex>
#include <vector>

#include "base/Module.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Paths.h"

namespace base {

namespace {

constexpr wchar_t kPrefix[] = L"QUAND_RESTART_";
constexpr wchar_t kPredecessorVariable[] = L"QUAND_RESTART_PREDECESSOR";
constexpr wchar_t kNoticeVariable[] = L"QUAND_RESTART_NOTICE";
constexpr wchar_t kStoppedVariable[] = L"QUAND_RESTART_STOPPED";
constexpr wchar_t kHeldVariable[] = L"QUAND_RESTART_HELD";
constexpr wchar_t kReplyVariable[] = L"QUAND_RESTART_REPLY";
constexpr wchar_t kStartsVariable[] = L"QUAND_RESTART_STARTS";
// No file name holds it.
constexpr wchar_t kNameSeparator = L'|';

struct State {
    std::mutex mutex;
    HandOver handOver;
    std::optional<UINT_PTR> predecessor;
};

State& Shared() {
    static State state;
    return state;
}

std::optional<std::wstring> TakeVariable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    // Children of this process must not take it for theirs.
    SetEnvironmentVariableW(name, nullptr);
    return value;
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Moves whatever hand-over variables the environment holds into the state; the caller holds the lock.
void Absorb(State& state) {
    if (auto value = TakeVariable(kPredecessorVariable))
        state.predecessor = static_cast<UINT_PTR>(std::wcstoull(value->c_str(), nullptr, 10));
    if (auto value = TakeVariable(kNoticeVariable)) state.handOver.notice = *value;
    if (auto value = TakeVariable(kStoppedVariable)) state.handOver.stoppedScripts = Split(*value, kNameSeparator);
    if (auto value = TakeVariable(kStartsVariable)) {
        state.handOver.starts.clear();
        for (const std::wstring& tick : Split(*value, L' ')) state.handOver.starts.push_back(std::wcstoull(tick.c_str(), nullptr, 10));
    }
    const auto held = TakeVariable(kHeldVariable);
    const auto reply = TakeVariable(kReplyVariable);
    if (held) {
        const std::vector<std::wstring> parts = Split(*held, L' ');
        if (parts.size() == 2)
            state.handOver.held = HeldStatus{std::wcstol(parts[0].c_str(), nullptr, 10),
                                             std::wcstol(parts[1].c_str(), nullptr, 10), reply.value_or(L"")};
    }
}

template <typename F>
auto WithState(F&& f) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    Absorb(state);
    return f(state);
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    const size_t length = wcslen(prefix);
    return wcslen(text) >= length && EqualsNoCase(std::wstring_view(text, length), prefix);
}

// This process's environment without any hand-over of its own, then the new hand-over.
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::pair<const wchar_t*, std::wstring>>& variables) {
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1)
            if (!StartsWithNoCase(entry, kPrefix)) block.insert(block.end(), entry, entry + wcslen(entry) + 1);
        FreeEnvironmentStringsW(strings);
    }
    for (const auto& [name, value] : variables) {
        if (value.empty()) continue;
        const std::wstring entry = std::wstring(name) + L"=" + value;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back(L'\0');
    if (block.size() == 1) block.push_back(L'\0');
    return block;
}

}  // namespace

UniqueHandle StartWithHandOver(const std::wstring& programPath, const std::wstring& commandLine,
                               const HandOver& handOver) {
    HANDLE self = nullptr;
    // Enough to wait on it and to name it; nothing to act on it.
    CheckBool(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                              SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0),
              L"DuplicateHandle");
    const UniqueHandle inherited(self);

    std::wstring stopped, starts;
    for (const std::wstring& name : handOver.stoppedScripts) stopped += (stopped.empty() ? L"" : L"|") + name;
    for (ULONGLONG tick : handOver.starts) starts += (starts.empty() ? L"" : L" ") + std::to_wstring(tick);
    std::wstring held, reply;
    if (handOver.held) {
        held = std::to_wstring(handOver.held->sequence) + L" " + std::to_wstring(handOver.held->window);
        reply = handOver.held->reply;
    }
    std::vector<wchar_t> environment = EnvironmentBlock({
        {kPredecessorVariable, std::to_wstring(reinterpret_cast<UINT_PTR>(inherited.get()))},
        {kNoticeVariable, handOver.notice},
        {kStoppedVariable, stopped},
        {kHeldVariable, held},
        {kReplyVariable, reply},
        {kStartsVariable, starts},
    });

    // The one handle the new process needs, not every inheritable handle of this one.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    CheckBool(InitializeProcThreadAttributeList(list, 1, 0, &size), L"InitializeProcThreadAttributeList");
    struct ListOwner {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListOwner() { DeleteProcThreadAttributeList(list); }
    } owner{list};
    HANDLE handles[] = {inherited.get()};
    CheckBool(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof(handles), nullptr,
                                        nullptr),
              L"UpdateProcThreadAttribute");

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started{};
    std::wstring line = commandLine;
    // Not wherever a file dialog left the current folder.
    const std::wstring folder = FolderPart(programPath);
    CheckBool(CreateProcessW(programPath.c_str(), line.data(), nullptr, nullptr, TRUE,
                             EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                             folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started),
              L"CreateProcessW");
    CloseHandle(started.hThread);
    return UniqueHandle(started.hProcess);
}

void StartAgain(const HandOver& handOver) { StartWithHandOver(ModulePath(nullptr), GetCommandLineW(), handOver); }

void WaitForPredecessor(const std::function<void(const std::wstring&)>& lingering, DWORD sayAfterMs) {
    const std::optional<UINT_PTR> value = WithState([](State& state) { return std::exchange(state.predecessor, std::nullopt); });
    if (!value || *value == 0) return;
    const UniqueHandle predecessor(reinterpret_cast<HANDLE>(*value));
    if (WaitForSingleObject(predecessor.get(), sayAfterMs) != WAIT_TIMEOUT) return;
    if (lingering) {
        const DWORD id = GetProcessId(predecessor.get());
        lingering(L"The copy that ended itself" + (id ? L" (process " + std::to_wstring(id) + L")" : std::wstring()) +
                  L" has not ended yet; this copy waits for it before it starts.");
    }
    WaitForSingleObject(predecessor.get(), INFINITE);
}

std::optional<std::wstring> TakeRestartNotice() {
    return WithState([](State& state) -> std::optional<std::wstring> {
        if (state.handOver.notice.empty()) return std::nullopt;
        return std::exchange(state.handOver.notice, std::wstring());
    });
}

std::optional<HeldStatus> TakeHeldStatus() {
    return WithState([](State& state) { return std::exchange(state.handOver.held, std::nullopt); });
}

std::vector<std::wstring> StoppedScripts() {
    return WithState([](State& state) { return state.handOver.stoppedScripts; });
}

std::vector<ULONGLONG> EarlierStarts() {
    return WithState([](State& state) { return state.handOver.starts; });
}

bool ScriptStoppedThisRun(const std::wstring& fileName) {
    return WithState([&](State& state) {
        for (const std::wstring& name : state.handOver.stoppedScripts)
            if (EqualsNoCase(name, fileName)) return true;
        return false;
    });
}

void ForgetStoppedScript(const std::wstring& fileName) {
    WithState([&](State& state) {
        auto& names = state.handOver.stoppedScripts;
        std::erase_if(names, [&](const std::wstring& name) { return EqualsNoCase(name, fileName); });
        return 0;
    });
}

}  // namespace base
