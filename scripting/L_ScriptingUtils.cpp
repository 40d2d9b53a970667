#include "L_ScriptingUtils.h"

#include <windows.h>

#include "base/Handles.h"

namespace scripting {

namespace {
// The default value of a key under HKEY_CLASSES_ROOT; empty when the key or value cannot be read.
std::wstring DefaultValue(const std::wstring& key) {
    base::UniqueHkey handle;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS) return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(handle.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(handle.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}
}  // namespace

std::wstring GetScriptLanguage(const std::wstring& FileName) {
    // By hand rather than std::filesystem: a bare ".js" (as in "eval.js") is an extension here, not a hidden name.
    const size_t name = FileName.find_last_of(L"\\/:");
    const size_t dot = FileName.rfind(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return {};
    const std::wstring Ext = FileName.substr(dot);
    std::wstring result = DefaultValue(Ext + L"\\ScriptEngine");
    if (result.empty()) {
        const std::wstring fileType = DefaultValue(Ext);
        if (!fileType.empty()) result = DefaultValue(fileType + L"\\ScriptEngine");
    }
    return result;
}

}  // namespace scripting
