#include "Com.h"

namespace base {

namespace {
Variant Changed(const VARIANT& from, VARTYPE type) {
    Variant r;
    CheckHr(::VariantChangeType(r.get(), const_cast<VARIANT*>(&from), VARIANT_ALPHABOOL, type), L"VariantChangeType");
    return r;
}
}  // namespace

std::wstring Variant::ToString() const {
    const Variant s = v_.vt == VT_BSTR ? *this : Changed(v_, VT_BSTR);
    const BSTR b = s.get()->bstrVal;
    return b ? std::wstring(b, ::SysStringLen(b)) : std::wstring();
}

LONG Variant::ToInt() const { return v_.vt == VT_I4 ? v_.lVal : Changed(v_, VT_I4).get()->lVal; }

bool Variant::ToBool() const { return (v_.vt == VT_BOOL ? v_.boolVal : Changed(v_, VT_BOOL).get()->boolVal) != VARIANT_FALSE; }

}  // namespace base
