// The object every script sees as global names (and under the program's file name): Output, WriteText,
// WriteLine, Alert, File and OtherFile. It keeps nothing itself; the script that owns it supplies its name
// and output through the listener.
#pragma once
#include <memory>
#include <string>

#include "StatusComponent.h"
#include "base/Com.h"

namespace orbinet {

class ScriptGlobalsListener {
public:
    virtual void GetName(std::wstring& name) = 0;
    virtual void GetOutput(std::wstring& output) = 0;
    virtual void SetOutput(const std::wstring& output) = 0;
    // Output := Output + text, without copying what is there.
    virtual void AppendOutput(const std::wstring& text) = 0;

protected:
    ~ScriptGlobalsListener() = default;
};

class clsScriptGlobals {
public:
    // status gives File and OtherFile (may be null: both then look at an empty path).
    explicit clsScriptGlobals(StatusComponent* status) : status_(status) {}

    // The listener, or none (the object made for an "eval" command); the owner clears it before it goes.
    void SetListener(ScriptGlobalsListener* listener) noexcept { listener_ = listener; }

    std::wstring Output();
    void SetOutput(const std::wstring& text);
    void WriteText(const std::wstring& text);
    void WriteLine(const std::wstring& text);
    void Alert(const std::wstring& text);
    base::Variant File();
    base::Variant OtherFile();

private:
    StatusComponent* status_;
    ScriptGlobalsListener* listener_ = nullptr;
};

// A new globals object published for scripts (an "eval" command's): the returned object owns it and
// frees it with its last reference.
base::ComPtr<IDispatch> PublishScriptGlobals(StatusComponent* status);
// A script's globals object, which the script owns: once the script has let it go, every call from
// a script that kept it fails with E_UNEXPECTED.
base::ComPtr<IDispatch> PublishScriptGlobals(std::weak_ptr<clsScriptGlobals> globals);

}  // namespace orbinet
