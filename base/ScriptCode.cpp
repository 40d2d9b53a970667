#include "ScriptCode.h"

#include <dispex.h>

#include "Com.h"
#include "Text.h"
#include "WinError.h"

namespace base {

namespace {

// A member the object knows by that exact name.
bool HasMember(IDispatchEx* object, const wchar_t* name) {
    Bstr text(name);
    DISPID id = DISPID_UNKNOWN;
    return object->GetDispID(text.get(), fdexNameCaseSensitive, &id) == S_OK;
}

// Whether the member may be called. With readValues (JScript only, where reading a variable runs no
// script code) the value is read when the member properties do not tell.
bool IsCallable(IDispatchEx* code, DISPID id, bool readValues) {
    DWORD properties = 0;
    if (code->GetMemberProperties(id, fdexPropCanCall | fdexPropCannotCall, &properties) == S_OK &&
        (properties & (fdexPropCanCall | fdexPropCannotCall)) != 0)
        return (properties & fdexPropCanCall) != 0;
    if (!readValues) return false;
    Variant value;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO exception{};
    const HRESULT hr = code->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.put(), &exception,
                                      nullptr);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr) || value.type() != VT_DISPATCH || !value.get()->pdispVal) return false;
    // A script function is an object with the function methods of its language; an array, a plain
    // object or another component's object lacks them.
    ComPtr<IDispatchEx> object;
    if (FAILED(value.get()->pdispVal->QueryInterface(__uuidof(IDispatchEx), object.put_void())) || !object)
        return false;
    return HasMember(object.get(), L"call") && HasMember(object.get(), L"apply");
}

// Names by enumeration; false when the engine does not enumerate.
bool EnumeratedProcedures(IDispatch* code, bool readValues, std::vector<std::wstring>& names) {
    ComPtr<IDispatchEx> ex;
    if (FAILED(code->QueryInterface(__uuidof(IDispatchEx), ex.put_void())) || !ex) return false;
    DISPID id = DISPID_STARTENUM;
    HRESULT hr = ex->GetNextDispID(fdexEnumAll, id, &id);
    if (hr != S_OK && hr != S_FALSE) return false;
    for (; hr == S_OK; hr = ex->GetNextDispID(fdexEnumAll, id, &id)) {
        Bstr name;
        if (FAILED(ex->GetMemberName(id, name.put()))) continue;
        if (IsCallable(ex.get(), id, readValues)) names.push_back(name.str());
    }
    CheckHr(hr, L"IDispatchEx.GetNextDispID");
    return true;
}

struct TypeAttrHolder {
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
    ~TypeAttrHolder() {
        if (attr) info->ReleaseTypeAttr(attr);
    }
};

struct FuncDescHolder {
    ITypeInfo* info;
    FUNCDESC* desc = nullptr;
    ~FuncDescHolder() {
        if (desc) info->ReleaseFuncDesc(desc);
    }
};

// False when the engine has no type information.
bool TypeInfoProcedures(IDispatch* code, std::vector<std::wstring>& names) {
    ComPtr<ITypeInfo> info;
    UINT count = 0;
    if (FAILED(code->GetTypeInfoCount(&count)) || count == 0) return false;
    if (FAILED(code->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info) return false;
    TypeAttrHolder attr{info.get()};
    CheckHr(info->GetTypeAttr(&attr.attr), L"ITypeInfo.GetTypeAttr");
    for (UINT i = 0; i < attr.attr->cFuncs; ++i) {
        FuncDescHolder func{info.get()};
        CheckHr(info->GetFuncDesc(i, &func.desc), L"ITypeInfo.GetFuncDesc");
        Bstr name;
        UINT got = 0;
        CheckHr(info->GetNames(func.desc->memid, name.put(), 1, &got), L"ITypeInfo.GetNames");
        if (got == 1) names.push_back(name.str());
    }
    return true;
}

}  // namespace

std::vector<std::wstring> CodeObjectProcedures(IDispatch* code, const std::wstring& language) {
    std::vector<std::wstring> names;
    if (!code) return names;
    if (EqualsNoCase(language, L"JScript")) {
        if (!EnumeratedProcedures(code, true, names)) TypeInfoProcedures(code, names);
        return names;
    }
    if (TypeInfoProcedures(code, names)) return names;
    names.clear();
    if (!EnumeratedProcedures(code, false, names))
        throw WinError(static_cast<DWORD>(E_NOINTERFACE), L"CodeObject",
                       L"The script engine lists neither its names nor its type information");
    return names;
}

}  // namespace base
