/*
 * Serves the status a host process leaves in a file to scripts and typed clients through a COM
 * object, and sends replies back. LogVesp finds a running host and takes over its process handle
 * and file, ReadVesp copies a valid record into the snapshot, the property getters answer from
 * that snapshot alone, and the two write methods answer the record it holds. Clients therefore
 * log, read, then write. One mutex guards the snapshot, file and process handle, and a module-wide
 * count tells whether the DLL is still in use.
 */
#include "vespcom/Yarv.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include "base/Module.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "vespcom/HostLocator.h"

namespace vespcom {

namespace {

// Counts live objects, factory references and server locks together; atomic because these can
// change on different threads.
std::atomic<long> g_moduleUsers{0};
constexpr wchar_t kSource[] = L"VespCom.Yarv";
// The host writes its texts in the ANSI code page unless told otherwise; so do the replies.
constexpr UINT kStatusCodePage = CP_ACP;

// Hands the text to the caller through the system's error object, where ITypeInfo::Invoke and
// the script engines find it for their exception information.
HRESULT Failure(HRESULT hr, const std::wstring& description) noexcept {
    // If no error object can be made, the caller still gets the HRESULT, only without a text.
    base::ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put()))) {
        create->SetGUID(IID_IYarv);
        create->SetSource(const_cast<LPOLESTR>(kSource));
        create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        if (auto info = create.As<IErrorInfo>()) SetErrorInfo(0, info.get());
    }
    return hr;
}

// The HRESULT and text of whatever a member raised.
HRESULT CurrentFailure() noexcept {
    // Rethrowing lets one list of handlers serve every member, but works only inside a catch
    // block: with no exception in flight, throw ends the process. The specific standard types must
    // stay ahead of std::exception, which would otherwise take them.
    try {
        throw;
    } catch (const base::WinError& e) {
        const DWORD code = e.code();
        // Codes with the severity bit are HRESULTs already.
        const HRESULT hr = (code & 0x80000000u) ? static_cast<HRESULT>(code) : HRESULT_FROM_WIN32(code);
        return Failure(hr, e.Describe());
    } catch (const std::invalid_argument& e) {
        return Failure(E_INVALIDARG, base::FromUtf8(e.what()));
    } catch (const std::length_error& e) {
        return Failure(E_INVALIDARG, base::FromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        return Failure(E_OUTOFMEMORY, L"Out of memory");
    } catch (const std::exception& e) {
        return Failure(E_FAIL, base::DescribeException(e));
    } catch (...) {
        return Failure(E_UNEXPECTED, L"Unexpected failure in the status component");
    }
}

}  // namespace

void ModuleAddRef() noexcept { ++g_moduleUsers; }
void ModuleRelease() noexcept { --g_moduleUsers; }
bool ModuleInUse() noexcept { return g_moduleUsers.load() != 0; }

// ---------------------------------------------------------------- TYarv

TYarv::TYarv() {
    base::ComPtr<ITypeLib> library;
    const std::wstring path = base::ModulePath(ThisModule());
    // REGKIND_NONE loads the library without writing anything to the registry.
    base::CheckHr(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()), L"LoadTypeLibEx");
    base::CheckHr(library->GetTypeInfoOfGuid(IID_IYarv, dispatchInfo_.put()), L"GetTypeInfoOfGuid");
    // The dual interface's vtable half, which ITypeInfo::Invoke calls through.
    HREFTYPE vtable = 0;
    base::CheckHr(dispatchInfo_->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable), L"GetRefTypeOfImplType");
    base::CheckHr(dispatchInfo_->GetRefTypeInfo(vtable, interfaceInfo_.put()), L"GetRefTypeInfo");
    // Counted last: if a step above throws, the destructor never runs, and an earlier count would
    // keep the module in use for good.
    ModuleAddRef();
}

TYarv::~TYarv() { ModuleRelease(); }

STDMETHODIMP TYarv::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // Both bases derive from IUnknown, so IUnknown must always be answered through the same one:
    // COM clients compare these pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IYarv)
        *object = static_cast<IYarv*>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TYarv::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) TYarv::Release() {
    // The decremented value is kept in a local, since refs_ is gone once the object deletes
    // itself.
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
}

