// Corvel: runs the scripts of the "Scripts" folder beside the program for Quandrel and shows
// them, the host's status and the engine's log in its window.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Autostart.h"
#include "base/DllSearch.h"
#include "base/Com.h"
#include "base/HostSettings.h"
#include "base/MessageLoop.h"
#include "base/Module.h"
#include "base/SingleInstance.h"
#include "base/StuckScript.h"
#include "base/Restart.h"
#include "base/Window.h"
#include "corvel/F_Main.h"
#include "corvel/ScriptHostLink.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    // For scripts: sets or clears the start with Windows and ends, whether or not a copy runs.
    if (const auto code = base::RunAutostartSwitch(L"Corvel", corvel::kApplicationTitle)) return *code;
    try {
        const auto command = base::ReadControlSwitch(corvel::kApplicationTitle, corvel::kSwitches, true);
        if (!command) return base::kExitUnknownSwitch;
        // Started again by the guard: the old copy ends first, or it would hold the lock.
        base::TakeOverFromStuckCopy();
        // A second start hands its switch to the first one (without one: brings its window to the
        // front) and ends.
        base::SingleInstance instance(L"Corvel", base::ModulePath());
        if (const auto code = base::EndOfStart(instance, *command, base::ControlCommand::Show)) return *code;
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        // The script controls are apartment-threaded: the thread that runs the loop must be an STA
        // before the engine asks for any apartment.
        base::ComInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        corvel::TfrmMain::TOptions options;
        auto settings = std::make_shared<const base::HostSettings>(base::HostSettings::ForProgram(base::ModulePath()));
        auto logFile = std::make_shared<base::LogFile>(base::ModulePath());
        options.CreateEngine = [settings, logFile](const std::wstring& folder) {
            return corvel::CreateScriptHostLink(folder, {}, settings, logFile);
        };
        options.Log = logFile;
        options.Show = *command != base::ControlCommand::Hide;
        options.Created = [&instance](HWND window) { instance.PublishWindow(window); };
        // Started again after an install as it was started: hidden or shown.
        base::RegisterForRestart(options.Show ? L"" : L"/hide");
        corvel::TfrmMain frmMain(std::move(options));
        return base::RunMessageLoop([&frmMain](MSG& message) { return frmMain.PreTranslate(message); });
    } catch (const std::exception& e) {
        // No window without an engine: the reason, once, then the program ends.
        base::ShowErrorBox(nullptr, corvel::kApplicationTitle, e);
        return 1;
    }
}
