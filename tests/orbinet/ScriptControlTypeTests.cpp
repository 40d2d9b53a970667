// The script control's interfaces as declared in ScriptControl.h against the type library of the control
// installed on this machine: the same interface ids and the same member in every vtable slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbinet/ScriptControl.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"

using testing_support::Narrow;

namespace {

// "get_"/"put_" and the member name for each slot after IDispatch's seven, in the library's order.
std::vector<std::wstring> SlotsOf(ITypeInfo* dispatchInfo, GUID* iid) {
    base::ComPtr<ITypeInfo> info;
    // For a dual interface, GetTypeInfo normally describes the dispatch half. Index -1 asks for
    // its vtable half, and when either call fails the description passed in is used as it stands.
    HREFTYPE ref = 0;
    // The interface half of a dual interface.
    if (FAILED(dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) ||
        FAILED(dispatchInfo->GetRefTypeInfo(ref, info.put())))
        info = base::ComPtr<ITypeInfo>(dispatchInfo);
    // The attributes belong to the type info and go back to it through ReleaseTypeAttr. A failure
    // here returns no slots and leaves iid as the caller set it.
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return {};
    *iid = attributes->guid;
    // One entry for each function described. A slot that is never filled stays an empty string, so
    // the test reports it as a difference.
    std::vector<std::wstring> slots(attributes->cFuncs);
    for (UINT i = 0; i < attributes->cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) continue;
        base::Bstr name;
        UINT count = 0;
        info->GetNames(function->memid, name.put(), 1, &count);
        // The offset is in bytes from the start of the vtable. With 4-byte pointers, 28 gives 28 /
        // 4 - 7 = 0 and 36 gives slot 2. An offset inside IDispatch's own seven slots wraps to a
        // huge number, which the bounds check below drops.
        const size_t slot = function->oVft / sizeof(void*) - 7;
        // The getter and the putter of a property share one name, so only the prefix tells their
        // two slots apart. Plain methods get none.
        const std::wstring prefix = function->invkind == INVOKE_PROPERTYGET ? L"get_"
                                    : function->invkind == INVOKE_PROPERTYPUT ? L"put_"
                                                                              : L"";
        if (slot < slots.size()) slots[slot] = prefix + name.str();
        info->ReleaseFuncDesc(function);
    }
    // Released only after the loop, whose bound is read from these attributes.
    info->ReleaseTypeAttr(attributes);
    return slots;
}

// Gives a null pointer when the object is null, has no IDispatch or offers no type information;
// the caller has to check.
base::ComPtr<ITypeInfo> InfoOf(IUnknown* object) {
    base::ComPtr<IDispatch> dispatch;
    base::ComPtr<ITypeInfo> info;
    if (object && SUCCEEDED(object->QueryInterface(IID_IDispatch, dispatch.put_void())))
        dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put());
    return info;
}

// Calls through the declared interfaces go by slot position, so a member declared out of order
// would compile and then reach another function.
TEST(OrbinetScriptControlType, DeclarationsMatchTheInstalledControl) {
    base::ComInit com;
    const auto control = orbinet::CreateScriptControl();
    // The language comes before the code, which is parsed by that language's engine. The function
    // f is there so that the procedure collection has an item to fetch.
    base::CheckHr(control->put_Language(base::Bstr(L"JScript").get()), L"Language");
    base::CheckHr(control->AddCode(base::Bstr(L"function f() {}").get()), L"AddCode");
    base::ComPtr<IScriptModuleCollection> modules;
    base::ComPtr<IScriptModule> module;
    base::ComPtr<IScriptProcedureCollection> procedures;
    base::ComPtr<IScriptProcedure> procedure;
    base::ComPtr<IScriptError> error;
    ASSERT_EQ(control->get_Modules(modules.put()), S_OK);
    // The collections count from 1, so this is the first module, and its first procedure is
    // fetched the same way below.
    ASSERT_EQ(modules->get_Item(*base::Variant::FromInt(1).get(), module.put()), S_OK);
    ASSERT_EQ(module->get_Procedures(procedures.put()), S_OK);
    ASSERT_EQ(procedures->get_Item(*base::Variant::FromInt(1).get(), procedure.put()), S_OK);
    ASSERT_EQ(control->get_Error(error.put()), S_OK);

    // The object pointers are borrowed from the smart pointers above, which outlive the loop. The
    // names stand in vtable order, so SitehWnd has its putter before its getter, unlike the other
    // pairs.
    struct Case {
        IUnknown* object;
        GUID declared;
        std::vector<std::wstring> slots;
    } cases[] = {
        {control.get(), __uuidof(IScriptControl),
         {L"get_Language", L"put_Language", L"get_State", L"put_State", L"put_SitehWnd", L"get_SitehWnd",
          L"get_Timeout", L"put_Timeout", L"get_AllowUI", L"put_AllowUI", L"get_UseSafeSubset", L"put_UseSafeSubset",
          L"get_Modules", L"get_Error", L"get_CodeObject", L"get_Procedures", L"_AboutBox", L"AddObject", L"Reset",
          L"AddCode", L"Eval", L"ExecuteStatement", L"Run"}},
        {modules.get(), __uuidof(IScriptModuleCollection), {L"get__NewEnum", L"get_Item", L"get_Count", L"Add"}},
        {module.get(), __uuidof(IScriptModule),
         {L"get_Name", L"get_CodeObject", L"get_Procedures", L"AddCode", L"Eval", L"ExecuteStatement", L"Run"}},
        {procedures.get(), __uuidof(IScriptProcedureCollection), {L"get__NewEnum", L"get_Item", L"get_Count"}},
        {procedure.get(), __uuidof(IScriptProcedure), {L"get_Name", L"get_NumArgs", L"get_HasReturnValue"}},
        {error.get(), __uuidof(IScriptError),
         {L"get_Number", L"get_Source", L"get_Description", L"get_HelpFile", L"get_HelpContext", L"get_Text",
          L"get_Line", L"get_Column", L"Clear"}},
    };
    for (const Case& c : cases) {
        const auto info = InfoOf(c.object);
        ASSERT_TRUE(info);
        // Zeroed so that a failed read of the attributes shows up as a wrong id.
        GUID iid{};
        const auto slots = SlotsOf(info.get(), &iid);
        EXPECT_TRUE(IsEqualGUID(iid, c.declared)) << Narrow(c.slots[0]);
        // Comparing whole vectors also catches a member too many or too few.
        EXPECT_EQ(slots, c.slots);
    }
}

}  // namespace
