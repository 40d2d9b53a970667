#include "ShellOpen.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "base/LateLibrary.h"
#include "base/WinError.h"

namespace base {

void ShellOpen(const std::wstring& path) {
    if (!path.empty()) ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {

void Execute(const wchar_t* verb, const std::wstring& file, const std::wstring& parameters) {
    SHELLEXECUTEINFOW info{sizeof(info)};
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) ThrowLastError(L"ShellExecuteExW");
}

}  // namespace

void ShellEdit(const std::wstring& path) {
    // The type's own command when it has one; asked first, as a missing verb fails differently from
    // shell to shell (no association, file not found).
    // The shell's light library only for this: the hosts that link it would map it at every start.
    const LateLibrary lightShell(L"shlwapi.dll");
    const auto query = lightShell.Get<decltype(&::AssocQueryStringW)>("AssocQueryStringW");
    // Asked by the extension: Wine finds no association for a full path.
    const size_t name = path.find_last_of(L"\\/");
    const size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && (name == std::wstring::npos || dot > name)) {
        const std::wstring extension = path.substr(dot);
        DWORD size = 0;
        const HRESULT verb = query(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_COMMAND, extension.c_str(), L"edit", nullptr, &size);
        if (verb == S_FALSE || (SUCCEEDED(verb) && size > 0)) return Execute(L"edit", path, {});
    }
    // A path cannot hold a double quote: quoted, it is one argument whatever its blanks.
    Execute(L"open", L"notepad.exe", L"\"" + path + L"\"");
}

}  // namespace base
