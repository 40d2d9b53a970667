#include "rubrant-classic/modPrevInstance.h"

#include "base/SingleInstance.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Window.h"

namespace rubrant_classic {

namespace {

constexpr UINT kSendTimeoutMs = 1000;

bool IsPushButton(HWND window) {
    if (!base::EqualsNoCase(base::ClassName(window), L"Button")) return false;
    const LONG_PTR type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

struct Search {
    const std::wstring* caption;
    const std::wstring* windowClass;
    HWND button = nullptr;
};

BOOL CALLBACK FindButton(HWND child, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    if (IsPushButton(child) && base::WindowText(child) == *search->caption) {
        search->button = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindForm(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    if (base::ClassName(window) != *search->windowClass) return TRUE;
    ::EnumChildWindows(window, &FindButton, lParam);
    return search->button ? FALSE : TRUE;
}

}  // namespace

std::wstring MainFormClassFor(const std::wstring& programPath) {
    return L"rubrant-classic.frmMain-" + base::ProgramKey(programPath);
}

std::wstring MakeTrackMessage(const std::wstring& folder, const std::wstring& normal, const std::wstring& maximized,
                              const std::wstring& minimized) {
    return folder + L'\t' + normal + L'\t' + maximized + L'\t' + minimized;
}

TrackMessage SplitTrackMessage(const std::wstring& message) {
    TrackMessage result;
    std::wstring* fields[] = {&result.Folder, &result.Normal, &result.Maximized, &result.Minimized};
    size_t start = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t tab = i < 3 ? message.find(L'\t', start) : std::wstring::npos;
        *fields[i] = message.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start);
        if (tab == std::wstring::npos) break;
        start = tab + 1;
    }
    return result;
}

bool SendToPrevInstance(const std::wstring& message, const std::wstring& caption, const std::wstring& windowClass) {
    Search search{&caption, &windowClass};
    ::EnumWindows(&FindForm, reinterpret_cast<LPARAM>(&search));
    bool delivered = false;
    if (search.button) {
        DWORD_PTR result = 0;
        delivered = ::SendMessageTimeoutW(search.button, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(message.c_str()),
                                          SMTO_BLOCK, kSendTimeoutMs, &result) &&
                    ::SendMessageTimeoutW(search.button, BM_CLICK, 0, 0, SMTO_BLOCK, kSendTimeoutMs, &result);
    }
    DoEvents();
    return delivered;
}

void DoEvents() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Keep the quit request for the message loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace rubrant_classic
