// The typed interfaces of the Microsoft Script Control ("MSScriptControl.ScriptControl"), declared from the
// control's own type library (LIBID {0E59F1D2-1FBE-11D0-8FF2-00A0D10038BC}, version 1.0): every interface is
// dual, and the vtable slots below follow the library's order exactly, members we never call included.
#pragma once
#include <windows.h>
#include <oaidl.h>

#include "base/Automation.h"
#include "base/Com.h"

// The numbers cross the COM boundary as they are in get_State and put_State, so they must stay 0
// and 1. The enum is unscoped, which makes both names global wherever this header is included.
enum ScriptControlStates { Initialized = 0, Connected = 1 };

// The interfaces mention each other only through pointers, so these declarations let the
// definitions stand in any order.
struct IScriptProcedure;
struct IScriptProcedureCollection;
struct IScriptModule;
struct IScriptModuleCollection;
struct IScriptError;

// A call goes by slot number, not by name. IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so
// get_Name is slot 7 and get_HasReturnValue slot 9. A member added, dropped or moved would still
// compile, but the calls after it would reach the wrong function.
MIDL_INTERFACE("70841C73-067D-11D0-95D8-00A02463AB28")
IScriptProcedure : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NumArgs(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasReturnValue(VARIANT_BOOL* hasReturnValue) = 0;
};

// The index is passed by value, so the caller still has to clear it. The procedure comes back with
// a reference the caller must release.
MIDL_INTERFACE("70841C71-067D-11D0-95D8-00A02463AB28")
IScriptProcedureCollection : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IScriptProcedure** procedure) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
};

// The last four members have the same signatures as in IScriptControl but other slots: Run is slot
// 13 here and 29 there, where 13 is get_Timeout. A pointer to one interface must therefore never
// be cast to the other.
MIDL_INTERFACE("70841C70-067D-11D0-95D8-00A02463AB28")
IScriptModule : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CodeObject(IDispatch** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Procedures(IScriptProcedureCollection** procedures) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddCode(BSTR code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Eval(BSTR expression, VARIANT* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExecuteStatement(BSTR statement) = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(BSTR procedureName, SAFEARRAY** parameters, VARIANT* result) = 0;
};

// The first three slots have the same layout as in IScriptProcedureCollection, but the items are
// modules; Add follows in slot 10.
MIDL_INTERFACE("70841C6F-067D-11D0-95D8-00A02463AB28")
IScriptModuleCollection : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IScriptModule** module) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR name, VARIANT* object, IScriptModule** module) = 0;
};

// Each detail needs a call of its own, so read what is wanted before Clear. The number is a signed
// LONG: an error such as 0x80004005 reads as -2147467259 until it is cast to DWORD.
MIDL_INTERFACE("70841C78-067D-11D0-95D8-00A02463AB28")
IScriptError : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Number(LONG* number) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(BSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HelpFile(BSTR* helpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HelpContext(LONG* helpContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Line(LONG* line) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Column(LONG* column) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// Keep put_SitehWnd in slot 11 and get_SitehWnd in slot 12. If they were swapped, a put would
// reach the getter, which would take the window handle for the address to write to. A VARIANT_BOOL
// is true as VARIANT_TRUE, which is -1, so pass that and not 1.
MIDL_INTERFACE("0E59F1D3-1FBE-11D0-8FF2-00A0D10038BC")
IScriptControl : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Language(BSTR* language) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(BSTR language) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(ScriptControlStates* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_State(ScriptControlStates state) = 0;
    // The library lists the put before the get here.
    virtual HRESULT STDMETHODCALLTYPE put_SitehWnd(LONG window) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SitehWnd(LONG* window) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Timeout(LONG* milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Timeout(LONG milliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowUI(VARIANT_BOOL* allowUI) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowUI(VARIANT_BOOL allowUI) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UseSafeSubset(VARIANT_BOOL* useSafeSubset) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UseSafeSubset(VARIANT_BOOL useSafeSubset) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Modules(IScriptModuleCollection** modules) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Error(IScriptError** error) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CodeObject(IDispatch** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Procedures(IScriptProcedureCollection** procedures) = 0;
    virtual HRESULT STDMETHODCALLTYPE _AboutBox() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddObject(BSTR name, IDispatch* object, VARIANT_BOOL addMembers) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddCode(BSTR code) = 0;
    virtual HRESULT STDMETHODCALLTYPE Eval(BSTR expression, VARIANT* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExecuteStatement(BSTR statement) = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(BSTR procedureName, SAFEARRAY** parameters, VARIANT* result) = 0;
};

// These tie each IID to its type for __uuidof where the compiler does not take it from
// MIDL_INTERFACE. Both spellings must agree: the text 70841C73-067D-11D0-95D8-00A02463AB28 becomes
// one 32-bit number, two 16-bit numbers and eight single bytes. They stand outside the namespace
// and before CreateScriptControl, because a type must have its IID before a template first asks
// for it.
__CRT_UUID_DECL(IScriptProcedure, 0x70841C73, 0x067D, 0x11D0, 0x95, 0xD8, 0x00, 0xA0, 0x24, 0x63, 0xAB, 0x28)
__CRT_UUID_DECL(IScriptProcedureCollection, 0x70841C71, 0x067D, 0x11D0, 0x95, 0xD8, 0x00, 0xA0, 0x24, 0x63, 0xAB, 0x28)
__CRT_UUID_DECL(IScriptModule, 0x70841C70, 0x067D, 0x11D0, 0x95, 0xD8, 0x00, 0xA0, 0x24, 0x63, 0xAB, 0x28)
__CRT_UUID_DECL(IScriptModuleCollection, 0x70841C6F, 0x067D, 0x11D0, 0x95, 0xD8, 0x00, 0xA0, 0x24, 0x63, 0xAB, 0x28)
__CRT_UUID_DECL(IScriptError, 0x70841C78, 0x067D, 0x11D0, 0x95, 0xD8, 0x00, 0xA0, 0x24, 0x63, 0xAB, 0x28)
__CRT_UUID_DECL(IScriptControl, 0x0E59F1D3, 0x1FBE, 0x11D0, 0x8F, 0xF2, 0x00, 0xA0, 0xD1, 0x00, 0x38, 0xBC)

namespace orbinet {

// A new control through its typed interface; raises base::AutomationError when it cannot be made.
inline base::ComPtr<IScriptControl> CreateScriptControl() {
    // The base:: qualifier matters, since orbinet has a CreateObject template of its own that
    // returns a typed pointer.
    auto control = base::CreateObject(L"MSScriptControl.ScriptControl").ptr().As<IScriptControl>();
    // Covers an object that was created but does not offer the typed interface. Callers therefore
    // get either an exception or a pointer that is not null, and need no test of their own.
    if (!control) throw base::AutomationError(E_NOINTERFACE, L"IScriptControl", 0, {}, {});
    return control;
}

}  // namespace orbinet
