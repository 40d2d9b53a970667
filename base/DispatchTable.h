// One generic IDispatch over a table of a class's published members, so that objects handed to
// scripts stay plain C++ classes. Names match without regard to case, as scripts spell them as they
// like. A caller that asks for the exact case (JScript does, through IDispatchEx) gets a member of
// that exact spelling under its own id, and a name that differs from a member only in case under an
// id of its own that acts as the member until the script assigns to it, and from then on holds the
// script's value: a JScript `var file = 1` stays the script's own while `File` is still the member.
// A C++ failure inside a member reaches the caller as DISP_E_EXCEPTION with its message in the
// exception info. A bridge whose object is gone (its owner freed it) answers every call with
// E_UNEXPECTED, which a script sees as a run-time error.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <dispex.h>

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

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
    // False once the object is gone.
    virtual bool Alive() const noexcept = 0;
    virtual Variant CallGet(size_t index, DispatchArgs args) = 0;
    virtual void CallSet(size_t index, const Variant& value) = 0;

private:
    // A name that differs from a member only in letter case, asked for in its exact case.
    struct Alias {
        std::wstring spelling;
        size_t member;
        bool assigned = false;  // from then on it holds the script's value
        Variant value;
    };

    // The member's table index, or -1.
    ptrdiff_t Find(const wchar_t* name, bool exactCase) const noexcept;
    DISPID AliasFor(const wchar_t* name, size_t member);
    bool IsMemberId(DISPID id) const noexcept;
    Alias* AliasOf(DISPID id) noexcept;
    HRESULT InvokeMember(size_t index, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception);
    HRESULT InvokeAlias(Alias& alias, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception);

    std::atomic<ULONG> refs_{1};
    std::wstring source_;  // named as the error's source
    std::vector<Alias> aliases_;
};

template <typename T>
class DispatchBridge final : public DispatchBridgeBase {
public:
    // strong set: the bridge shares the object; else it only reaches it while its owner keeps it.
    DispatchBridge(std::span<const DispatchMember<T>> table, std::shared_ptr<T> strong, std::weak_ptr<T> weak,
                   T* unguarded, std::wstring source)
        : DispatchBridgeBase(std::move(source)),
          table_(table),
          strong_(std::move(strong)),
          weak_(std::move(weak)),
          unguarded_(unguarded) {}

private:
    size_t MemberCount() const noexcept override { return table_.size(); }
    MemberInfo Member(size_t i) const noexcept override {
        const auto& m = table_[i];
        return {m.name, m.kind, m.argCount, m.set != nullptr};
    }
    bool Alive() const noexcept override { return strong_ || unguarded_ || !weak_.expired(); }
    Variant CallGet(size_t i, DispatchArgs args) override {
        const Held held = Hold();
        return table_[i].get(*held.object, args);
    }
    void CallSet(size_t i, const Variant& value) override {
        const Held held = Hold();
        table_[i].set(*held.object, value);
    }

    // The object for one call; a weakly held one is kept for as long as the call runs.
    struct Held {
        std::shared_ptr<T> keep;
        T* object;
    };
    Held Hold() const {
        if (strong_) return {strong_, strong_.get()};
        if (unguarded_) return {nullptr, unguarded_};
        std::shared_ptr<T> locked = weak_.lock();
        T* object = locked.get();
        return {std::move(locked), object};
    }

    std::span<const DispatchMember<T>> table_;
    std::shared_ptr<T> strong_;
    std::weak_ptr<T> weak_;
    T* unguarded_;
};

// A bridge that owns the object and frees it with its last reference.
template <typename T>
ComPtr<IDispatch> MakeDispatch(std::span<const DispatchMember<T>> table, std::unique_ptr<T> object, std::wstring source) {
    return ComPtr<IDispatch>::Attach(
        new DispatchBridge<T>(table, std::shared_ptr<T>(std::move(object)), {}, nullptr, std::move(source)));
}

// A bridge that reaches the object only while its owner keeps it: once the owner has let it go, every
// call fails with E_UNEXPECTED, however long a script holds the bridge.
template <typename T>
ComPtr<IDispatch> MakeDispatch(std::span<const DispatchMember<T>> table, std::weak_ptr<T> object, std::wstring source) {
    return ComPtr<IDispatch>::Attach(new DispatchBridge<T>(table, nullptr, std::move(object), nullptr, std::move(source)));
}

// A bridge over an object that outlives every reference handed out (a test's stand-in that lives
// longer than the controls it is given to). Objects handed to users' scripts take one of the above.
template <typename T>
ComPtr<IDispatch> MakeDispatch(std::span<const DispatchMember<T>> table, T& object, std::wstring source) {
    return ComPtr<IDispatch>::Attach(new DispatchBridge<T>(table, nullptr, {}, &object, std::move(source)));
}

}  // namespace base
