#include "corvel/OutputPane.h"

#include <algorithm>

#include "corvel/LogLines.h"
#include "corvel/PaneControls.h"

namespace corvel {

TOutputPane::TOutputPane(HWND parent, int consoleId, int codeId)
    : console_(CreateChild(parent, WS_EX_CLIENTEDGE, L"Edit", L"",
                           WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, consoleId)),
      code_(CreateChild(parent, WS_EX_CLIENTEDGE, L"Edit", L"",
                        WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                            ES_AUTOHSCROLL,
                        codeId)) {
    for (HWND memo : {console_, code_}) {
        ::SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);  // no 32K cap on scripts and their output
        ::ShowWindow(memo, SW_HIDE);
    }
}

void TOutputPane::ShowScript(const TScriptInfo& script) {
    ShowOutput(script.Output);
    ::SetWindowTextW(code_, WithCrLf(script.Code).c_str());
}

void TOutputPane::ShowOutput(const std::wstring& output) { ::SetWindowTextW(console_, WithCrLf(output).c_str()); }

void TOutputPane::ShowCodeLine(int line) {
    const int lines = static_cast<int>(::SendMessageW(code_, EM_GETLINECOUNT, 0, 0));
    const int index = static_cast<int>(::SendMessageW(code_, EM_LINEINDEX, std::clamp(line, 1, std::max(lines, 1)) - 1, 0));
    ::SetFocus(code_);
    ::SendMessageW(code_, EM_SETSEL, index, index);
    ::SendMessageW(code_, EM_SCROLLCARET, 0, 0);
}

void TOutputPane::SetFonts(HFONT text, HFONT code) {
    ::SendMessageW(console_, WM_SETFONT, reinterpret_cast<WPARAM>(text), TRUE);
    ::SendMessageW(code_, WM_SETFONT, reinterpret_cast<WPARAM>(code), TRUE);
}

}  // namespace corvel
