#include "base/StartAgain.h"

#include <cwchar>
#include <vector>

#include "base/Handles.h"
#include "base/Module.h"
#include "base/WinError.h"

namespace base {

namespace {

constexpr wchar_t kPredecessorVariable[] = L"QUAND_RESTART_PREDECESSOR";
constexpr wchar_t kNoticeVariable[] = L"QUAND_RESTART_NOTICE";

std::optional<std::wstring> TakeVariable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    // Children of this process must not take it for theirs.
    SetEnvironmentVariableW(name, nullptr);
    return value;
}

}  // namespace

void StartAgain(const std::wstring& notice) {
    HANDLE self = nullptr;
    CheckBool(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE,
                              0),
              L"DuplicateHandle");
    const UniqueHandle inherited(self);
    CheckBool(SetEnvironmentVariableW(kPredecessorVariable,
                                      std::to_wstring(reinterpret_cast<UINT_PTR>(inherited.get())).c_str()),
              L"SetEnvironmentVariableW");
    CheckBool(SetEnvironmentVariableW(kNoticeVariable, notice.empty() ? nullptr : notice.c_str()),
              L"SetEnvironmentVariableW");
    const std::wstring program = ModulePath(nullptr);
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                   &startup, &started);
    const DWORD error = GetLastError();
    SetEnvironmentVariableW(kPredecessorVariable, nullptr);
    SetEnvironmentVariableW(kNoticeVariable, nullptr);
    if (!ok) throw WinError(error, L"CreateProcessW");
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

bool WaitForPredecessor(DWORD timeoutMs) {
    const auto value = TakeVariable(kPredecessorVariable);
    if (!value) return true;
    const UniqueHandle predecessor(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::wcstoull(value->c_str(), nullptr, 10))));
    if (!predecessor) return true;
    return WaitForSingleObject(predecessor.get(), timeoutMs) != WAIT_TIMEOUT;
}

std::optional<std::wstring> TakeRestartNotice() { return TakeVariable(kNoticeVariable); }

}  // namespace base
