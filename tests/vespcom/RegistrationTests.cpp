// Registration of vespcom.dll for the machine (the form Wine honours) and for one user. The
// classes root is shared by every test of this Wine prefix: these tests run alone (RUN_SERIAL)
// and leave nothing behind, whatever happens in between.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "base/Handles.h"
#include "vespcom/VespCom.h"

using namespace testing_support;

namespace {

using RegisterFn = HRESULT(WINAPI*)();
using InstallFn = HRESULT(WINAPI*)(BOOL, LPCWSTR);

// The text has the braced form that registry keys use: 38 characters and a terminator, so 40 are
// enough.
std::wstring GuidText(const GUID& guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// These paths name no root, so the same four serve the checks under HKEY_LOCAL_MACHINE and under
// HKEY_CURRENT_USER.
const std::wstring kClassKey = L"Software\\Classes\\CLSID\\" + GuidText(CLSID_Yarv);
const std::wstring kProgIdKey = L"Software\\Classes\\VespCom.Yarv";
const std::wstring kLibraryKey = L"Software\\Classes\\TypeLib\\" + GuidText(LIBID_VespCom);
const std::wstring kInterfaceKey = L"Software\\Classes\\Interface\\" + GuidText(IID_IYarv);

// Any failure to open the key counts as absent, not only a missing key.
bool KeyExists(HKEY root, const std::wstring& key) {
    base::UniqueHkey opened;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

std::wstring Value(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t text[1024] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return L"<none>";
    return text;
}

// Lower-case comparison: the module path may come back in another letter case than built.
std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

class VespComRegistrationTest : public ::testing::Test {
protected:
    // The exports are called directly, so no registration tool is needed. The clean-up comes last
    // because it calls them; it removes what an aborted earlier run may have left, which would
    // spoil the checks that expect nothing registered.
    void SetUp() override {
        dll_.reset(LoadLibraryW(ProgramPath(L"vespcom.dll").c_str()));
        ASSERT_TRUE(dll_) << GetLastError();
        registerServer_ = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(dll_.get(), "DllRegisterServer")));
        unregisterServer_ =
            reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(dll_.get(), "DllUnregisterServer")));
        install_ = reinterpret_cast<InstallFn>(reinterpret_cast<void*>(GetProcAddress(dll_.get(), "DllInstall")));
        ASSERT_TRUE(registerServer_ && unregisterServer_ && install_);
        CleanUp();
    }
    void TearDown() override {
        // Runs also when an ASSERT ended the test body early, so a half-finished registration does
        // not reach the next test.
        if (dll_) CleanUp();
    }
    // Takes back both forms, whichever the test used. The results are ignored because usually at
    // least one of them is not there.
    void CleanUp() {
        unregisterServer_();
        install_(FALSE, L"user");
    }
    // The probe has no manifest: only the registry can lead it to the DLL.
    std::pair<DWORD, std::string> RunProbe() {
        ChildProcess::Options options;
        options.pipeStdout = true;
        ChildProcess probe(ProgramPath(L"vespcom_probe.exe"), L"", options);
        const std::optional<DWORD> code = probe.WaitForExit();
        // Waits up to five seconds for the line before the output is copied. A line that never
        // comes is not reported here; it shows in the caller's checks.
        probe.WaitForLineStartingWith("clsid", std::chrono::seconds(5));
        std::string output;
        for (const std::string& line : probe.Lines()) output += line + "\n";
        // 999 stands for a probe without an exit code; it equals neither 0 nor 1, so the caller's
        // comparison fails.
        return {code.value_or(999), output};
    }

    // Owns the module; the three pointers below lead into it and are valid only while it stays
    // loaded.
    base::UniqueHmodule dll_;
    RegisterFn registerServer_ = nullptr;
    RegisterFn unregisterServer_ = nullptr;
    InstallFn install_ = nullptr;
};

