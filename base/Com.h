// COM owners: initialisation guard, interface pointers, BSTR and VARIANT.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <string>
#include <string_view>
#include <utility>

#include "WinError.h"

namespace base {

// Uninitialises only after a successful initialise.
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) {
        const HRESULT hr = ::CoInitializeEx(nullptr, model);
        CheckHr(hr, L"CoInitializeEx");
        ok_ = true;
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    ~ComInit() {
        if (ok_) ::CoUninitialize();
    }

private:
    bool ok_ = false;
};

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference.
    explicit ComPtr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts a reference the caller already holds.
    static ComPtr Attach(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept {
        if (auto* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* release() noexcept { return std::exchange(p_, nullptr); }
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    template <typename U>
    ComPtr<U> As() const {
        ComPtr<U> r;
        if (p_) p_->QueryInterface(__uuidof(U), r.put_void());
        return r;
    }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    Bstr() noexcept = default;
    explicit Bstr(std::wstring_view text)
        : b_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
        if (!b_ && !text.empty()) ThrowWinError(static_cast<DWORD>(E_OUTOFMEMORY), L"SysAllocStringLen");
    }
    Bstr(const Bstr& o) : Bstr(o.view()) {}
    Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    Bstr& operator=(Bstr o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ~Bstr() { reset(); }

    static Bstr Attach(BSTR b) noexcept {
        Bstr r;
        r.b_ = b;
        return r;
    }
    BSTR get() const noexcept { return b_; }
    BSTR release() noexcept { return std::exchange(b_, nullptr); }
    void reset() noexcept { ::SysFreeString(std::exchange(b_, nullptr)); }
    BSTR* put() noexcept {
        reset();
        return &b_;
    }
    std::wstring_view view() const noexcept { return b_ ? std::wstring_view(b_, ::SysStringLen(b_)) : std::wstring_view(); }
    std::wstring str() const { return std::wstring(view()); }

private:
    BSTR b_ = nullptr;
};

class Variant {
public:
    Variant() noexcept { ::VariantInit(&v_); }
    Variant(const Variant& o) : Variant() { CheckHr(::VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)), L"VariantCopy"); }
    Variant(Variant&& o) noexcept : v_(o.v_) { ::VariantInit(&o.v_); }
    Variant& operator=(Variant o) noexcept {
        std::swap(v_, o.v_);
        return *this;
    }
    ~Variant() { ::VariantClear(&v_); }

    static Variant FromInt(LONG value) noexcept {
        Variant r;
        r.v_.vt = VT_I4;
        r.v_.lVal = value;
        return r;
    }
    static Variant FromBool(bool value) noexcept {
        Variant r;
        r.v_.vt = VT_BOOL;
        r.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return r;
    }
    static Variant FromString(std::wstring_view text) {
        Variant r;
        r.v_.bstrVal = Bstr(text).release();
        r.v_.vt = VT_BSTR;
        return r;
    }
    // Takes a new reference on the object.
    static Variant FromDispatch(IDispatch* object) noexcept {
        Variant r;
        r.v_.vt = VT_DISPATCH;
        r.v_.pdispVal = object;
        if (object) object->AddRef();
        return r;
    }

    static Variant Null() noexcept {
        Variant r;
        r.v_.vt = VT_NULL;
        return r;
    }
    // A copy of the value with every by-reference level resolved.
    static Variant Copy(const VARIANT& value);
    // A by-reference argument as VT_BYREF|VT_VARIANT pointing at target, the one form both script
    // engines accept (and the only one VBScript writes back through). target must outlive the call.
    static Variant ByRef(Variant& target) noexcept {
        Variant r;
        r.v_.vt = VT_BYREF | VT_VARIANT;
        r.v_.pvarVal = target.get();
        return r;
    }

    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }
    VARIANT* put() noexcept {
        ::VariantClear(&v_);
        return &v_;
    }
    VARTYPE type() const noexcept { return v_.vt; }
    VARIANT release() noexcept {
        VARIANT r = v_;
        ::VariantInit(&v_);
        return r;
    }

    // Both look through one by-reference level.
    bool IsEmpty() const noexcept { return Resolved().vt == VT_EMPTY; }
    bool IsNull() const noexcept { return Resolved().vt == VT_NULL; }

    // Conversions through VariantChangeType; raise WinError when the value does not convert.
    std::wstring ToString() const;
    LONG ToInt() const;
    bool ToBool() const;
    // The object a value holds (null for empty, null and a null object); raises WinError for anything else.
    ComPtr<IDispatch> ToDispatch() const;

private:
    const VARIANT& Resolved() const noexcept {
        return v_.vt == (VT_BYREF | VT_VARIANT) && v_.pvarVal ? *v_.pvarVal : v_;
    }

    VARIANT v_;
};

}  // namespace base
