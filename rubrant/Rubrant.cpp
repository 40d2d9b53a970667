// Rubrant: keeps every running Quandrel console window titled with the current path, screen tag
// and host version, from a notification-area icon.
#include <windows.h>

#include "base/Autostart.h"
#include "base/Restart.h"
#include "base/Window.h"
#include "rubrant/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // For scripts: sets or clears the start with Windows and ends.
    if (const auto code = base::RunAutostartSwitch(rubrant::kRunValueName, rubrant::kApplicationTitle)) return *code;
    try {
        base::RegisterForRestart(L"");
        rubrant::TfrmMain frmMain;
        return base::RunMessageLoop();
    } catch (const std::exception& e) {
        base::ShowErrorBox(nullptr, rubrant::kApplicationTitle, e);
        return 1;
    }
}
