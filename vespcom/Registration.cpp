#include "vespcom/Registration.h"

#include "base/Handles.h"
#include "base/WinError.h"
#include "base/Paths.h"
#include "vespcom/VespCom.h"

namespace vespcom {

namespace {

constexpr wchar_t kProgId[] = L"VespCom.Yarv";
constexpr wchar_t kClassDescription[] = L"Quandrel status component";
constexpr wchar_t kLibraryDescription[] = L"VespCom status component";
constexpr wchar_t kInterfaceName[] = L"IYarv";
constexpr wchar_t kVersion[] = L"1.0";
// The system's marshaller for interfaces described by a type library.
constexpr wchar_t kTypeLibMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";
#ifdef _WIN64
constexpr wchar_t kPlatform[] = L"win64";
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr wchar_t kPlatform[] = L"win32";
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_Yarv); }
std::wstring InterfaceKey() { return L"Interface\\" + GuidText(IID_IYarv); }
std::wstring LibraryKey() { return L"TypeLib\\" + GuidText(LIBID_VespCom); }

void CheckStatus(LSTATUS status, const std::wstring& context) {
    if (status != ERROR_SUCCESS) throw base::WinError(static_cast<DWORD>(status), context);
}

void DeleteTree(HKEY classes, const std::wstring& key) {
    const LSTATUS status = RegDeleteTreeW(classes, key.c_str());
    if (status != ERROR_FILE_NOT_FOUND) CheckStatus(status, L"RegDeleteTreeW " + key);
}

bool HasSubkeys(HKEY classes, const std::wstring& key) {
    base::UniqueHkey opened;
    if (RegOpenKeyExW(classes, key.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(opened.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys > 0;
}

base::UniqueHkey OpenClasses(HKEY root, const wchar_t* classesPath, REGSAM access) {
    base::UniqueHkey classes;
    CheckStatus(RegCreateKeyExW(root, classesPath, 0, nullptr, 0, access, nullptr, classes.put(), nullptr),
                std::wstring(L"RegCreateKeyExW ") + classesPath);
    return classes;
}

}  // namespace

std::vector<TRegistryValue> RegistrationValues(const std::wstring& dllPath) {
    const std::wstring folder = base::FolderPart(dllPath);
    const std::wstring clsid = ClassKey(), iid = InterfaceKey(), libid = LibraryKey();
    const std::wstring libraryGuid = GuidText(LIBID_VespCom);
    return {
        {clsid, L"", kClassDescription},
        {clsid + L"\\InprocServer32", L"", dllPath},
        {clsid + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {clsid + L"\\ProgID", L"", kProgId},
        {clsid + L"\\TypeLib", L"", libraryGuid},
        {clsid + L"\\Version", L"", kVersion},
        {kProgId, L"", kClassDescription},
        {std::wstring(kProgId) + L"\\CLSID", L"", GuidText(CLSID_Yarv)},
        {libid + L"\\" + kVersion, L"", kLibraryDescription},
        {libid + L"\\" + kVersion + L"\\FLAGS", L"", L"0"},
        {libid + L"\\" + kVersion + L"\\HELPDIR", L"", folder},
        {libid + L"\\" + kVersion + L"\\0\\" + kPlatform, L"", dllPath},
        {iid, L"", kInterfaceName},
        {iid + L"\\ProxyStubClsid32", L"", kTypeLibMarshaller},
        {iid + L"\\TypeLib", L"", libraryGuid},
        {iid + L"\\TypeLib", L"Version", kVersion},
    };
}

void Register(HKEY root, const wchar_t* classesPath, const std::wstring& dllPath) {
    try {
        const base::UniqueHkey classes = OpenClasses(root, classesPath, KEY_READ | KEY_WRITE);
        for (const TRegistryValue& value : RegistrationValues(dllPath)) {
            base::UniqueHkey key;
            CheckStatus(RegCreateKeyExW(classes.get(), value.Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                                        nullptr),
                        L"RegCreateKeyExW " + value.Key);
            const auto bytes = static_cast<DWORD>((value.Value.size() + 1) * sizeof(wchar_t));
            CheckStatus(RegSetValueExW(key.get(), value.Name.empty() ? nullptr : value.Name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.Value.c_str()), bytes),
                        L"RegSetValueExW " + value.Key);
        }
    } catch (const base::WinError&) {
        try {
            Unregister(root, classesPath);
        } catch (const base::WinError&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

void Unregister(HKEY root, const wchar_t* classesPath) {
    base::UniqueHkey classes;
    const LSTATUS opened = RegOpenKeyExW(root, classesPath, 0, KEY_READ | KEY_WRITE, classes.put());
    if (opened == ERROR_FILE_NOT_FOUND) return;
    CheckStatus(opened, std::wstring(L"RegOpenKeyExW ") + classesPath);
    DeleteTree(classes.get(), ClassKey());
    DeleteTree(classes.get(), InterfaceKey());
    const std::wstring version = LibraryKey() + L"\\" + kVersion;
    DeleteTree(classes.get(), version + L"\\0\\" + kPlatform);
    if (!HasSubkeys(classes.get(), version + L"\\0")) DeleteTree(classes.get(), LibraryKey());
    // The other view: on a 32-bit system the same keys, just removed.
    base::UniqueHkey otherView;
    const bool otherRegistered =
        RegOpenKeyExW(root, (std::wstring(classesPath) + L"\\" + ClassKey() + L"\\InprocServer32").c_str(), 0,
                      KEY_READ | kOtherView, otherView.put()) == ERROR_SUCCESS;
    if (!otherRegistered) DeleteTree(classes.get(), kProgId);
}

}  // namespace vespcom
