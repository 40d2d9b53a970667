// The root of the script engine and the only engine class a front end creates: owns the status
// poller and the script manager, and turns every new status into command lines, key presses and updates.
//
// A front end initialises its thread as a single-threaded apartment, creates one TScriptHost for
// its "Scripts" folder (a failure raises: base::ErrorClassName and base::ErrorMessage describe it),
// connects OnLog and OnPropertyChanged if it shows them, sets Active to true, keeps a message loop
// running (the ticks arrive as messages), sets Active to false to pause, and deletes the host.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "U_LiveReload.h"
#include "U_LogEmitter.h"
#include "U_ScriptManager.h"
#include "U_VespPoller.h"
#include "base/Automation.h"
#include "base/ScriptsWatch.h"
#include "base/StuckScript.h"

namespace scripting {

inline constexpr wchar_t kFileSystemProgID[] = L"Scripting.FileSystemObject";

class TScriptHost : public TLogEmitter {
public:
    using TPropertyChangedEvent =
        std::function<void(TScriptHost* Sender, const std::wstring& Name, const std::vector<base::Variant>& Values)>;

    // Creates the file-system object, the poller (and with it the status component, unless one is
    // given) and the manager. Sets ScriptHost while it lives; a failure raises and leaves it unset.
    explicit TScriptHost(const std::wstring& ScriptFolder, base::Dispatch StatusComponent = {});
    ~TScriptHost() override;

    // Writing true loads the scripts when none are loaded, then starts polling; false pauses.
    bool Active();
    void SetActive(bool Value);

    TVespPoller& Poller() const noexcept { return *FPoller; }
    TScriptManager& Manager() const noexcept { return *FManager; }

    void DoPropertyChanged(const std::wstring& Name, const std::vector<base::Variant>& Values);
    // Runs one command line (the assist command without its "s"); false when the line is not one.
    bool ProcessCommandLine(const std::wstring& Line);

    TPropertyChangedEvent OnPropertyChanged;
    // Set before the first activation. OnGuardLog takes the guard's last line, on the multimedia
    // timer's thread the guard checks from (the scripts' thread is stuck then): it must not touch a
    // window. OnReload wraps each reload, the user's and the live one (a front end that lists the
    // scripts empties its list before and fills it after).
    std::function<void(const std::wstring& Line)> OnGuardLog;
    std::function<void(const std::function<void()>& reload)> OnReload;

private:
    // At the first activation: the guard (with the settings' time limit) and the live reload.
    void StartWatching();
    void PollerUpdate(TVespPoller* Sender);
    void RunBuiltIn(const std::wstring& Line, const std::wstring& Word, int Index);
    void RunScriptCommand(const std::wstring& Line, const std::wstring& Word);
    // The answer to a failure F of a guarded step on the control C (of the script S, when a script's).
    void ErrorAnswer(const std::exception& F, const base::Dispatch& C, TLogEmitter* S = nullptr);
    void WriteVespError(wchar_t Code, const std::wstring& Text);

    // The assist command under way, for the guard to hand over when a call on it never returns.
    base::StatusInHand FInHand;
    std::unique_ptr<TVespPoller> FPoller;
    std::unique_ptr<TScriptManager> FManager;
    std::shared_ptr<const base::HostSettings> FGuardSettings;  // the guard's, held while it runs
    std::unique_ptr<base::ScriptsWatch> FWatch;
};

// The one host of the process, or null.
extern TScriptHost* ScriptHost;

// Command-line pieces, apart for tests.
inline constexpr size_t kReplyTextLimit = 72;
// The name of a value's variant type, as the log shows it ("Integer", "OleStr", "ByRef Variant"...).
std::wstring VariantTypeName(const VARIANT& Value);
// The value as text: digits for numbers, the text for texts, empty for empty and null.
std::wstring VariantText(const VARIANT& Value);
struct TBuiltInLine {
    std::wstring Written;   // the language part as the line spells it: ".", ".ext" or a name
    std::wstring Language;  // resolved: "." is JScript, ".ext" the registered language of ext (maybe none)
    std::wstring Code;
};
// Splits a built-in command line (BuiltInPattern); false when it is not of the form "word <lang> <code>".
bool SplitBuiltInLine(const std::wstring& Line, TBuiltInLine& Result);
// The answer to a language that no control could be made for, naming it as the line does.
std::wstring UnknownLanguageText(const TBuiltInLine& Parts, const std::wstring& Failure);

}  // namespace scripting
