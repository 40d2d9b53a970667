// One loaded script file: its text decoded, its own script control with "vesp" and the globals object,
// and the "onUpdate" and "onAssist" handlers found in it.
#pragma once
#include <cstdint>
#include <string>

#include "ScriptControl.h"
#include "StatusComponent.h"
#include "base/CallWatchdog.h"
#include "base/Com.h"
#include "base/WinError.h"
#include "clsScriptGlobals.h"

namespace orbinet {

// The script control's Error object, read at the moment of the failure.
struct ScriptErrorInfo {
    long Number = 0;
    std::wstring Source, Description, Text;
    long Line = 0, Column = 0;
};
ScriptErrorInfo ReadScriptError(IScriptControl* host);

// A call into a script that failed without a script error.
struct CallFailure {
    long Number = 0;
    std::wstring Source, Description;
};

// The failure of a call into a script as the Error event reports it.
CallFailure CallFailureOf(const base::WinError& failure);

class clsScript;

// The events of a script. The listener hears every script; it decides whose events count.
class ScriptListener {
public:
    virtual void ScriptError(clsScript& sender, const ScriptErrorInfo& error) = 0;
    virtual void Error(clsScript& sender, const CallFailure& error) = 0;
    // The script's Output was written (WriteText, WriteLine or an assignment).
    virtual void OutputChanged(clsScript& sender) = 0;

protected:
    ~ScriptListener() = default;
};

// The language for a script file: "VBScript" for ".vbs" and ".vbscript" in any letter case, else "JScript".
std::wstring LanguageForPath(const std::wstring& path);

// Decodes a script file's bytes: a UTF-8 mark (EF BB BF) as UTF-8, a UTF-16 little-endian mark (FF FE) as
// UTF-16, anything else as ANSI text (a big-endian mark included). The marks are not part of the text.
std::wstring DecodeScriptText(const std::string& bytes);

class clsScript final : private ScriptGlobalsListener {
public:
    // objectName: the name the globals object is published under (the program's file name without extension).
    clsScript(ScriptListener* listener, std::wstring objectName);
    ~clsScript();
    clsScript(const clsScript&) = delete;
    clsScript& operator=(const clsScript&) = delete;

    void SetStatusComponent(StatusComponent* status) noexcept { status_ = status; }
    // The guard of the calls into the script (its global code, its handlers); null: unguarded.
    void SetWatchdog(base::CallWatchdog* watchdog) noexcept { watchdog_ = watchdog; }
    // Reads and compiles the file; a compile error is raised as ScriptError and loading goes on.
    // A file that cannot be read raises base::WinError.
    void Load(const std::wstring& path);

    // The handler's value, or empty when there is none or the call failed (reported as events).
    base::Variant DoUpdate();
    base::Variant DoAssist();

    const std::wstring& Path() const noexcept { return path_; }
    const std::wstring& Name() const noexcept { return name_; }
    void SetName(std::wstring name) { name_ = std::move(name); }
    const std::wstring& Code() const noexcept { return code_; }
    const std::wstring& Output() const noexcept { return output_; }
    // Differs between scripts and changes whenever Output is replaced rather than added to: what was seen of an
    // Output under one stamp is still its beginning. Never 0.
    std::uint64_t OutputStamp() const noexcept { return outputStamp_; }
    IScriptControl* Host() const noexcept { return host_.get(); }
    bool CanUpdate() const noexcept { return static_cast<bool>(updateModule_); }
    bool CanAssist() const noexcept { return static_cast<bool>(assistModule_); }

private:
    void GetName(std::wstring& name) override { name = name_; }
    void GetOutput(std::wstring& output) override { output = output_; }
    void SetOutput(const std::wstring& output) override;
    void AppendOutput(const std::wstring& text) override;
    // The file name the settings file knows the script by (Name may be changed by the script).
    std::wstring FileName() const;
    base::Variant CallHandler(IScriptModule* module, const wchar_t* handler, bool answerScriptError);

    ScriptListener* listener_;
    std::wstring objectName_;
    StatusComponent* status_ = nullptr;
    base::CallWatchdog* watchdog_ = nullptr;
    std::wstring path_, name_, code_, output_;
    std::uint64_t outputStamp_;
    std::shared_ptr<clsScriptGlobals> iclsGlobals_;
    base::ComPtr<IDispatch> globalsObject_;  // reaches iclsGlobals_ while this script keeps it
    base::ComPtr<IScriptControl> host_;
    base::ComPtr<IScriptModule> updateModule_, assistModule_;
};

}  // namespace orbinet
