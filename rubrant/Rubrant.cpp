// Rubrant: keeps every running Quandrel console window titled with the current path, screen tag
// and host version, from a notification-area icon.
#include <windows.h>

#include "base/DllSearch.h"
#include "base/Restart.h"
#include "base/Window.h"
#include "rubrant/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    try {
        base::RegisterForRestart(L"");
        rubrant::TfrmMain frmMain;
        return base::RunMessageLoop();
    } catch (const std::exception& e) {
        base::ShowErrorBox(nullptr, rubrant::kApplicationTitle, e);
        return 1;
    }
}
