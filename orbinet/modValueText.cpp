#include "modValueText.h"

#include "App.h"
#include "base/Automation.h"
#include "base/Com.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/modError.h"
#include "clsScript.h"

namespace orbinet {

namespace {

const VARIANT& Dereferenced(const VARIANT& value) {
    return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

std::wstring ObjectClassName(IDispatch* object) {
    if (!object) return L"Nothing";
    base::ComPtr<ITypeInfo> info;
    if (SUCCEEDED(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) && info) {
        base::Bstr name;
        if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr)) &&
            !name.view().empty())
            return name.str();
    }
    return L"Object";
}

base::Variant Converted(const VARIANT& value, VARTYPE type) {
    base::Variant result;
    base::CheckHr(::VariantChangeTypeEx(result.get(), const_cast<VARIANT*>(&value), LOCALE_USER_DEFAULT,
                                        VARIANT_ALPHABOOL, type),
                  L"");
    return result;
}

[[noreturn]] void TypeMismatch() {
    throw base::WinError(static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"", L"Type mismatch");
}
}  // namespace

ErrorReport ErrorReportOf(const std::exception& error) {
    if (const auto* api = dynamic_cast<const base::ApiError*>(&error))
        return {api->Number(), api->Source(), api->Description()};
    if (const auto* automation = dynamic_cast<const base::AutomationError*>(&error)) {
        const CallFailure failure = CallFailureOf(*automation);
        return {failure.Number, failure.Source.empty() ? std::wstring(kAppTitle) : failure.Source,
                failure.Description};
    }
    if (const auto* win = dynamic_cast<const base::WinError*>(&error)) {
        // Plain Windows codes are numbered the way RaiseApiError numbers them; HRESULTs stay as they are.
        const DWORD code = win->code();
        const DWORD number = code <= 0xFFFF ? code | base::kApiErrorBase : code;
        return {static_cast<long>(number), win->context().empty() ? std::wstring(kAppTitle) : win->context(),
                win->message()};
    }
    return {static_cast<long>(E_FAIL), std::wstring(kAppTitle), base::FromUtf8(error.what())};
}

std::wstring ErrorLogLine(const std::exception& error) {
    const ErrorReport report = ErrorReportOf(error);
    return L"Error " + std::to_wstring(report.Number) + L": " + report.Description + L" (" + report.Source + L")";
}

std::wstring TypeName(const VARIANT& original) {
    const VARIANT& value = Dereferenced(original);
    std::wstring name;
    switch (value.vt & VT_TYPEMASK) {
    case VT_EMPTY: name = L"Empty"; break;
    case VT_NULL: name = L"Null"; break;
    case VT_I1: case VT_I2: case VT_UI2: name = L"Integer"; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: name = L"Long"; break;
    case VT_I8: case VT_UI8: name = L"LongLong"; break;
    case VT_R4: name = L"Single"; break;
    case VT_R8: name = L"Double"; break;
    case VT_CY: name = L"Currency"; break;
    case VT_DATE: name = L"Date"; break;
    case VT_BSTR: name = L"String"; break;
    case VT_BOOL: name = L"Boolean"; break;
    case VT_UI1: name = L"Byte"; break;
    case VT_DECIMAL: name = L"Decimal"; break;
    case VT_ERROR: name = L"Error"; break;
    case VT_DISPATCH:
        name = (value.vt & (VT_ARRAY | VT_BYREF)) ? L"Object" : ObjectClassName(value.pdispVal);
        break;
    case VT_UNKNOWN: name = L"Unknown"; break;
    case VT_VARIANT: name = L"Variant"; break;
    default: name = L"Unknown"; break;
    }
    if (value.vt & VT_ARRAY) name += L"()";
    return name;
}

bool IsEmptyOrNull(const VARIANT& original) noexcept {
    const VARIANT& value = Dereferenced(original);
    return value.vt == VT_EMPTY || value.vt == VT_NULL;
}

std::wstring ValueText(const VARIANT& original) {
    const VARIANT& value = Dereferenced(original);
    if (IsEmptyOrNull(value)) return {};
    if (value.vt == VT_BOOL) return value.boolVal ? L"True" : L"False";
    if (value.vt == VT_BSTR) return value.bstrVal ? std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal)) : L"";
    // Objects and arrays have no text of their own here; the type name already says what they are.
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || (value.vt & VT_ARRAY)) {
        base::Variant text;
        if (value.vt == VT_DISPATCH &&
            SUCCEEDED(::VariantChangeTypeEx(text.get(), const_cast<VARIANT*>(&value), LOCALE_USER_DEFAULT, 0, VT_BSTR)))
            return text.ToString();
        return {};
    }
    return Converted(value, VT_BSTR).ToString();
}

bool HandlerTruth(const VARIANT& original) {
    const VARIANT& value = Dereferenced(original);
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || (value.vt & VT_ARRAY)) TypeMismatch();
    return Converted(value, VT_BOOL).get()->boolVal != VARIANT_FALSE;
}

bool DiffersFromEmpty(const VARIANT& original) {
    const VARIANT& value = Dereferenced(original);
    switch (value.vt) {
    case VT_BSTR: return value.bstrVal && ::SysStringLen(value.bstrVal) > 0;
    case VT_BOOL: return value.boolVal != VARIANT_FALSE;
    case VT_DISPATCH: case VT_UNKNOWN: TypeMismatch();
    default:
        if (value.vt & VT_ARRAY) TypeMismatch();
        return Converted(value, VT_R8).get()->dblVal != 0.0;
    }
}

}  // namespace orbinet
