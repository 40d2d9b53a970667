#include "Com.h"

#include "Automation.h"

namespace base {

namespace {
Variant Changed(const VARIANT& from, VARTYPE type) {
    // VariantChangeType does not look through VT_BYREF|VT_VARIANT everywhere; resolve first.
    const Variant source = Variant::Copy(from);
    Variant r;
    const HRESULT hr = ::VariantChangeType(r.get(), const_cast<VARIANT*>(source.get()), VARIANT_ALPHABOOL, type);
    // As an automation error, so that a script handing a member the wrong kind of value reads "Type mismatch".
    if (FAILED(hr)) throw AutomationError(hr, L"VariantChangeType", 0, {}, {});
    return r;
}
}  // namespace

Variant Variant::Copy(const VARIANT& value) {
    Variant r;
    CheckHr(::VariantCopyInd(r.get(), const_cast<VARIANT*>(&value)), L"VariantCopyInd");
    return r;
}

std::wstring Variant::ToString() const {
    const Variant s = v_.vt == VT_BSTR ? *this : Changed(v_, VT_BSTR);
    const BSTR b = s.get()->bstrVal;
    return b ? std::wstring(b, ::SysStringLen(b)) : std::wstring();
}

LONG Variant::ToInt() const { return v_.vt == VT_I4 ? v_.lVal : Changed(v_, VT_I4).get()->lVal; }

bool Variant::ToBool() const { return (v_.vt == VT_BOOL ? v_.boolVal : Changed(v_, VT_BOOL).get()->boolVal) != VARIANT_FALSE; }

ComPtr<IDispatch> Variant::ToDispatch() const {
    const VARIANT& v = Resolved();
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return nullptr;
    case VT_DISPATCH: return ComPtr<IDispatch>(v.pdispVal);
    default: {
        Variant d = Changed(v, VT_DISPATCH);
        return ComPtr<IDispatch>(d.get()->pdispVal);
    }
    }
}

}  // namespace base
