// The component object (class Yarv, ProgID "VespCom.Yarv") and its class factory.
//
// IDispatch is served from the type library embedded in this DLL, so that names are matched
// without regard to case by the system and every late-bound call takes the typed path. The
// threading model is "Both": an object is meant for one thread, but a client may hand it to
// another thread of the process without marshalling, so each call holds the object's lock.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Com.h"
#include "base/Handles.h"
#include "status/VespRecord.h"
#include "vespcom/StatusFile.h"
#include "vespcom/VespCom.h"

namespace vespcom {

// Objects and server locks alive in the module; DllCanUnloadNow answers from them.
void ModuleAddRef() noexcept;
void ModuleRelease() noexcept;
bool ModuleInUse() noexcept;
// This DLL, for its own path and its embedded type library.
HMODULE ThisModule() noexcept;

class TYarv final : public IYarv, public ISupportErrorInfo {
public:
    // Loads the type information; raises base::WinError when the type library cannot be read.
    TYarv();
    TYarv(const TYarv&) = delete;
    TYarv& operator=(const TYarv&) = delete;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;
    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;
    // IYarv
    STDMETHODIMP get_SequenceNumber(short* value) override;
    STDMETHODIMP get_QuandScreenStatus(short* value) override;
    STDMETHODIMP get_QuandCommandChar(short* value) override;
    STDMETHODIMP get_QuandCommand(short* value) override;
    STDMETHODIMP get_QuandPage(short* value) override;
    STDMETHODIMP get_QuandStatsScreen(short* value) override;
    STDMETHODIMP get_NewFilename(BSTR* value) override;
    STDMETHODIMP get_OtherFilename(BSTR* value) override;
    STDMETHODIMP get_AssistCommand(BSTR* value) override;
    STDMETHODIMP get_QuandHWND(LONG* value) override;
    STDMETHODIMP get_ItemKind(short* value) override;
    STDMETHODIMP LogVesp(LONG* code) override;
    STDMETHODIMP ReadVesp(LONG* valid) override;
    STDMETHODIMP CloseVesp() override;
    STDMETHODIMP get_VespOpen(LONG* open) override;
    STDMETHODIMP WriteVesp(short replyCode) override;
    STDMETHODIMP WriteVespError(short replyCode, BSTR text) override;

private:
    ~TYarv();
    // A field of the snapshot; a null field reads as 0 or empty.
    HRESULT Character(char vesp::TSentinelData::*field, short* value);
    HRESULT Text(std::string vesp::TSentinelData::*field, BSTR* value);
    void Close() noexcept;
    // Closes the file once its host has ended (looked at no more than once per
    // kProcessCheckMs); true while it is open.
    bool CheckOpen() noexcept;
    // Asking whether a process has ended is a round trip to the Wine server (10 to 15 us, several
    // reads' worth), and the poller asks at every tick (every 250 ms at rest, 3 ms in an assist
    // command): once a second is soon enough to let an ended host go. The handle held meanwhile
    // keeps its process id from being given to another process.
    static constexpr ULONGLONG kProcessCheckMs = 1000;
    void Reply(short replyCode, std::string_view text);

    LONG refs_ = 1;
    base::ComPtr<ITypeInfo> dispatchInfo_;   // the dispinterface, handed out by GetTypeInfo
    base::ComPtr<ITypeInfo> interfaceInfo_;  // the vtable interface, for names and calls
    std::mutex mutex_;
    base::UniqueHandle process_;
    ULONGLONG nextProcessCheck_ = 0;  // GetTickCount64
    std::unique_ptr<TStatusFile> file_;
    vesp::TSentinelData snapshot_;  // all zero and empty until the first valid read
    bool hasSnapshot_ = false;
};

class TYarvFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    // The factory is one static object; its references keep the module loaded.
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;
};

}  // namespace vespcom
