#include "corvel/OpenScriptsDialog.h"

#include <commdlg.h>

#include <cwchar>

#include "base/LateLibrary.h"
#include "base/WinError.h"
#include "base/Window.h"
#include "base/Paths.h"

namespace corvel {
namespace {

constexpr int kOpenBufferChars = 64 * 1024;

// The dialog's library is loaded when the dialog is first opened: linked, it and what it loads in
// turn (the print spooler among them) would be loaded at every start, before the engine starts.
struct TDialogLibrary {
    base::LateLibrary Module{L"comdlg32.dll"};
    decltype(&::GetOpenFileNameW) GetOpenFileName = Module.Get<decltype(&::GetOpenFileNameW)>("GetOpenFileNameW");
    decltype(&::CommDlgExtendedError) ExtendedError = Module.Get<decltype(&::CommDlgExtendedError)>("CommDlgExtendedError");
};

const TDialogLibrary& DialogLibrary() {
    static const TDialogLibrary library;
    return library;
}

struct TDialogContext {
    const TDialogCanClose* CanClose;
    const std::wstring* ErrorCaption;
};

UINT_PTR CALLBACK OpenDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notify->hdr.code != CDN_FILEOK) return 0;
    const auto* context = reinterpret_cast<const TDialogContext*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (!context) return 0;
    try {
        if (!(*context->CanClose)(::GetParent(dialog), SelectedFiles(notify->lpOFN->lpstrFile))) {
            ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
            return 1;
        }
    } catch (const std::exception& e) {
        base::ShowErrorBox(::GetParent(dialog), *context->ErrorCaption, e);
    }
    return 0;
}

}  // namespace

std::optional<std::vector<std::wstring>> ChooseScriptFiles(HWND owner, const TDialogCanClose& canClose,
                                                           const std::wstring& errorCaption) {
    std::vector<wchar_t> buffer(kOpenBufferChars, L'\0');
    TDialogContext context{&canClose, &errorCaption};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"All files (*.*)\0*.*\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_ENABLESIZING | OFN_ENABLEHOOK;
    ofn.lpfnHook = &OpenDialogHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&context);
    const TDialogLibrary& library = DialogLibrary();
    if (!library.GetOpenFileName(&ofn)) {
        if (const DWORD error = library.ExtendedError())
            throw base::WinError(error, L"GetOpenFileNameW", L"The file dialog failed (" + std::to_wstring(error) + L").");
        return std::nullopt;
    }
    return SelectedFiles(buffer.data());
}

std::vector<std::wstring> SelectedFiles(const wchar_t* buffer) {
    std::vector<std::wstring> files;
    if (!buffer || !*buffer) return files;
    const std::wstring first = buffer;
    const wchar_t* next = buffer + first.size() + 1;
    if (!*next) return {first};
    const std::wstring folder = base::WithTrailingBackslash(first);
    for (; *next; next += std::wcslen(next) + 1) files.push_back(folder + next);
    return files;
}

}  // namespace corvel
