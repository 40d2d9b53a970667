// One script file in a script control of its own, and the two objects it sees of the system:
// "Script" (TScriptPublic) and "ScriptEnvironment" (TScriptEnvironment, members global).
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "U_LogEmitter.h"
#include "base/Automation.h"

namespace scripting {

class TScript;
class TScriptManager;

// What the control's Error object reported after a failed call; Number 0: no script error.
struct TScriptError {
    long Number = 0;
    long Line = 0;
    long Column = 0;
    std::wstring Description;
    std::wstring Source;
};
TScriptError ReadScriptError(const base::Dispatch& Control);
// Forgets an earlier error, which the control otherwise keeps reporting after later successful calls.
void ClearScriptError(const base::Dispatch& Control);
// "(line,column) description - source (number)".
std::wstring FormatScriptError(const TScriptError& Error);
// What the user is told when a script's file does not load: its name, the error and its place.
std::wstring LoadFailureNotice(const std::wstring& Name, const TScriptError& Error);

// A handler's failure that left a script error: the error as read when the call failed, its text
// filled in (TScriptManager::ReadCallError); the message is that error formatted.
class TScriptCallError : public base::AutomationError {
public:
    TScriptCallError(const base::AutomationError& Failure, TScriptError Error)
        : base::AutomationError(Failure.hresult(), Failure.context(), Error.Number, Error.Source,
                                FormatScriptError(Error)),
          ScriptError(std::move(Error)) {}
    const TScriptError ScriptError;
};

// "Script": describes the script and takes its command words and keys.
class TScriptPublic {
public:
    explicit TScriptPublic(TScript& Script) : FScript(Script) {}
    TScriptPublic(const TScriptPublic&) = delete;
    TScriptPublic& operator=(const TScriptPublic&) = delete;

    std::wstring Filename() const;
    std::wstring Name() const;
    void SetName(const std::wstring& Value);
    void Import(const std::wstring&) {}
    bool RegisterCommand(const std::wstring& Command);
    bool RegisterKey(int32_t KeyCode, bool Alt);

    std::wstring Output;

private:
    TScript& FScript;
};

// "ScriptEnvironment": the current files, dialogs, output and object creation. Script is null for
// the shared controls of built-in commands.
class TScriptEnvironment {
public:
    explicit TScriptEnvironment(TScript* Script) : FScript(Script) {}

    base::Dispatch FSO() const;
    base::Dispatch File() const;
    base::Dispatch OtherFile() const;
    void Alert(const std::wstring& Text) const;
    bool Confirm(const std::wstring& Text) const;
    base::Dispatch CreateObject(const std::wstring& ProgID) const;
    void Write(const std::wstring& Text) const;
    void WriteLine(const std::wstring& Text) const;

    // The owner of Alert and Confirm boxes: the host's console window, else the desktop.
    HWND DialogOwner() const;
    std::wstring DialogCaption() const;

private:
    TScript* FScript;
};

// The automation bridges that publish both classes to scripts. A script may keep either object
// (in a library's variable, say) beyond the life of its owner: the bridges reach a script's objects
// only while the script keeps them, and answer every call with an error once it has let them go.
base::ComPtr<IDispatch> PublishEnvironment(std::unique_ptr<TScriptEnvironment> Environment);
base::ComPtr<IDispatch> PublishEnvironment(std::weak_ptr<TScriptEnvironment> Environment);
base::ComPtr<IDispatch> PublishPublic(std::weak_ptr<TScriptPublic> Public);

struct TScriptKey {
    std::wstring Text;  // "A", or "Alt-A"
    uint32_t Value;     // the key code, with the top bit set for Alt
};

inline constexpr uint32_t kAltKeyBit = 0x80000000u;

class TScript : public TLogEmitter {
public:
    // Loads and compiles the file; a compile error is logged, any other failure raised. Without
    // LoadNow the script is only listed: none of its code runs until Reload.
    TScript(TScriptManager& Manager, const std::wstring& FileName, bool LoadNow = true);
    ~TScript() override;

    bool IsLibrary() const { return Loaded && !AssistHandler && !KeyPressHandler && !UpdateHandler; }
    // Loads (again) from the file.
    void Reload() { Load(FileName); }
    bool HasUpdate() const { return static_cast<bool>(UpdateHandler); }
    bool HandlesCommand(const std::wstring& Word) const;
    bool HandlesKey(int32_t KeyCode, bool Alt) const;
    void SetName(const std::wstring& Text) { Name = Text; }
    // The language of the script's control, as the control reads it back.
    std::wstring Language() const;

    // Failures are raised (AutomationError); the script host catches them.
    base::Variant CallAssist(const std::wstring& CommandLine);
    void CallKeyPress(int32_t KeyCode, bool Alt);
    void CallUpdate(const base::Dispatch& Status);

    TScriptManager& Manager() const noexcept { return FManager; }

    std::wstring FileName;
    std::wstring Name;
    std::wstring Code;
    base::Dispatch Engine;
    std::shared_ptr<TScriptPublic> Public;
    // What the script sees as "ScriptEnvironment", made anew at every load.
    std::shared_ptr<TScriptEnvironment> Environment;
    std::vector<std::wstring> Commands;
    std::vector<TScriptKey> Keys;
    std::vector<std::wstring> Procedures;
    base::Dispatch AssistHandler, KeyPressHandler, UpdateHandler;
    bool Enabled = true;
    bool Loaded = false;
    bool GlobalCodeFailed = false;  // of the last load (a compile or a run-time error): the control holds only part of the code

private:
    void Load(const std::wstring& FileName);
    base::Variant CallHandler(const base::Dispatch& Handler, const wchar_t* Name,
                              std::initializer_list<base::Variant> Args);

    TScriptManager& FManager;
};


// The whole file as text, decoded by its byte-order mark (UTF-16 LE, UTF-16 BE, UTF-8), else ANSI.
std::wstring DecodeScriptText(const std::string& Bytes);

}  // namespace scripting
