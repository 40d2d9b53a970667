// The hidden main form: owns the tray icon, its menu and the hand-over button, applies the settings
// file (ReadSettings) and answers the menu, the icon and a second instance.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/DeferredEnd.h"
#include "base/Handles.h"
#include "base/Window.h"
#include "rubrant-classic/ctlTrayIcon.h"
#include "rubrant-classic/modFileWatcher.h"
#include "base/SingleInstance.h"
#include "rubrant-classic/modPrevInstance.h"

namespace rubrant_classic {

inline constexpr wchar_t kProgramTitle[] = L"Quandrel Captrix";

// Menu command ids of mnuTray and the hand-over button's control id.
enum : UINT {
    kIdTrackPath = 100,
    kIdTrayAbout = 201,
    kIdTrayDebug = 202,
    kIdTraySettings = 203,
    kIdTrayIcon = 204,
    kIdTrayExit = 205,
};

// What the "Debug" value makes of the Debug menu item and the debug flag.
struct DebugItemState {
    bool Visible = false;
    bool Enabled = false;
    bool Debug = false;
};
// "yes" and "allow" in any letter case; "allow" keeps the current flag.
DebugItemState ApplyDebugSetting(const std::wstring& value, bool currentDebug);

// The "Interval" value in milliseconds: a decimal number rounded to a whole one (halves to even); text that is
// no decimal number (hexadecimal included), or lies outside the signed 32-bit range, gives the default 1000;
// values under the timer minimum of 10 ms become 10.
int IntervalFromSetting(const std::wstring& value);

// "TrustFileTime" and "HideIcon" are on only for "yes" exactly.
inline bool IsExactYes(const std::wstring& value) { return value == L"yes"; }

// The folder tracked when "Paths" is empty: the command line, trimmed of blanks and taken whole, when it names
// an existing file or folder; otherwise the program's folder.
std::wstring DefaultFolder(const std::wstring& commandLine, const std::wstring& programFolder);

// The About box text, lines separated by CR LF.
std::wstring AboutText(const std::wstring& version, const std::wstring& programFolder, const std::wstring& exeName);
// The confirmation asked before hiding the icon.
std::wstring HideIconQuestion(const std::wstring& settingsFile);
// The balloon answering a hand-over; folder is absolute and long-named, without a trailing "\".
std::wstring HandOverBalloonText(const std::wstring& folder, bool nowTracked);

// Makes sure the settings file exists, then hands it to open (the shell's default verb in the program). A file type
// with no program associated is no failure: there is nothing to open. Every other failure is raised.
void OpenSettingsFile(const std::wstring& file, const std::function<void(const std::wstring&)>& open);

class frmMain : public base::Window, public NamedMethodTarget {
public:
    explicit frmMain(std::wstring commandLine);
    ~frmMain() override;

    // Form load. False when another instance runs and has been handed the folders: the program ends.
    bool Load();

    void ReadSettings(bool ablnReload);
    void CallByName(const std::wstring& method, int callType, const base::Variant* argument) override;

    void mnuTrayAbout_Click();
    void mnuTrayDebug_Click();
    void mnuTraySettings_Click();
    void mnuTrayIcon_Click();
    void mnuTrayExit_Click();
    void cmdTrackPath_Click();
    void ctlTrayIcon_DblClick(long plngButton);
    void ctlTrayIcon_MouseDown(long plngButton);

    const std::wstring& SettingsFile() const noexcept { return settingsFile_; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;
    void ReportError(const std::exception& error) noexcept;
    void BuildMenu();
    void SetDebugItem(const DebugItemState& state);
    void Closing() noexcept;

    std::wstring commandLine_;
    std::wstring programPath_;
    std::wstring formClass_;  // per program file: a second instance looks for it to hand its folders over
    std::wstring settingsFile_;
    HWND cmdTrackPath_ = nullptr;  // child of the form, destroyed with it
    const std::wstring cmdTrackPathTag_ = kTrackPathTag;
    std::unique_ptr<ctlTrayIcon> ctlTrayIcon_;
    base::UniqueHicon icon_;
    base::UniqueHmenu mnuTray_;
    bool debugItemShown_ = false;
    std::optional<base::SingleInstance> instance_;
    bool closed_ = false;
    // Last, so that it goes first: a close that arrives inside the About box or the settings question
    // waits for it to be answered.
    base::DeferredEnd end_{[this] {
        Closing();
        ::DestroyWindow(hwnd());
    }};
};

}  // namespace rubrant_classic
