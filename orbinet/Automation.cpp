/*
 * Calls members of other objects by name, and lets the program's own objects be called the same
 * way. CallByName looks up the DISPID, reverses the arguments, invokes and turns a failure into a
 * CallError. In the other direction GetIDsOfNames gives a name its number, and Invoke checks it,
 * restores the natural argument order and hands a Request to the derived class's Call. An
 * exception from Call goes back as EXCEPINFO, the form CallByName reads.
 */
#include "Automation.h"

#include <algorithm>

#include "base/Text.h"

namespace orbinet {

// The VARIANTs are shallow copies and are not cleared here, so the caller still owns what they
// hold. For a put, the new value must be the last argument.
base::Variant CallByName(IDispatch* object, std::wstring_view name, std::vector<VARIANT> arguments, WORD flags) {
    if (!object) throw CallError(static_cast<DWORD>(E_POINTER), L"", L"Object required");
    std::wstring member(name);
    LPOLESTR names[] = {member.data()};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw CallError(static_cast<DWORD>(hr), L"", base::SystemMessage(static_cast<DWORD>(hr)));
    // Automation expects the last argument first.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    // A put has to name its value DISPID_PROPERTYPUT, and named arguments stand first in rgvarg.
    // The reversal has already moved the value there: index 1 and value 5 come in as {1, 5} and go
    // out as {5, 1}.
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    base::Variant result;
    EXCEPINFO info{};
    UINT argumentError = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.put(), &info, &argumentError);
    if (SUCCEEDED(hr)) return result;
    if (hr == DISP_E_EXCEPTION) {
        // An object may put off filling in the texts, so this must run before they are read.
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        const auto source = base::Bstr::Attach(info.bstrSource);
        const auto description = base::Bstr::Attach(info.bstrDescription);
        base::Bstr::Attach(info.bstrHelpFile);
        // With scode 0 and wCode 1004 the number is 1004; with both 0 it is DISP_E_EXCEPTION
        // itself.
        const DWORD number = info.scode ? static_cast<DWORD>(info.scode) : info.wCode ? info.wCode : static_cast<DWORD>(hr);
        std::wstring text = description.str();
        if (text.empty()) text = base::SystemMessage(number);
        throw CallError(number, source.str(), std::move(text));
    }
    throw CallError(static_cast<DWORD>(hr), L"", base::SystemMessage(static_cast<DWORD>(hr)));
}

// The order of memberNames fixes the DISPIDs and Request::member, so Call must use the same order.
// The first reference belongs to the creator.
DispatchObject::DispatchObject(std::vector<std::wstring> memberNames, std::wstring source)
    : names_(std::move(memberNames)), source_(std::move(source)) {}

HRESULT DispatchObject::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() { return ++references_; }

ULONG DispatchObject::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

// The added one keeps ids clear of 0, which is DISPID_VALUE. With the names "Alert" and "Echo", a
// script's "echo" gets 2, and Invoke turns that into member 1.
HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i > 0) {  // named arguments are not supported
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        const auto found = std::find_if(names_.begin(), names_.end(),
                                        [&](const std::wstring& n) { return base::EqualsNoCase(n, names[0]); });
        if (found == names_.end())
            hr = DISP_E_UNKNOWNNAME;
        else
            ids[0] = static_cast<DISPID>(found - names_.begin()) + 1;
    }
    return hr;
}

HRESULT DispatchObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argumentError) {
    // Emptied first, so that the early return and a failed Call leave a valid VARIANT.
    if (result) ::VariantInit(result);
    if (id < 1 || id > static_cast<DISPID>(names_.size())) return DISP_E_MEMBERNOTFOUND;
    Request request{static_cast<int>(id - 1), (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0, {}};
    const UINT count = params ? params->cArgs : 0;
    for (UINT i = 0; i < count; ++i) {
        // Undoes the reversal, so a put's value, at rgvarg[0], becomes the last. The pointers are
        // borrowed from params and must not be kept after Call.
        const VARIANT* v = &params->rgvarg[count - 1 - i];
        // A by-reference variant is read through.
        if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
        request.args.push_back(v);
    }
    try {
        base::Variant value = Call(request);
        if (result) *result = value.release();
        return S_OK;
    } catch (const std::exception& e) {
        if (exception) {
            *exception = EXCEPINFO{};
            // A WinError keeps its number and text; other exceptions become E_FAIL. The one
            // TextArgument throws has an empty context, so the script sees DISP_E_BADPARAMCOUNT
            // with source_ as the source.
            const auto* win = dynamic_cast<const base::WinError*>(&e);
            const std::wstring source = win && !win->context().empty() ? win->context() : source_;
            const std::wstring description = win ? win->message() : base::FromUtf8(e.what());
            exception->scode = win ? static_cast<SCODE>(win->code()) : E_FAIL;
            exception->bstrSource = ::SysAllocString(source.c_str());
            exception->bstrDescription = ::SysAllocString(description.c_str());
        }
        if (argumentError) *argumentError = 0;
        return DISP_E_EXCEPTION;
    }
}

std::wstring DispatchObject::TextArgument(const Request& request, size_t index) {
    if (index >= request.args.size())
        throw base::WinError(static_cast<DWORD>(DISP_E_BADPARAMCOUNT), L"", L"Wrong number of arguments");
    const VARIANT* v = request.args[index];
    // The length comes from the BSTR, which keeps embedded zero characters; a null BSTR is an
    // empty text.
    if (v->vt == VT_BSTR) return v->bstrVal ? std::wstring(v->bstrVal, ::SysStringLen(v->bstrVal)) : std::wstring();
    base::Variant copy;
    base::CheckHr(::VariantCopy(copy.put(), const_cast<VARIANT*>(v)), L"VariantCopy");
    return copy.ToString();
}

}  // namespace orbinet