TEST_F(VespComRegistrationTest, MachineRegistrationLetsAProgramWithoutManifestCreateIt) {
    {
        const auto [code, output] = RunProbe();
        EXPECT_EQ(1u, code) << output;  // nothing registered, no manifest: not found
    }
    ASSERT_EQ(S_OK, registerServer_());
    EXPECT_EQ(Lower(ProgramPath(L"vespcom.dll").wstring()),
              Lower(Value(HKEY_LOCAL_MACHINE, kClassKey + L"\\InprocServer32")));
    EXPECT_EQ(L"Both", Value(HKEY_LOCAL_MACHINE, kClassKey + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_EQ(GuidText(CLSID_Yarv), Value(HKEY_LOCAL_MACHINE, kProgIdKey + L"\\CLSID"));
    // Version 1.0 of the type library, language 0 (neutral).
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kLibraryKey + L"\\1.0\\0"));
    // The Automation marshaler, which builds proxies from the type library; that is why the
    // library has to be registered too.
    EXPECT_EQ(L"{00020424-0000-0000-C000-000000000046}",
              Value(HKEY_LOCAL_MACHINE, kInterfaceKey + L"\\ProxyStubClsid32"));
    {
        const auto [code, output] = RunProbe();
        EXPECT_EQ(0u, code) << output;
        // Created and working: no host runs in this prefix's temporary folder for the probe.
        EXPECT_NE(std::string::npos, output.find("progid hr=0x00000000")) << output;
        EXPECT_NE(std::string::npos, output.find("clsid hr=0x00000000")) << output;
    }

    ASSERT_EQ(S_OK, unregisterServer_());
    // A key cannot be missing while a subkey remains, so checking the four top keys covers
    // everything below them.
    for (const std::wstring& key : {kClassKey, kProgIdKey, kLibraryKey, kInterfaceKey})
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, key)) << Narrow(key);
    {
        const auto [code, output] = RunProbe();
        EXPECT_EQ(1u, code) << output;
    }
    // Unregistering what is not registered is no error.
    EXPECT_EQ(S_OK, unregisterServer_());
}

TEST_F(VespComRegistrationTest, UserInstallWritesTheCurrentUsersClassesOnly) {
    ASSERT_EQ(S_OK, install_(TRUE, L"user"));
    EXPECT_EQ(L"Both", Value(HKEY_CURRENT_USER, kClassKey + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_EQ(GuidText(CLSID_Yarv), Value(HKEY_CURRENT_USER, kProgIdKey + L"\\CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kLibraryKey));
    // Looks under the machine root itself, since HKEY_CLASSES_ROOT merges both and would show the
    // user's entries as well.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClassKey));

    // Written in capitals here: the word is accepted in any of the two letter cases used.
    ASSERT_EQ(S_OK, install_(FALSE, L"USER"));
    for (const std::wstring& key : {kClassKey, kProgIdKey, kLibraryKey, kInterfaceKey})
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key)) << Narrow(key);
    // An unknown word is refused, and the next check shows that nothing was written before the
    // refusal.
    EXPECT_EQ(E_INVALIDARG, install_(TRUE, L"everyone"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kClassKey));
}

}  // namespace

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(WINAPI*)();

// The module stays loaded while a factory, a lock or an object lives, and only then.
TEST(VespComModuleTest, CanUnloadOnceEveryReferenceIsGone) {
    // Declared first and so destroyed last: the interface pointers are released, then the module
    // is freed, and only then is COM closed.
    base::ComInit com(COINIT_MULTITHREADED);
    base::UniqueHmodule dll(LoadLibraryW(ProgramPath(L"vespcom.dll").c_str()));
    ASSERT_TRUE(dll);
    const auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(dll.get(), "DllGetClassObject")));
    const auto canUnload =
        reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(dll.get(), "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnload);
    EXPECT_EQ(S_OK, canUnload());

    base::ComPtr<IClassFactory> factory;
    // An interface id serves as a class id the module does not offer.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_IYarv, IID_IClassFactory, factory.put_void()));
    ASSERT_EQ(S_OK, getClassObject(CLSID_Yarv, IID_IClassFactory, factory.put_void()));
    EXPECT_EQ(S_FALSE, canUnload());
    base::ComPtr<IYarv> vesp;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IYarv, vesp.put_void()));
    base::ComPtr<IUnknown> outer;
    // Aggregation has to ask for IUnknown, so the refusal here is due to the outer object and not
    // to the requested interface.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(vesp.get(), IID_IUnknown, outer.put_void()));
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    // The object and the lock still hold the module; after the next reset only the lock does.
    factory.reset();
    EXPECT_EQ(S_FALSE, canUnload());
    vesp.reset();
    EXPECT_EQ(S_FALSE, canUnload());  // still locked
    // The factory that set the lock is gone. Another one can release it, because the lock counts
    // for the module and not for a single factory.
    ASSERT_EQ(S_OK, getClassObject(CLSID_Yarv, IID_IClassFactory, factory.put_void()));
    factory->LockServer(FALSE);
    factory.reset();
    EXPECT_EQ(S_OK, canUnload());
}

}  // namespace
