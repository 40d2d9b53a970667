#include "Automation.h"

#include <cstdio>
#include <vector>

#include "Text.h"

namespace base {

namespace {

// Our own words for the codes scripts and the controls produce most, where the system has no text.
struct OwnText {
    HRESULT hr;
    const wchar_t* text;
};
constexpr OwnText kOwnTexts[] = {
    {DISP_E_UNKNOWNNAME, L"Unknown name"},
    {DISP_E_MEMBERNOTFOUND, L"Member not found"},
    {DISP_E_BADPARAMCOUNT, L"Invalid number of parameters"},
    {DISP_E_TYPEMISMATCH, L"Type mismatch"},
    {DISP_E_PARAMNOTFOUND, L"Parameter not found"},
    {DISP_E_NONAMEDARGS, L"Named arguments are not supported"},
    {DISP_E_EXCEPTION, L"Exception occurred"},
    {DISP_E_OVERFLOW, L"Out of present range"},
    {DISP_E_BADVARTYPE, L"Bad variable type"},
    {CO_E_CLASSSTRING, L"Invalid class string"},
    {REGDB_E_CLASSNOTREG, L"Class not registered"},
    {CO_E_NOTINITIALIZED, L"CoInitialize has not been called"},
    {E_NOINTERFACE, L"No such interface supported"},
    {E_NOTIMPL, L"Not implemented"},
    {E_INVALIDARG, L"The parameter is incorrect"},
    {E_OUTOFMEMORY, L"Out of memory"},
    {E_FAIL, L"Unspecified error"},
    {static_cast<HRESULT>(0x800A0005), L"Invalid procedure call or argument"},
    {static_cast<HRESULT>(0x800A000D), L"Type mismatch"},
    {static_cast<HRESULT>(0x800A01A8), L"Object required"},
    {static_cast<HRESULT>(0x800A01B6), L"Object doesn't support this property or method"},
    {static_cast<HRESULT>(0x800A01AD), L"ActiveX component can't create object"},
    {static_cast<HRESULT>(0x800A0035), L"File not found"},
};

std::wstring Hex(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

Dispatch Wrap(Variant value, std::wstring_view name) {
    ComPtr<IDispatch> object = value.ToDispatch();
    if (!object)
        throw AutomationError(E_POINTER, std::wstring(name), 0, {}, L"\"" + std::wstring(name) + L"\" holds no object");
    return Dispatch(std::move(object));
}

}  // namespace

std::wstring AutomationMessage(HRESULT hr) {
    std::wstring text = SystemMessage(static_cast<DWORD>(hr));
    // SystemMessage's own stand-in for a code the system cannot describe; a known text of ours is better.
    if (text.rfind(L"System error 0x", 0) != 0) return text;
    for (const OwnText& own : kOwnTexts)
        if (own.hr == hr) return own.text;
    return L"Automation error " + Hex(hr);
}

AutomationError::AutomationError(HRESULT hr, std::wstring context, long number, std::wstring source,
                                 std::wstring description)
    : WinError(static_cast<DWORD>(hr), std::move(context),
               description.empty() ? AutomationMessage(number ? static_cast<HRESULT>(number) : hr) : description),
      number_(number), source_(std::move(source)), description_(std::move(description)) {}

std::wstring ErrorClassName(const std::exception& error) {
    if (dynamic_cast<const AutomationError*>(&error)) return L"AutomationError";
    if (dynamic_cast<const WinError*>(&error)) return L"WinError";
    return L"Error";
}

std::wstring ErrorMessage(const std::exception& error) {
    // An automation error's context is only the member called; other failures name the call and its object.
    if (auto* a = dynamic_cast<const AutomationError*>(&error)) return a->message();
    if (auto* w = dynamic_cast<const WinError*>(&error)) return w->Describe();
    std::wstring text = FromUtf8(error.what());
    return text.empty() ? L"Unknown error" : text;
}

Dispatch::Dispatch(ComPtr<IDispatch> object)
    : object_(std::move(object)), ids_(std::make_shared<std::map<std::wstring, DISPID, std::less<>>>()) {}

DISPID Dispatch::IdOf(std::wstring_view name) const {
    if (!object_) throw AutomationError(E_POINTER, std::wstring(name), 0, {}, L"No object to call \"" + std::wstring(name) + L"\" on");
    if (auto found = ids_->find(name); found != ids_->end()) return found->second;
    std::wstring key(name);
    LPOLESTR names[] = {key.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw AutomationError(hr, key, 0, {}, AutomationMessage(hr) + L": \"" + key + L"\"");
    ids_->emplace(std::move(key), id);
    return id;
}

Variant Dispatch::Invoke(std::wstring_view name, WORD flags, const Variant* args, size_t count) const {
    const DISPID id = IdOf(name);
    // Invoke takes the arguments last to first; the copies stay owned by the caller's Variants.
    std::vector<VARIANT> reversed(count);
    for (size_t i = 0; i < count; ++i) reversed[count - 1 - i] = *args[i].get();
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(count), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info{};
    UINT argError = 0;
    const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                       (flags & DISPATCH_PROPERTYPUT) ? nullptr : result.put(), &info, &argError);
    if (SUCCEEDED(hr)) return result;
    if (hr != DISP_E_EXCEPTION) throw AutomationError(hr, std::wstring(name), 0, {}, {});
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    const Bstr source = Bstr::Attach(info.bstrSource);
    const Bstr description = Bstr::Attach(info.bstrDescription);
    ::SysFreeString(info.bstrHelpFile);
    const long number = info.wCode ? static_cast<long>(info.wCode) : static_cast<long>(info.scode);
    throw AutomationError(hr, std::wstring(name), number, source.str(), description.str());
}

Variant Dispatch::Get(std::wstring_view name, std::initializer_list<Variant> args) const {
    return Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args.begin(), args.size());
}

void Dispatch::Put(std::wstring_view name, const Variant& value) const {
    Invoke(name, DISPATCH_PROPERTYPUT, &value, 1);
}

Variant Dispatch::Call(std::wstring_view name, std::initializer_list<Variant> args) const {
    return Invoke(name, DISPATCH_METHOD, args.begin(), args.size());
}

Dispatch Dispatch::GetObject(std::wstring_view name, std::initializer_list<Variant> args) const {
    return Wrap(Get(name, args), name);
}

Dispatch CreateObject(std::wstring_view progId) {
    const std::wstring id(progId);
    const auto fail = [&](HRESULT hr) {
        throw AutomationError(hr, {}, 0, {}, AutomationMessage(hr) + L", ProgID: \"" + id + L"\"");
    };
    CLSID clsid{};
    HRESULT hr = ::CLSIDFromProgID(id.c_str(), &clsid);
    if (FAILED(hr)) fail(hr);
    ComPtr<IDispatch> object;
    hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, object.put_void());
    if (FAILED(hr)) fail(hr);
    return Dispatch(std::move(object));
}

}  // namespace base
