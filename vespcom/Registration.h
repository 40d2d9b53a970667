// Registry entries of the component: the class, its ProgID, its type library and interface, under
// one classes root: HKLM\Software\Classes for the machine, HKCU\Software\Classes for one user.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace vespcom {

struct TRegistryValue {
    std::wstring Key;    // below the classes root
    std::wstring Name;   // empty: the key's default value
    std::wstring Value;  // REG_SZ
};

// What registering the DLL at `dllPath` writes, in order.
std::vector<TRegistryValue> RegistrationValues(const std::wstring& dllPath);

// Writes the values under root\classesPath; a failure removes what was written and raises
// base::WinError.
void Register(HKEY root, const wchar_t* classesPath, const std::wstring& dllPath);

// Removes this architecture's class, interface and type-library entry. The ProgID and the type
// library's key are shared by the 32- and 64-bit views of the registry: they go only when the
// other architecture's DLL is not registered there too. Missing keys are no error.
void Unregister(HKEY root, const wchar_t* classesPath);

}  // namespace vespcom
