// Orbinet's start: one copy per program file, OLE for the scripts and for dragging text, the main window.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "base/DllSearch.h"
#include "App.h"
#include "StatusComponent.h"
#include "StatusLoop.h"
#include "base/Module.h"
#include "base/Ole.h"
#include "base/SingleInstance.h"
#include "base/StuckScript.h"
#include "base/Restart.h"
#include "base/WinError.h"
#include "frmMain.h"
#include "modWindow.h"

namespace {
int Run() {
    const auto command = base::ReadControlSwitch(orbinet::kAppTitle, orbinet::kSwitches);
    if (!command) return base::kExitUnknownSwitch;
    // Started again by the guard: the old copy ends first, or it would hold the lock.
    base::TakeOverFromStuckCopy();
    // Hand over: the running copy takes the switch, or without one comes to the front; this one
    // touches nothing else.
    base::SingleInstance instance(L"Orbinet", base::ModulePath());
    if (const auto code = base::EndOfStart(instance, *command, base::ControlCommand::Show)) return *code;
    // OLE rather than plain COM: dragging text out needs it.
    base::OleInit ole;
    base::RegisterForRestart(L"");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    orbinet::frmMain form;
    try {
        form.Create();
        // Before the scripts load: a second start during a long load finds the window.
        instance.PublishWindow(form.hwnd());
        form.Start(orbinet::CreateStatusComponent);
    } catch (const std::exception& e) {
        const std::wstring text = L"Orbinet cannot start:\r\n" + orbinet::ErrorLogLine(e);
        ::MessageBoxW(form.hwnd(), text.c_str(), orbinet::kAppTitle, MB_OK | MB_ICONERROR);
        return 1;
    }
    // Tab and Shift+Tab between the controls, Alt+P for "&Pause".
    return base::RunMessageLoop([&form](MSG& message) { return base::DialogKeysFor(form.hwnd(), message); });
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    try {
        return Run();
    } catch (const std::exception& e) {
        ::MessageBoxW(nullptr, orbinet::ErrorLogLine(e).c_str(), orbinet::kAppTitle, MB_OK | MB_ICONERROR);
    } catch (...) {
        ::MessageBoxW(nullptr, L"Unexpected error", orbinet::kAppTitle, MB_OK | MB_ICONERROR);
    }
    return 1;
}
