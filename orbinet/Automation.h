// Automation plumbing of the program: creating objects by ProgID, calling members by name, and a small
// IDispatch base for the objects the program publishes to scripts.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "base/Com.h"
#include "base/WinError.h"

namespace orbinet {

// A failed automation call: code() is the error number (EXCEPINFO's or the call's HRESULT), context() the
// source the object named (may be empty) and message() its description.
class CallError : public base::WinError {
public:
    CallError(DWORD number, std::wstring source, std::wstring description)
        : base::WinError(number, std::move(source), std::move(description)) {}
};

// CoCreateInstance by ProgID, asking for the interface T.
template <typename T>
base::ComPtr<T> CreateObject(const wchar_t* progId) {
    CLSID clsid{};
    base::CheckHr(::CLSIDFromProgID(progId, &clsid), progId);
    base::ComPtr<T> object;
    base::CheckHr(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, __uuidof(T),
                                     object.put_void()),
                  progId);
    return object;
}

// Calls the member by name with the arguments in their natural order (a by-reference argument is a
// VT_BYREF|VT_VARIANT the caller points at its own VARIANT). Raises CallError on failure.
base::Variant CallByName(IDispatch* object, std::wstring_view name, std::vector<VARIANT> arguments = {},
                         WORD flags = DISPATCH_METHOD);

// An IDispatch over a fixed list of member names (matched without regard to case; DISPIDs are the index + 1).
// Derived classes implement Call; an exception thrown there reaches the script as its error.
class DispatchObject : public IDispatch {
public:
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override;

protected:
    DispatchObject(std::vector<std::wstring> memberNames, std::wstring source);
    virtual ~DispatchObject() = default;

    struct Request {
        int member;                        // index into the member names
        bool put;                          // a property assignment
        std::vector<const VARIANT*> args;  // in natural order; for a put, the value is the last
    };
    virtual base::Variant Call(const Request& request) = 0;

    static std::wstring TextArgument(const Request& request, size_t index);

private:
    std::atomic<ULONG> references_{1};
    std::vector<std::wstring> names_;
    std::wstring source_;
};

}  // namespace orbinet
