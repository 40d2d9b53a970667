// Late-bound automation: objects created by ProgID and called by member name, with every
// failure turned into one error type that carries what the object reported.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Com.h"
#include "WinError.h"

namespace base {

// A failure reported by an automation object: the call's HRESULT (code()), the object's own error
// number (its scode, or wCode when that is set), its source and description. message() is the
// description, or our own text when the object gave none; it is never empty.
class AutomationError : public WinError {
public:
    AutomationError(HRESULT hr, std::wstring context, long number, std::wstring source, std::wstring description);

    HRESULT hresult() const noexcept { return static_cast<HRESULT>(code()); }
    long number() const noexcept { return number_; }
    const std::wstring& source() const noexcept { return source_; }
    const std::wstring& description() const noexcept { return description_; }

private:
    long number_;
    std::wstring source_;
    std::wstring description_;
};

// Text for an HRESULT: the system's message, or ours where the system has none (Wine knows few COM codes).
std::wstring AutomationMessage(HRESULT hr);

// How failures are named in log lines and error boxes: the error type's name, and its message
// (for an automation error without the member that was called).
std::wstring ErrorClassName(const std::exception& error);
std::wstring ErrorMessage(const std::exception& error);

// A late-bound object. Copies share the object and its cache of dispatch ids; names are looked up
// exactly as written (JScript code objects tell case apart).
class Dispatch {
public:
    Dispatch() = default;
    explicit Dispatch(ComPtr<IDispatch> object);

    IDispatch* get() const noexcept { return object_.get(); }
    const ComPtr<IDispatch>& ptr() const noexcept { return object_; }
    explicit operator bool() const noexcept { return static_cast<bool>(object_); }

    // Arguments in the order a script writes them; they are handed to Invoke reversed.
    Variant Get(std::wstring_view name, std::initializer_list<Variant> args = {}) const;
    void Put(std::wstring_view name, const Variant& value) const;
    Variant Call(std::wstring_view name, std::initializer_list<Variant> args = {}) const;
    // Get of a property that holds an object.
    Dispatch GetObject(std::wstring_view name, std::initializer_list<Variant> args = {}) const;

    DISPID IdOf(std::wstring_view name) const;

private:
    Variant Invoke(std::wstring_view name, WORD flags, const Variant* args, size_t count) const;

    ComPtr<IDispatch> object_;
    std::shared_ptr<std::map<std::wstring, DISPID, std::less<>>> ids_;
};

// Creates the object of a ProgID. A failure raises AutomationError whose message is the system's
// text followed by ", ProgID: "X"".
Dispatch CreateObject(std::wstring_view progId);

}  // namespace base
