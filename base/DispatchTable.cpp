#include "DispatchTable.h"

#include <cwchar>
#include <exception>
#include <vector>

#include "Automation.h"
#include "Text.h"

namespace base {

namespace {
// Dispatch ids are table positions from 1, so that no member answers DISPID_VALUE by accident.
constexpr DISPID kFirstId = 1;

HRESULT Fail(EXCEPINFO* exception, const std::wstring& source, HRESULT scode, const std::wstring& message) {
    if (!exception) return scode;
    exception->scode = scode;
    exception->bstrSource = ::SysAllocString(source.c_str());
    exception->bstrDescription = ::SysAllocString(message.empty() ? L"Unknown error" : message.c_str());
    return DISP_E_EXCEPTION;
}
}  // namespace

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != __uuidof(IDispatchEx)) return E_NOINTERFACE;
    *object = static_cast<IDispatchEx*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE DispatchBridgeBase::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE DispatchBridgeBase::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    // Scripts spell names as they like; the engines leave matching to the object.
    ids[0] = Find(names[0], false);
    if (ids[0] == DISPID_UNKNOWN || count > 1) return DISP_E_UNKNOWNNAME;  // no named parameters
    return S_OK;
}

DISPID DispatchBridgeBase::Find(const wchar_t* name, bool exactCase) const noexcept {
    if (!name) return DISPID_UNKNOWN;
    for (size_t m = 0; m < MemberCount(); ++m) {
        const wchar_t* member = Member(m).name;
        if (exactCase ? std::wcscmp(name, member) == 0 : EqualsNoCase(name, member))
            return kFirstId + static_cast<DISPID>(m);
    }
    return DISPID_UNKNOWN;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetDispID(BSTR name, DWORD flags, DISPID* id) {
    if (!id) return E_POINTER;
    // fdexNameEnsure would add a member: a table has only the members it was made with.
    *id = Find(name, (flags & fdexNameCaseSensitive) != 0);
    return *id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::InvokeEx(DISPID id, LCID locale, WORD flags, DISPPARAMS* params,
                                                       VARIANT* result, EXCEPINFO* exception, IServiceProvider*) {
    UINT argError = 0;
    return Invoke(id, IID_NULL, locale, flags, params, result, exception, &argError);
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::DeleteMemberByName(BSTR, DWORD) { return S_FALSE; }

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::DeleteMemberByDispID(DISPID) { return S_FALSE; }

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) {
    if (!properties) return E_POINTER;
    *properties = 0;
    if (id < kFirstId || static_cast<size_t>(id - kFirstId) >= MemberCount()) return DISP_E_UNKNOWNNAME;
    const MemberInfo member = Member(static_cast<size_t>(id - kFirstId));
    DWORD all = fdexPropCannotConstruct | fdexPropCannotSourceEvents | fdexPropCannotPutRef;
    if (member.kind == MemberKind::Method) {
        all |= fdexPropCanCall | fdexPropCannotGet | fdexPropCannotPut;
    } else {
        all |= fdexPropCanGet | fdexPropCannotCall | (member.writable ? fdexPropCanPut : fdexPropCannotPut);
    }
    *properties = all & fetch;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetMemberName(DISPID id, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (id < kFirstId || static_cast<size_t>(id - kFirstId) >= MemberCount()) return DISP_E_UNKNOWNNAME;
    *name = ::SysAllocString(Member(static_cast<size_t>(id - kFirstId)).name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetNextDispID(DWORD, DISPID id, DISPID* next) {
    if (!next) return E_POINTER;
    *next = DISPID_UNKNOWN;
    const DISPID candidate = id == DISPID_STARTENUM ? kFirstId : id + 1;
    if (candidate < kFirstId || static_cast<size_t>(candidate - kFirstId) >= MemberCount()) return S_FALSE;
    *next = candidate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetNameSpaceParent(IUnknown** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (result) ::VariantInit(result);
    if (exception) *exception = EXCEPINFO{};
    if (argError) *argError = 0;
    if (id < kFirstId || static_cast<size_t>(id - kFirstId) >= MemberCount()) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_INVALIDARG;
    const size_t index = static_cast<size_t>(id - kFirstId);
    const MemberInfo member = Member(index);
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // Named arguments come first in rgvarg. JScript names its "this" (DISPID_THIS) on calls; a put names
    // its value DISPID_PROPERTYPUT. No member takes other named arguments.
    UINT value = params->cArgs;
    for (UINT i = 0; i < params->cNamedArgs; ++i) {
        const DISPID name = params->rgdispidNamedArgs[i];
        if (put && name == DISPID_PROPERTYPUT) value = i;
        else if (name != DISPID_THIS) return DISP_E_NONAMEDARGS;
    }
    const UINT positional = params->cArgs - params->cNamedArgs;
    if (put) {
        if (member.kind != MemberKind::Property || !member.writable) return DISP_E_MEMBERNOTFOUND;
        if (value == params->cArgs || positional != 0) return DISP_E_BADPARAMCOUNT;
    } else {
        // Both engines send DISPATCH_METHOD|DISPATCH_PROPERTYGET for calls, and VBScript for reads too.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        const unsigned wanted = member.kind == MemberKind::Method ? member.argCount : 0;
        if (positional != wanted) return DISP_E_BADPARAMCOUNT;
    }
    try {
        std::vector<Variant> args;
        args.reserve(positional);
        if (put) args.push_back(Variant::Copy(params->rgvarg[value]));
        else
            for (UINT i = params->cArgs; i-- > params->cNamedArgs;) args.push_back(Variant::Copy(params->rgvarg[i]));
        if (put) {
            CallSet(index, args[0]);
        } else {
            Variant value = CallGet(index, args);
            if (result) *result = value.release();
        }
        return S_OK;
    } catch (const std::exception& e) {
        const auto* w = dynamic_cast<const WinError*>(&e);
        HRESULT code = E_FAIL;
        if (w && FAILED(static_cast<HRESULT>(w->code()))) code = static_cast<HRESULT>(w->code());
        else if (w && w->code()) code = HRESULT_FROM_WIN32(w->code());
        return Fail(exception, source_, code, ErrorMessage(e));
    } catch (...) {
        return Fail(exception, source_, E_UNEXPECTED, L"Unknown error");
    }
}

}  // namespace base
