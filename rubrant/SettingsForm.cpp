#include "rubrant/SettingsForm.h"

#include <commctrl.h>

#include <utility>

#include "base/Dpi.h"
#include "base/LateLibrary.h"
#include "base/WinError.h"
#include "rubrant/MainForm.h"

namespace rubrant {
namespace {

constexpr wchar_t kClassName[] = L"TfrmSettings";
constexpr wchar_t kCaption[] = L"Captrix settings";
constexpr int kClientWidth = 426;
constexpr int kClientHeight = 293;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr UINT kEditId = 100;
constexpr UINT kUpDownId = 101;

// The up-down control is the program's only common control, and this window is made on first use:
// their library is loaded then. Linked, it would be loaded at every start, and under Wine loading it
// loads the tool tips' pictures at 256 pixels (1.5 MB for the program's whole life).
void EnsureUpDownClass() {
    static const base::LateLibrary controls = [] {
        base::LateLibrary library(L"comctl32.dll");
        const INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
        base::CheckBool(library.Get<decltype(&::InitCommonControlsEx)>("InitCommonControlsEx")(&classes),
                        L"InitCommonControlsEx");
        return library;
    }();
}

}  // namespace

TfrmSettings::TfrmSettings(HWND owner) {
    // The owner's DPI until the window is on its monitor: WM_DPICHANGED follows if that one differs.
    const UINT dpi = base::DpiFor(owner);
    RECT frame{0, 0, base::ScaleForDpi(kClientWidth, dpi), base::ScaleForDpi(kClientHeight, dpi)};
    base::AdjustWindowRectForDpi(frame, kStyle, false, kExStyle, dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    Create(kClassName, kCaption, kStyle, kExStyle, owner, nullptr, x, y, width, height);
}

void TfrmSettings::FormCreate() {
    EnsureUpDownClass();
    SetFontsForDpi(base::DpiFor(hwnd()));
    lblInterval_ = CreateControl(WC_STATICW, L"Check Interval:", WS_VISIBLE, {16, 20, 90, 16}, 0);
    edtInterval_ = CreateControl(WC_EDITW, L"0", WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL,
                                 {110, 16, 80, 22}, kEditId, WS_EX_CLIENTEDGE);
    // Placed by its buddy: at the edit's right edge, the edit made narrower by its width.
    udInterval_ = base::CreateControl(hwnd(), font(), UPDOWN_CLASSW, nullptr,
                                      WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                      {}, kUpDownId);
    ::SendMessageW(udInterval_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edtInterval_), 0);
    // The up-down control's usual range; the field is only displayed.
    ::SendMessageW(udInterval_, UDM_SETRANGE32, 0, 100);
    ::SendMessageW(udInterval_, UDM_SETPOS32, 0, 0);
}

void TfrmSettings::SetFontsForDpi(UINT dpi) {
    font_ = base::MessageFontForDpi(dpi);
    SetFont(static_cast<HFONT>(font_.get()));
}

void TfrmSettings::DpiChanged(WPARAM wParam, LPARAM lParam) {
    const UINT dpi = base::ApplyDpiChange(hwnd(), wParam, lParam);
    base::UniqueGdi old = std::move(font_);  // in the controls until they have the new one
    SetFontsForDpi(dpi);
    layout().Apply(dpi, font());
    ::SendMessageW(udInterval_, WM_SETFONT, reinterpret_cast<WPARAM>(font()), TRUE);
    ::SendMessageW(udInterval_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edtInterval_), 0);
}

void TfrmSettings::Show() {
    ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd());
}

LRESULT TfrmSettings::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            FormCreate();
            return 0;
        case WM_DPICHANGED:
            DpiChanged(wParam, lParam);
            return 0;
        case WM_CLOSE:
            // Kept for the program's life: closing only hides it.
            ::ShowWindow(hwnd(), SW_HIDE);
            return 0;
        default:
            return Default(message, wParam, lParam);
    }
}

void TfrmSettings::OnError(const std::exception& error) noexcept { base::ShowErrorBox(hwnd(), kApplicationTitle, error); }

}  // namespace rubrant
