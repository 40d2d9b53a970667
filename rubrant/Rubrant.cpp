// Rubrant: keeps every running Quandrel console window titled with the current path, screen tag
// and host version, from a notification-area icon.
#include <windows.h>

#include "base/Autostart.h"
#include "base/DllSearch.h"
#include "base/Paths.h"
#include "base/Restart.h"
#include "base/SingleInstance.h"
#include "base/Window.h"
#include "rubrant/MainForm.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    // For scripts: sets or clears the start with Windows and ends.
    if (const auto code = base::RunAutostartSwitch(rubrant::kRunValueName, rubrant::kApplicationTitle)) return *code;
    try {
        const auto command = base::ReadControlSwitch(rubrant::kApplicationTitle, rubrant::kSwitches, true);
        if (!command) return base::kExitUnknownSwitch;
        // One copy per logon, whichever folder it was started from: two would title every window
        // twice and start the companion twice for each key. The lock is named after the temporary
        // folder, where the hosts a copy serves leave their process-id files: the user's, one per logon.
        base::SingleInstance instance(L"Rubrant", base::TempFolder());
        if (const auto code = base::EndOfStart(instance, *command)) return *code;
        base::RegisterForRestart(L"");
        rubrant::TfrmMain frmMain;
        instance.PublishWindow(frmMain.hwnd());
        return base::RunMessageLoop();
    } catch (const std::exception& e) {
        base::ShowErrorBox(nullptr, rubrant::kApplicationTitle, e);
        return 1;
    }
}
