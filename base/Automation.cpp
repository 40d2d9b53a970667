#include "Automation.h"

#include <cstdio>
#include <vector>

#include "Text.h"

namespace base {

namespace {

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
    // SystemMessage's own stand-in for a code nobody can describe.
    if (text.rfind(L"System error 0x", 0) != 0) return text;
    return L"Automation error " + Hex(hr);
}

AutomationError::AutomationError(HRESULT hr, std::wstring context, long number, std::wstring source,
                                 std::wstring description)
    : WinError(static_cast<DWORD>(hr), std::move(context),
               description.empty() ? AutomationMessage(number ? ScriptErrorCode(number) : hr) : description),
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