STDMETHODIMP TYarv::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP TYarv::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    // There is one type description, at index 0. The copy made below carries the caller's
    // reference, so dispatchInfo_ keeps its own.
    if (index != 0) return DISP_E_BADINDEX;
    *info = base::ComPtr<ITypeInfo>(dispatchInfo_).release();
    return S_OK;
}

STDMETHODIMP TYarv::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(interfaceInfo_.get(), names, count, ids);
}

STDMETHODIMP TYarv::Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* exception, UINT* argumentError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // The pointer must be the IYarv one, because the call goes through vtable offsets described by
    // interfaceInfo_.
    return DispInvoke(static_cast<IYarv*>(this), interfaceInfo_.get(), member, flags, params, result, exception,
                      argumentError);
}

STDMETHODIMP TYarv::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_IYarv ? S_OK : S_FALSE;
}

// Goes through unsigned char so that codes above 127 stay positive: byte 0xE9 reads as 233, not
// -23.
HRESULT TYarv::Character(char vesp::TSentinelData::*field, short* value) {
    if (!value) return E_POINTER;
    std::lock_guard lock(mutex_);
    *value = field ? static_cast<short>(static_cast<unsigned char>(snapshot_.*field)) : 0;
    return S_OK;
}

// The caller owns the returned string and frees it with SysFreeString.
HRESULT TYarv::Text(std::string vesp::TSentinelData::*field, BSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    try {
        std::lock_guard lock(mutex_);
        *value = field ? base::Bstr(base::ToWide(snapshot_.*field, kStatusCodePage)).release() : nullptr;
        // Scripts see an empty text either way; typed callers get a string they can measure.
        if (!*value) *value = SysAllocString(L"");
        // Null at this point means that even the empty string could not be allocated.
        return *value ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return CurrentFailure();
    }
}

STDMETHODIMP TYarv::get_SequenceNumber(short* value) {
    if (!value) return E_POINTER;
    std::lock_guard lock(mutex_);
    *value = static_cast<short>(snapshot_.SequenceNumber);
    return S_OK;
}

using Record = vesp::TSentinelData;
// The file holds no page, statistics screen or second path: those read as 0 and empty.
STDMETHODIMP TYarv::get_QuandScreenStatus(short* value) { return Character(&Record::QuandScreenStatus, value); }
STDMETHODIMP TYarv::get_QuandCommandChar(short* value) { return Character(&Record::QuandCommandChar, value); }
STDMETHODIMP TYarv::get_QuandCommand(short* value) { return Character(&Record::QuandCommand, value); }
STDMETHODIMP TYarv::get_QuandPage(short* value) { return Character(nullptr, value); }
STDMETHODIMP TYarv::get_QuandStatsScreen(short* value) { return Character(nullptr, value); }
STDMETHODIMP TYarv::get_ItemKind(short* value) { return Character(&Record::ItemKind, value); }
STDMETHODIMP TYarv::get_NewFilename(BSTR* value) { return Text(&Record::NewFilename, value); }
STDMETHODIMP TYarv::get_OtherFilename(BSTR* value) { return Text(nullptr, value); }
STDMETHODIMP TYarv::get_AssistCommand(BSTR* value) { return Text(&Record::AssistCommand, value); }

STDMETHODIMP TYarv::get_QuandHWND(LONG* value) {
    if (!value) return E_POINTER;
    std::lock_guard lock(mutex_);
    *value = static_cast<LONG>(snapshot_.QuandHWND);
    return S_OK;
}

// The caller holds the lock. The snapshot stays, so the getters go on answering with the last
// status after a close.
void TYarv::Close() noexcept {
    file_.reset();
    process_.reset();
}

// The caller holds the lock. After a check at tick 5000, a call at 5250 answers from file_ alone,
// and one at 6000 or later asks about the process again.
bool TYarv::CheckOpen() noexcept {
    if (!file_) return false;
    const ULONGLONG now = GetTickCount64();
    if (now >= nextProcessCheck_) {
        nextProcessCheck_ = now + kProcessCheckMs;
        if (HasEnded(process_.get())) Close();
    }
    // Tested again because Close may just have emptied it.
    return file_ != nullptr;
}

