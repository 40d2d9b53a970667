// The Output and Code pages: what the selected script wrote, as of selecting it or opening its
// page (not live), and its source as loaded, editable to try a change out but never saved.
#pragma once
#include <windows.h>

#include <string>

#include "corvel/EngineLink.h"

namespace corvel {

class TOutputPane {
public:
    // Both hidden until their page opens.
    TOutputPane(HWND parent, int consoleId, int codeId);
    TOutputPane(const TOutputPane&) = delete;
    TOutputPane& operator=(const TOutputPane&) = delete;

    HWND mmoConsole() const noexcept { return console_; }
    HWND mmoCode() const noexcept { return code_; }
    // The output and the source of this script.
    void ShowScript(const TScriptInfo& script);
    void ShowOutput(const std::wstring& output);
    // The caret at the start of that line of the code (1 the first; past the end: the last), in view,
    // with the focus in the code.
    void ShowCodeLine(int line);
    // The code in its own (fixed-pitch) font; neither is owned.
    void SetFonts(HFONT text, HFONT code);

private:
    HWND console_;
    HWND code_;
};

}  // namespace corvel
