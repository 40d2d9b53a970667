#include "ShellOpen.h"

#include <shellapi.h>
#include <shlwapi.h>

#include "Handles.h"
#include "LateLibrary.h"
#include "Module.h"
#include "WinError.h"
#include "base/Paths.h"

namespace base {

namespace {

// The shell's verb, without its own error box; the system's error code when it refuses.
DWORD OpenWithShell(const std::wstring& path) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return ERROR_SUCCESS;
    const DWORD error = ::GetLastError();
    return error ? error : ERROR_NO_ASSOCIATION;
}

DWORD OpenWithEditor(const std::wstring& editor, const std::wstring& file) {
    // The editor is found on the system's search path; the file is one quoted argument (a path holds
    // no quote).
    std::wstring commandLine = L"\"" + editor + L"\" \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return ::GetLastError() ? ::GetLastError() : ERROR_GEN_FAILURE;
    // The editor runs on its own: its handles are not kept.
    const UniqueHandle thread(process.hThread), editorProcess(process.hProcess);
    return ERROR_SUCCESS;
}

}  // namespace

void ShellOpen(const std::wstring& path, HWND owner, const std::wstring& editor) {
    if (path.empty()) return;
    DWORD error = OpenWithShell(path);
    if (error == ERROR_SUCCESS) return;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (file) {
        const DWORD editorError = OpenWithEditor(editor, path);
        if (editorError == ERROR_SUCCESS) return;
        error = editorError;
    }
    const std::wstring text = L"\"" + path + L"\" cannot be opened" +
                              (file ? L" (neither by the program for its type nor by " + editor + L")" : L"") +
                              L":\r\n" + SystemMessage(error);
    const std::wstring caption = ProgramName();
    ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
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
    if (const DWORD error = OpenWithEditor(L"notepad.exe", path)) ThrowWinError(error, L"notepad.exe");
}

}  // namespace base