// The outcome travels in the code, even for an exception; the HRESULT fails only for a null
// pointer. Any code but kLogOk leaves the object closed.
STDMETHODIMP TYarv::LogVesp(LONG* code) {
    if (!code) return E_POINTER;
    std::lock_guard lock(mutex_);
    // Each call looks afresh: the host opened last may not be the one opened before.
    Close();
    try {
        TLocatedHost host = LocateHost();
        *code = host.Code;
        if (host.Code == kLogOk) {
            process_ = std::move(host.Process);
            file_ = std::move(host.File);
            // Zero makes the next CheckOpen look at the process at once.
            nextProcessCheck_ = 0;
        }
    } catch (...) {
        *code = kLogUnexpectedError;
    }
    return S_OK;
}

// Without an open file or a valid record this still succeeds, reporting 0. Unlike the other out
// pointers, this one may be null.
STDMETHODIMP TYarv::ReadVesp(LONG* valid) {
    std::lock_guard lock(mutex_);
    LONG read = 0;
    try {
        if (file_) {
            // A torn or invalid record never replaces the snapshot: the getters keep a whole status.
            if (std::optional<vesp::TSentinelData> data = file_->Read()) {
                snapshot_ = std::move(*data);
                hasSnapshot_ = true;
                read = 1;
            }
        }
    } catch (...) {
        return CurrentFailure();
    }
    if (valid) *valid = read;
    return S_OK;
}

STDMETHODIMP TYarv::CloseVesp() {
    std::lock_guard lock(mutex_);
    Close();
    return S_OK;
}

// Reading this property can itself close the file, when the host is found to have ended.
STDMETHODIMP TYarv::get_VespOpen(LONG* open) {
    if (!open) return E_POINTER;
    std::lock_guard lock(mutex_);
    *open = CheckOpen() ? 1 : 0;
    return S_OK;
}

// Takes no lock itself, as std::mutex cannot be locked twice by one thread: both callers already
// hold it. Each refusal is thrown, and CurrentFailure turns it into the HRESULT and text the
// client sees.
void TYarv::Reply(short replyCode, std::string_view text) {
    if (replyCode < 1 || replyCode > 255)
        throw base::WinError(static_cast<DWORD>(E_INVALIDARG), L"Reply",
                             L"The reply code must be a character code from 1 to 255.");
    if (!CheckOpen())
        throw base::WinError(ERROR_INVALID_HANDLE, L"Reply",
                             L"The status file is not open: LogVesp has not found a running host.");
    if (!hasSnapshot_)
        throw base::WinError(ERROR_INVALID_DATA, L"Reply", L"No status has been read yet: call ReadVesp first.");
    // Not written when the host has moved on; the host asks again if it still wants an answer.
    file_->WriteReply(snapshot_, static_cast<char>(static_cast<unsigned char>(replyCode)), text);
}

// S_OK means nothing was raised; a reply withheld because the host moved on also returns it.
STDMETHODIMP TYarv::WriteVesp(short replyCode) {
    std::lock_guard lock(mutex_);
    try {
        Reply(replyCode, vesp::kReplyAck);
        return S_OK;
    } catch (...) {
        return CurrentFailure();
    }
}

STDMETHODIMP TYarv::WriteVespError(short replyCode, BSTR text) {
    std::lock_guard lock(mutex_);
    try {
        // A null BSTR counts as an empty text. SysStringLen takes the stored length, so embedded
        // null characters are kept.
        const std::wstring_view wide = text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
        Reply(replyCode, base::ToNarrow(wide, kStatusCodePage));
        return S_OK;
    } catch (...) {
        return CurrentFailure();
    }
}

// ---------------------------------------------------------------- TYarvFactory

STDMETHODIMP TYarvFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TYarvFactory::AddRef() {
    ModuleAddRef();
    // No count of its own exists, so the returned numbers are fixed; COM callers may use them only
    // for diagnosis.
    return 2;
}

STDMETHODIMP_(ULONG) TYarvFactory::Release() {
    ModuleRelease();
    return 1;
}

STDMETHODIMP TYarvFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
        // The new object starts with one reference and a successful QueryInterface makes it two;
        // Release then leaves the client's one. If the interface is refused, the same Release goes
        // from one to zero and deletes the object.
        TYarv* created = new TYarv();
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    } catch (...) {
        return CurrentFailure();
    }
}

// Each lock needs its matching unlock, or the module count never returns to zero.
STDMETHODIMP TYarvFactory::LockServer(BOOL lock) {
    if (lock)
        ModuleAddRef();
    else
        ModuleRelease();
    return S_OK;
}

}  // namespace vespcom
