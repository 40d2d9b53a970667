// The exports of vespcom.dll: class object, unloading, and registration for the machine
// (DllRegisterServer) or, through DllInstall with "user", for the current user alone.
#include <windows.h>
#include <olectl.h>

#include <cwctype>
#include <string>

#include "base/Module.h"
#include "base/WinError.h"
#include "vespcom/Registration.h"
#include "vespcom/Yarv.h"

namespace vespcom {

namespace {

HMODULE g_module = nullptr;
TYarvFactory g_factory;

constexpr wchar_t kClassesPath[] = L"Software\\Classes";

HRESULT RegistrationFailure(const base::WinError& e) noexcept {
    const DWORD code = e.code();
    return (code & 0x80000000u) ? static_cast<HRESULT>(code) : HRESULT_FROM_WIN32(code);
}

HRESULT RegisterUnder(HKEY root) noexcept {
    try {
        Register(root, kClassesPath, base::ModulePath(g_module));
        return S_OK;
    } catch (const base::WinError& e) {
        return RegistrationFailure(e);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT UnregisterUnder(HKEY root) noexcept {
    try {
        Unregister(root, kClassesPath);
        return S_OK;
    } catch (const base::WinError& e) {
        return RegistrationFailure(e);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

bool IsUserScope(const wchar_t* commandLine) {
    if (!commandLine) return false;
    std::wstring word(commandLine);
    for (wchar_t& c : word) c = static_cast<wchar_t>(std::towlower(c));
    return word == L"user";
}

}  // namespace

HMODULE ThisModule() noexcept { return g_module; }

}  // namespace vespcom

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        vespcom::g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_Yarv) return CLASS_E_CLASSNOTAVAILABLE;
    return vespcom::g_factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() { return vespcom::ModuleInUse() ? S_FALSE : S_OK; }

// The machine: HKLM\Software\Classes, which needs administrator rights on Windows. This is also
// the form Wine honours: it does not merge HKCU\Software\Classes into its class lookup.
STDAPI DllRegisterServer() { return vespcom::RegisterUnder(HKEY_LOCAL_MACHINE); }
STDAPI DllUnregisterServer() { return vespcom::UnregisterUnder(HKEY_LOCAL_MACHINE); }

// "regsvr32 /n /i:user vespcom.dll" registers for the current user (HKCU\Software\Classes, no
// administrator rights); with /u it unregisters. Without "user" it acts for the machine.
STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
    const bool user = vespcom::IsUserScope(commandLine);
    if (commandLine && *commandLine && !user) return E_INVALIDARG;
    const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    return install ? vespcom::RegisterUnder(root) : vespcom::UnregisterUnder(root);
}

}  // extern "C"
