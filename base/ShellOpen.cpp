#include "ShellOpen.h"

#include <shellapi.h>

#include "Handles.h"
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

}  // namespace base
