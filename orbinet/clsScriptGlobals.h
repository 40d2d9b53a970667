// The object every script sees as global names (and under the program's file name): Output, WriteText,
// WriteLine, Alert, File and OtherFile. It keeps nothing itself; the script that owns it supplies its name
// and output through the listener.
#pragma once
#include <string>

#include "Automation.h"
#include "StatusComponent.h"

namespace orbinet {

class ScriptGlobalsListener {
public:
    virtual void GetName(std::wstring& name) = 0;
    virtual void GetOutput(std::wstring& output) = 0;
    virtual void SetOutput(const std::wstring& output) = 0;

protected:
    ~ScriptGlobalsListener() = default;
};

class clsScriptGlobals final : public DispatchObject {
public:
    // A new object with one reference, owned by the caller's ComPtr. status gives File and OtherFile.
    static base::ComPtr<clsScriptGlobals> Create(StatusComponent* status);

    // The listener, or none (the object made for an "eval" command); the owner clears it before it goes.
    void SetListener(ScriptGlobalsListener* listener) noexcept { listener_ = listener; }

    std::wstring Output();
    void SetOutputText(const std::wstring& text);
    void WriteText(const std::wstring& text);
    void WriteLine(const std::wstring& text);
    void Alert(const std::wstring& text);
    base::Variant File();
    base::Variant OtherFile();

private:
    explicit clsScriptGlobals(StatusComponent* status);
    base::Variant Call(const Request& request) override;

    StatusComponent* status_;
    ScriptGlobalsListener* listener_ = nullptr;
};

}  // namespace orbinet
