// Program start of rubrant-classic: the hidden main form, then the message loop until it is closed.
#include <windows.h>

#include "base/DllSearch.h"
#include "base/Window.h"
#include "rubrant-classic/frmMain.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    try {
        rubrant_classic::frmMain form(commandLine ? commandLine : L"");
        if (!form.Load()) return 0;  // the folders went to the instance that already runs
        return base::RunMessageLoop();
    } catch (const std::exception& e) {
        base::ShowErrorBox(nullptr, rubrant_classic::kProgramTitle, e);
        return 1;
    }
}
