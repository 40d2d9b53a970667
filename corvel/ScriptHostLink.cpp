#include "corvel/ScriptHostLink.h"

#include <windows.h>

#include "base/WinError.h"

namespace corvel {

std::unique_ptr<TEngineLink> CreateScriptHostLink(const std::wstring&) {
    throw base::WinError(static_cast<DWORD>(E_NOTIMPL), L"TScriptHost", L"The script engine is not part of this build.");
}

}  // namespace corvel
