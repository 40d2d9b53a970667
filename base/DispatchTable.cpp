#include "DispatchTable.h"

#include <cwchar>
#include <exception>
#include <vector>

#include "Automation.h"
#include "Text.h"

namespace base {

namespace {
// Dispatch ids are table positions from 1, so that no member answers DISPID_VALUE by accident; the
// ids of names in another letter case follow far above them.
constexpr DISPID kFirstId = 1;
constexpr DISPID kFirstAliasId = 0x10000;

HRESULT Fail(EXCEPINFO* exception, const std::wstring& source, HRESULT scode, const std::wstring& message) {
    if (!exception) return scode;
    exception->scode = scode;
    exception->bstrSource = ::SysAllocString(source.c_str());
    exception->bstrDescription = ::SysAllocString(message.empty() ? L"Unknown error" : message.c_str());
    return DISP_E_EXCEPTION;
}

// A method read as a value (a JScript `typeof Script.Import`, `var f = Alert`): an object that calls
// the method when it is called itself, instead of the read running the method.
class BoundMethod final : public IDispatch {
public:
    BoundMethod(IDispatch* bridge, DISPID id) : bridge_(bridge), id_(id) { bridge_->AddRef(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        return bridge_->Invoke(id_, riid, locale, DISPATCH_METHOD, params, result, exception, argError);
    }

private:
    ~BoundMethod() { bridge_->Release(); }

    std::atomic<ULONG> refs_{1};
    IDispatch* bridge_;
    DISPID id_;
};

// Where the value of a put sits, or params->cArgs when the put names none.
UINT PutValueIndex(const DISPPARAMS& params) {
    for (UINT i = 0; i < params.cNamedArgs; ++i)
        if (params.rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) return i;
    return params.cArgs;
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

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                                            DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    // Scripts spell names as they like; the engines leave matching to the object.
    const ptrdiff_t member = Find(names[0], false);
    if (member >= 0) ids[0] = kFirstId + static_cast<DISPID>(member);
    if (member < 0 || count > 1) return DISP_E_UNKNOWNNAME;  // no named parameters
    return S_OK;
}

ptrdiff_t DispatchBridgeBase::Find(const wchar_t* name, bool exactCase) const noexcept {
    if (!name) return -1;
    for (size_t m = 0; m < MemberCount(); ++m) {
        const wchar_t* member = Member(m).name;
        if (exactCase ? std::wcscmp(name, member) == 0 : EqualsNoCase(name, member)) return static_cast<ptrdiff_t>(m);
    }
    return -1;
}

DISPID DispatchBridgeBase::AliasFor(const wchar_t* name, size_t member) {
    for (size_t i = 0; i < aliases_.size(); ++i)
        if (aliases_[i].spelling == name) return kFirstAliasId + static_cast<DISPID>(i);
    aliases_.push_back({name, member});
    return kFirstAliasId + static_cast<DISPID>(aliases_.size() - 1);
}

bool DispatchBridgeBase::IsMemberId(DISPID id) const noexcept {
    return id >= kFirstId && static_cast<size_t>(id - kFirstId) < MemberCount();
}

DispatchBridgeBase::Alias* DispatchBridgeBase::AliasOf(DISPID id) noexcept {
    if (id < kFirstAliasId || static_cast<size_t>(id - kFirstAliasId) >= aliases_.size()) return nullptr;
    return &aliases_[static_cast<size_t>(id - kFirstAliasId)];
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetDispID(BSTR name, DWORD flags, DISPID* id) {
    if (!id) return E_POINTER;
    *id = DISPID_UNKNOWN;
    // fdexNameEnsure would add a member: a table has only the members it was made with.
    if (const ptrdiff_t exact = Find(name, true); exact >= 0) {
        *id = kFirstId + static_cast<DISPID>(exact);
        return S_OK;
    }
    const ptrdiff_t member = Find(name, false);
    if (member < 0) return DISP_E_UNKNOWNNAME;
    if (!(flags & fdexNameCaseSensitive)) {
        *id = kFirstId + static_cast<DISPID>(member);
        return S_OK;
    }
    try {
        *id = AliasFor(name, static_cast<size_t>(member));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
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
    if (const Alias* alias = AliasOf(id)) {
        if (alias->assigned) {
            *properties = (fdexPropCanGet | fdexPropCanPut | fdexPropCanPutRef | fdexPropCannotConstruct |
                           fdexPropCannotSourceEvents) & fetch;
            return S_OK;
        }
        id = kFirstId + static_cast<DISPID>(alias->member);
    }
    if (!IsMemberId(id)) return DISP_E_UNKNOWNNAME;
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
    if (const Alias* alias = AliasOf(id)) {
        *name = ::SysAllocString(alias->spelling.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    if (!IsMemberId(id)) return DISP_E_UNKNOWNNAME;
    *name = ::SysAllocString(Member(static_cast<size_t>(id - kFirstId)).name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetNextDispID(DWORD, DISPID id, DISPID* next) {
    if (!next) return E_POINTER;
    *next = DISPID_UNKNOWN;
    // The table's own names; the other spellings are not members of their own.
    const DISPID candidate = id == DISPID_STARTENUM ? kFirstId : id + 1;
    if (!IsMemberId(candidate)) return S_FALSE;
    *next = candidate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::GetNameSpaceParent(IUnknown** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DispatchBridgeBase::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (result) ::VariantInit(result);
    if (exception) *exception = EXCEPINFO{};
    if (argError) *argError = 0;
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    Alias* alias = AliasOf(id);
    if (!alias && !IsMemberId(id)) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_INVALIDARG;
    if (!Alive())
        return Fail(exception, source_, E_UNEXPECTED,
                    L"The object \"" + source_ + L"\" is no longer available: what it belonged to was unloaded");
    if (alias) return InvokeAlias(*alias, flags, params, result, exception);
    return InvokeMember(static_cast<size_t>(id - kFirstId), flags, params, result, exception);
}

HRESULT DispatchBridgeBase::InvokeAlias(Alias& alias, WORD flags, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO* exception) {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put) {
        const UINT value = PutValueIndex(*params);
        if (value == params->cArgs || params->cArgs != params->cNamedArgs) return DISP_E_BADPARAMCOUNT;
        try {
            alias.value = Variant::Copy(params->rgvarg[value]);
        } catch (const std::exception& e) {
            return Fail(exception, source_, E_OUTOFMEMORY, ErrorMessage(e));
        }
        alias.assigned = true;
        return S_OK;
    }
    if (!alias.assigned) return InvokeMember(alias.member, flags, params, result, exception);
    const VARIANT& held = *alias.value.get();
    const UINT positional = params->cArgs - params->cNamedArgs;
    if ((flags & DISPATCH_PROPERTYGET) && positional == 0) {
        if (result) return ::VariantCopy(result, const_cast<VARIANT*>(&held));
        return S_OK;
    }
    // The script's own function under that name: called as the script would call it.
    if ((flags & DISPATCH_METHOD) && held.vt == VT_DISPATCH && held.pdispVal) {
        UINT argError = 0;
        return held.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, result,
                                     exception, &argError);
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT DispatchBridgeBase::InvokeMember(size_t index, WORD flags, DISPPARAMS* params, VARIANT* result,
                                         EXCEPINFO* exception) {
    const MemberInfo member = Member(index);
    // A reference put: no member takes an object by reference (fdexPropCannotPutRef).
    if ((flags & DISPATCH_PROPERTYPUTREF) && !(flags & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
    const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    // Named arguments come first in rgvarg. JScript names its "this" (DISPID_THIS) on calls; a put names
    // its value DISPID_PROPERTYPUT. No member takes other named arguments.
    for (UINT i = 0; i < params->cNamedArgs; ++i) {
        const DISPID name = params->rgdispidNamedArgs[i];
        if (!(put && name == DISPID_PROPERTYPUT) && name != DISPID_THIS) return DISP_E_NONAMEDARGS;
    }
    const UINT value = put ? PutValueIndex(*params) : params->cArgs;
    const UINT positional = params->cArgs - params->cNamedArgs;
    if (put) {
        if (member.kind != MemberKind::Property || !member.writable) return DISP_E_MEMBERNOTFOUND;
        if (value == params->cArgs || positional != 0) return DISP_E_BADPARAMCOUNT;
    } else {
        // Both engines send DISPATCH_METHOD|DISPATCH_PROPERTYGET for calls, and VBScript for reads too.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
        if (member.kind == MemberKind::Method && !(flags & DISPATCH_METHOD)) {
            // Read, not called: the method itself as a value; nothing runs.
            if (positional != 0) return DISP_E_BADPARAMCOUNT;
            if (result) {
                result->vt = VT_DISPATCH;
                result->pdispVal = new (std::nothrow) BoundMethod(this, kFirstId + static_cast<DISPID>(index));
                if (!result->pdispVal) {
                    result->vt = VT_EMPTY;
                    return E_OUTOFMEMORY;
                }
            }
            return S_OK;
        }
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
            Variant got = CallGet(index, args);
            if (result) *result = got.release();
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
