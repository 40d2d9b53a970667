// One generic IDispatch over a table of a class's published members, so that objects handed to
// scripts stay plain C++ classes. GetIDsOfNames matches names without regard to case; IDispatchEx
// matches as its caller asks (JScript asks for the exact case, so a script's own `file` is not the
// member `File`). A C++ failure inside a member reaches the caller as DISP_E_EXCEPTION with its
// message in the exception info.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <dispex.h>

#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "Com.h"

namespace base {

enum class MemberKind { Property, Method };

// Arguments in the order the script wrote them, by-reference levels resolved.
using DispatchArgs = std::span<const Variant>;

template <typename T>
struct DispatchMember {
    const wchar_t* name;
    MemberKind kind;
    unsigned argCount;                          // methods: exact number of arguments
    Variant (*get)(T& self, DispatchArgs args);  // property read or method call
    void (*set)(T& self, const Variant& value);  // property write; null for read-only properties
};

// The COM side, shared by every table: reference counting, name lookup, argument checks, errors.
class DispatchBridgeBase : public IDispatchEx {
public:
    DispatchBridgeBase(const DispatchBridgeBase&) = delete;
    DispatchBridgeBase& operator=(const DispatchBridgeBase&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override;
    HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD flags, DISPID* id) override;
    HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                       EXCEPINFO* exception, IServiceProvider* caller) override;
    HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR name, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID id) override;
    HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID id, DWORD fetch, DWORD* properties) override;
    HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD flags, DISPID id, DISPID* next) override;
    HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** parent) override;

protected:
    explicit DispatchBridgeBase(std::wstring source) : source_(std::move(source)) {}
    virtual ~DispatchBridgeBase() = default;

    struct MemberInfo {
        const wchar_t* name;
        MemberKind kind;
        unsigned argCount;
        bool writable;
    };
    virtual size_t MemberCount() const noexcept = 0;
    virtual MemberInfo Member(size_t index) const noexcept = 0;
    virtual Variant CallGet(size_t index, DispatchArgs args) = 0;
    virtual void CallSet(size_t index, const Variant& value) = 0;

private:
    // The member's dispatch id, or DISPID_UNKNOWN.
    DISPID Find(const wchar_t* name, bool exactCase) const noexcept;

    std::atomic<ULONG> refs_{1};
    std::wstring source_;  // named as the error's source
};

template <typename T>
class DispatchBridge final : public DispatchBridgeBase {
public:
    DispatchBridge(std::span<const DispatchMember<T>> table, T& object, std::unique_ptr<T> owned, std::wstring source)
        : DispatchBridgeBase(std::move(source)), table_(table), object_(object), owned_(std::move(owned)) {}

private:
    size_t MemberCount() const noexcept override { return table_.size(); }
    MemberInfo Member(size_t i) const noexcept override {
        const auto& m = table_[i];
        return {m.name, m.kind, m.argCount, m.set != nullptr};
    }
    Variant CallGet(size_t i, DispatchArgs args) override { return table_[i].get(object_, args); }
    void CallSet(size_t i, const Variant& value) override { table_[i].set(object_, value); }

    std::span<const DispatchMember<T>> table_;
    T& object_;
    std::unique_ptr<T> owned_;
};

// A bridge that does not own the object: the object must outlive every reference handed out.
template <typename T>
ComPtr<IDispatch> MakeDispatch(std::span<const DispatchMember<T>> table, T& object, std::wstring source) {
    return ComPtr<IDispatch>::Attach(new DispatchBridge<T>(table, object, nullptr, std::move(source)));
}

// A bridge that owns the object and frees it with its last reference.
template <typename T>
ComPtr<IDispatch> MakeDispatch(std::span<const DispatchMember<T>> table, std::unique_ptr<T> object, std::wstring source) {
    T& ref = *object;
    return ComPtr<IDispatch>::Attach(new DispatchBridge<T>(table, ref, std::move(object), std::move(source)));
}

}  // namespace base
