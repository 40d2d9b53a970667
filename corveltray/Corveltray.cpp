// Corveltray: runs the scripts of the "Scripts" folder beside the program for Quandrel, with nothing
// but an icon in the notification area. One message-only window carries the icon's callbacks and
// the engine's ticks; its popup menu pauses, resumes and ends the program.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/DllSearch.h"
#include "Resource.h"
#include "base/Autostart.h"
#include "base/Automation.h"
#include "base/Com.h"
#include "base/DeferredEnd.h"
#include "base/HostSettings.h"
#include "base/LogFile.h"
#include "base/Dpi.h"
#include "base/Menu.h"
#include "base/MessageLoop.h"
#include "base/Module.h"
#include "base/Restart.h"
#include "base/ShellOpen.h"
#include "base/SingleInstance.h"
#include "base/StartAgain.h"
#include "base/StuckScript.h"
#include "base/TrayIcon.h"
#include "base/TrayNotices.h"
#include "base/Window.h"
#include "base/Paths.h"
#include "corveltray/TrayMenu.h"
#include "scripting/U_ScriptHost.h"

namespace corveltray {
namespace {

constexpr wchar_t kClassName[] = L"Corveltray";
constexpr wchar_t kWindowTitle[] = L"Script Host Yarv (Lite)";
constexpr wchar_t kTip[] = L"Script Host Yarv Lite";
constexpr UINT kTrayCallback = WM_USER + 1;
constexpr UINT kTrayIconId = 0;
// The Run value that starts this program with Windows.
constexpr wchar_t kRunValueName[] = L"Corveltray";
// The shell may still be starting when the program is (at logon): the icon is asked for this often.
constexpr int kTrayAddAttempts = 11;
constexpr DWORD kTrayRetryMs = 500;

constexpr base::ControlSwitch kSwitches[] = {
    {L"pause", base::ControlCommand::Pause},
    {L"resume", base::ControlCommand::Resume},
    {L"reload", base::ControlCommand::Reload},
    {L"exit", base::ControlCommand::Exit},
};

// The folder of the program file with "Scripts" after it.
std::wstring ScriptFolder() {
    return base::FolderPart(base::ModulePath()) + L"Scripts";
}

HICON MainIcon() { return ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON"); }

void ShowEngineError(const std::exception& error) noexcept {
    try {
        ::MessageBoxW(nullptr, base::ErrorMessage(error).c_str(), base::ErrorClassName(error).c_str(), MB_ICONERROR);
    } catch (...) {
        ::MessageBoxW(nullptr, L"Unexpected error", L"Error", MB_ICONERROR);
    }
}

class TTrayWindow final : public base::Window {
public:
    // False when the engine could not be created; the error was shown already. The window is published
    // to second starts before the engine loads the scripts, so that one during a long load finds it.
    bool Create(base::SingleInstance& instance) {
        instance_ = &instance;
        base::Window::RegisterClass(kClassName, MainIcon());
        try {
            base::Window::Create(kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, HWND_MESSAGE, nullptr, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 386, 250);
        } catch (const base::WinError&) {
            if (engineFailed_) return false;
            throw;
        }
        return true;
    }

    ~TTrayWindow() override { Destroy(); }

    void AddIcon() {
        base::TrayIconOptions options;
        options.id = kTrayIconId;
        options.callbackMessage = kTrayCallback;
        options.record = base::TrayRecord::V2;
        options.version = 0;
        options.addAttempts = kTrayAddAttempts;
        options.retryDelayMs = kTrayRetryMs;
        icon_.emplace(hwnd(), options);
        // The size the notification area asks for: the shell's DPI is the system's.
        trayIcon_ = base::LoadIconForDpi(::GetModuleHandleW(nullptr), L"MAINICON", base::IconSize::Small,
                                         base::DpiFor(nullptr));
        icon_->SetIcon(trayIcon_ ? trayIcon_.get() : MainIcon());
        icon_->SetTip(kTip);
        icon_->Add();
        notices_.emplace(*icon_, kTip);
        // The guard switched a script off and started this copy: the user hears of it once.
        if (const std::optional<std::wstring> notice = base::TakeRestartNotice()) {
            logFile_.Write(*notice);
            notices_->Post(*notice);
        }
        for (const std::wstring& notice : earlyNotices_) notices_->Post(notice);
        earlyNotices_.clear();
    }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A script's box may be open inside a tick that stands on the engine.
        if (const auto answer = base::AnswerEndMessage(message, wParam, lParam, end_)) return *answer;
        if (const auto command = base::HandedCommand(message, wParam)) {
            commands_.Request(*command);
            return 0;
        }
        switch (message) {
        case WM_CREATE:
            return FormCreate();
        case WM_DESTROY:
            FormDestroy();
            break;
        case kTrayCallback:
            TrayMessage(base::TrayIcon::Event(lParam));
            return 0;
        case WM_MEASUREITEM:
            if (wParam != 0) break;
            base::MeasureBlankPicture(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DRAWITEM:
            if (wParam != 0) break;
            return TRUE;  // the blank beside the text of an added item
        }
        return Default(message, wParam, lParam);
    }

    LRESULT FormCreate() noexcept {
        if (instance_) instance_->PublishWindow(hwnd());
        try {
            engine_ = std::make_unique<scripting::TScriptHost>(ScriptFolder());
            // No window shows the log: the file beside the program is where it is read.
            engine_->OnLog = [this](scripting::TLogEmitter*, const std::wstring& text, uint8_t, int32_t indent) {
                logFile_.WriteMessage(text, indent);
            };
            engine_->OnGuardLog = [this](const std::wstring& line) { logFile_.Write(line); };
            // The log has the error; the balloon tells that there is one to read.
            engine_->Manager().OnLoadFailed = [this](const std::wstring&, const std::wstring& notice) {
                if (notices_) notices_->Post(notice);
                else earlyNotices_.push_back(notice);  // the scripts load before the icon is there
            };
            engine_->Manager().Settings =
                std::make_shared<const base::HostSettings>(base::HostSettings::ForProgram(base::ModulePath()));
            engine_->SetActive(true);
            return 0;
        } catch (const std::exception& e) {
            engine_.reset();
            engineFailed_ = true;
            ShowEngineError(e);
            return -1;
        }
    }

    void FormDestroy() noexcept {
        if (icon_) {
            try {
                icon_->Delete();
            } catch (...) {
                // The shell drops the icon of a window that is gone anyway.
            }
        }
        // Out of reach first, so that nothing can reach a host half freed.
        auto engine = std::move(engine_);
        engine.reset();
        ::PostQuitMessage(0);
    }

    void TrayMessage(UINT event) {
        switch (event) {
        case WM_LBUTTONDBLCLK:
            ::PostMessageW(hwnd(), WM_CLOSE, 0, 0);
            break;
        case WM_RBUTTONUP:
            ShowPopupMenu();
            break;
        case NIN_BALLOONUSERCLICK:
            base::ShellOpen(logFile_.FilePath());
            break;
        }
    }

    void ShowPopupMenu() {
        if (!engine_) return;
        // Destroyed on every path, also when an action below fails.
        const base::PopupMenu menu =
            BuildTrayMenu(engine_->Active(), base::StartsWithWindows(kRunValueName, base::ModulePath()));
        const UINT command = base::TrackAtCursor(hwnd(), menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON);
        switch (command) {
        case kCmdExit:
            ::PostMessageW(hwnd(), WM_CLOSE, 0, 0);
            break;
        case kCmdPauseResume:
            if (engine_) engine_->SetActive(!engine_->Active());
            break;
        case kCmdOpenLog:
            base::ShellOpen(logFile_.FilePath());
            break;
        case kCmdOpenScripts:
            base::ShellOpen(ScriptFolder());
            break;
        case kCmdStartWithWindows:
            // The check showed what the registry held when the menu opened: the choice turns that over.
            base::SetStartWithWindows(kRunValueName, base::ModulePath(),
                                      !base::StartsWithWindows(kRunValueName, base::ModulePath()));
            break;
        }
    }

    void OnError(const std::exception& error) noexcept override { ShowEngineError(error); }

    base::LogFile logFile_{base::ModulePath()};
    std::unique_ptr<scripting::TScriptHost> engine_;
    base::UniqueHicon trayIcon_;
    std::optional<base::TrayIcon> icon_;
    std::optional<base::TrayNotices> notices_;  // after the icon, which shows them
    std::vector<std::wstring> earlyNotices_;
    bool engineFailed_ = false;
    base::SingleInstance* instance_ = nullptr;
    base::DeferredEnd end_{[this] { Destroy(); }};
    // The switches of a second start ("/pause"), outside any handler.
    base::DeferredCommands commands_{{
        .Pause = [this] { if (engine_) engine_->SetActive(false); },
        .Resume = [this] { if (engine_) engine_->SetActive(true); },
        .Reload = [this] { if (engine_) engine_->Manager().LoadAll(); },
        .Exit = [this] { end_.Request(); },
    }};
};

}  // namespace
}  // namespace corveltray

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    // For scripts: sets or clears the start with Windows and ends, whether or not a copy runs.
    if (const auto code = base::RunAutostartSwitch(corveltray::kRunValueName, corveltray::kTip)) return *code;
    try {
        const auto command = base::ReadControlSwitch(corveltray::kTip, corveltray::kSwitches, true);
        if (!command) return base::kExitUnknownSwitch;
        // Started again by the guard: the old copy ends first, or it would hold the lock.
        base::TakeOverFromStuckCopy();
        // A second copy of the same program file would run every script twice: it hands its switch
        // to the first and ends at once.
        base::SingleInstance instance(L"Corveltray", base::ModulePath());
        if (const auto code = base::EndOfStart(instance, *command)) return *code;
        // The script control and its engines live in the thread's apartment: it must be a
        // single-threaded one, made before the engine asks for any.
        base::ComInit com(COINIT_APARTMENTTHREADED);
        base::RegisterForRestart(L"");
        corveltray::TTrayWindow window;
        if (!window.Create(instance)) {
            ::UnregisterClassW(L"Corveltray", ::GetModuleHandleW(nullptr));
            return 1;
        }
        try {
            window.AddIcon();
        } catch (const std::exception& e) {
            // Without an icon the program could only be ended from outside: say so and end.
            base::ShowErrorBox(nullptr, corveltray::kTip, e);
            return 1;
        }
        ::ShowWindow(window.hwnd(), SW_HIDE);
        ::UpdateWindow(window.hwnd());
        return base::RunMessageLoop();
    } catch (const std::exception& e) {
        corveltray::ShowEngineError(e);
        return 1;
    }
}
