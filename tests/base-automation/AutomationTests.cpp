// Late-bound calls and the generic dispatch table, directly and from the real Script Control.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include <dispex.h>

#include "base/Automation.h"
#include "base/DispatchTable.h"

using namespace base;

namespace {

class Sample {
public:
    std::wstring Name = L"first";
    int Calls = 0;
};

const std::array<DispatchMember<Sample>, 5> kSampleTable{{
    {L"Name", MemberKind::Property, 0, [](Sample& s, DispatchArgs) { return Variant::FromString(s.Name); },
     [](Sample& s, const Variant& v) { s.Name = v.ToString(); }},
    {L"Calls", MemberKind::Property, 0, [](Sample& s, DispatchArgs) { return Variant::FromInt(s.Calls); }, nullptr},
    {L"Combine", MemberKind::Method, 2,
     [](Sample& s, DispatchArgs a) {
         ++s.Calls;
         return Variant::FromString(a[0].ToString() + L"|" + a[1].ToString());
     },
     nullptr},
    {L"IsBig", MemberKind::Method, 1, [](Sample&, DispatchArgs a) { return Variant::FromBool(a[0].ToInt() > 10); },
     nullptr},
    {L"Fail", MemberKind::Method, 0,
     [](Sample&, DispatchArgs) -> Variant { throw std::runtime_error("the sample refuses"); }, nullptr},
}};

class AutomationTest : public ::testing::Test {
protected:
    AutomationTest() : com_(COINIT_APARTMENTTHREADED) {}
    ComInit com_;
    Sample sample_;
    Dispatch object_{MakeDispatch<Sample>(kSampleTable, sample_, L"Sample")};
};

Dispatch ScriptControl(const wchar_t* language) {
    Dispatch control = CreateObject(L"MSScriptControl.ScriptControl");
    control.Put(L"Language", Variant::FromString(language));
    return control;
}

}  // namespace

TEST_F(AutomationTest, TableServesGetPutAndCallsWithArgumentsInOrder) {
    EXPECT_EQ(object_.Get(L"name").ToString(), L"first");
    object_.Put(L"NAME", Variant::FromString(L"second"));
    EXPECT_EQ(sample_.Name, L"second");
    EXPECT_EQ(object_.Call(L"Combine", {Variant::FromString(L"a"), Variant::FromInt(2)}).ToString(), L"a|2");
    const Variant big = object_.Call(L"isbig", {Variant::FromInt(11)});
    EXPECT_EQ(big.type(), VT_BOOL);
    EXPECT_EQ(big.get()->boolVal, VARIANT_TRUE);
    EXPECT_EQ(object_.Get(L"Calls").ToInt(), 1);
}

TEST_F(AutomationTest, FailuresBecomeOneErrorTypeWithAMessage) {
    try {
        object_.Call(L"Fail");
        FAIL();
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.hresult(), DISP_E_EXCEPTION);
        EXPECT_EQ(e.message(), L"the sample refuses");
        EXPECT_EQ(e.source(), L"Sample");
        EXPECT_EQ(e.number(), E_FAIL);
        EXPECT_EQ(ErrorClassName(e), L"AutomationError");
    }
    struct Case {
        const wchar_t* name;
        HRESULT hr;
        std::initializer_list<Variant> args;
    };
    const Case cases[] = {
        {L"Missing", DISP_E_UNKNOWNNAME, {}},
        {L"Combine", DISP_E_BADPARAMCOUNT, {Variant::FromInt(1)}},
    };
    for (const Case& c : cases) {
        try {
            object_.Call(c.name, c.args);
            ADD_FAILURE() << "no failure for " << static_cast<int>(c.hr);
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.hresult(), c.hr);
            EXPECT_FALSE(e.message().empty());
            EXPECT_EQ(e.message().find(L"System error"), std::wstring::npos) << "our own text where Wine has none";
        }
    }
    EXPECT_THROW(object_.Put(L"Calls", Variant::FromInt(3)), AutomationError);  // read-only
}

TEST_F(AutomationTest, CreateObjectFailureNamesTheProgId) {
    try {
        CreateObject(L"No.Such.Thing");
        FAIL();
    } catch (const AutomationError& e) {
        const std::wstring suffix = L", ProgID: \"No.Such.Thing\"";
        ASSERT_GT(e.message().size(), suffix.size());
        EXPECT_EQ(e.message().substr(e.message().size() - suffix.size()), suffix);
    }
}

TEST_F(AutomationTest, VariantHelpers) {
    Variant target = Variant::FromInt(5);
    const Variant ref = Variant::ByRef(target);
    EXPECT_EQ(ref.type(), VT_BYREF | VT_VARIANT);
    EXPECT_EQ(ref.ToInt(), 5);
    EXPECT_EQ(Variant::Copy(*ref.get()).type(), VT_I4);
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_FALSE(Variant::Null().ToDispatch());
    EXPECT_EQ(Variant::FromDispatch(object_.get()).ToDispatch().get(), object_.get());
    EXPECT_THROW(Variant::FromInt(1).ToDispatch(), WinError);
    Variant two;
    two.get()->vt = VT_I2;
    two.get()->iVal = 2;
    EXPECT_EQ(two.ToInt(), 2);
}

// GetIDsOfNames ignores case; IDispatchEx matches as its caller asks.
TEST_F(AutomationTest, NamesMatchAsTheCallerAsks) {
    const ComPtr<IDispatchEx> ex = object_.ptr().As<IDispatchEx>();
    ASSERT_TRUE(ex);
    struct Case {
        const wchar_t* name;
        DWORD flags;
        DISPID id;  // DISPID_UNKNOWN: not found
    };
    const DISPID name = object_.IdOf(L"NAME");
    const Case cases[] = {
        {L"Name", fdexNameCaseSensitive, name},
        {L"name", fdexNameCaseSensitive, DISPID_UNKNOWN},
        {L"name", fdexNameCaseInsensitive, name},
        {L"NAME", 0, name},
        {L"name", fdexNameCaseSensitive | fdexNameEnsure, DISPID_UNKNOWN},
        {L"Missing", 0, DISPID_UNKNOWN},
    };
    for (const Case& c : cases) {
        DISPID id = 0;
        const Bstr text(c.name);
        const HRESULT hr = ex->GetDispID(text.get(), c.flags, &id);
        EXPECT_EQ(hr, c.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK) << testing::PrintToString(c.flags);
        EXPECT_EQ(id, c.id);
    }
    // Enumeration gives the table's names in order; member properties tell methods from properties.
    std::vector<std::wstring> names;
    DISPID id = DISPID_STARTENUM;
    while (ex->GetNextDispID(fdexEnumAll, id, &id) == S_OK) {
        Bstr member;
        ASSERT_EQ(ex->GetMemberName(id, member.put()), S_OK);
        names.push_back(member.str());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Name", L"Calls", L"Combine", L"IsBig", L"Fail"}));
    DWORD properties = 0;
    ASSERT_EQ(ex->GetMemberProperties(object_.IdOf(L"Combine"), grfdexPropCanAll, &properties), S_OK);
    EXPECT_EQ(properties, static_cast<DWORD>(fdexPropCanCall));
    ASSERT_EQ(ex->GetMemberProperties(name, grfdexPropCanAll, &properties), S_OK);
    EXPECT_EQ(properties, static_cast<DWORD>(fdexPropCanGet | fdexPropCanPut));
    Variant result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(ex->InvokeEx(name, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(result.ToString(), L"first");
}

// The same table as the script engines see it: bare global names, errors with their text; VBScript
// names in any letter case, JScript names exactly as published (it asks so).
TEST_F(AutomationTest, ScriptsOfBothLanguagesUseTheTable) {
    for (const wchar_t* language : {L"JScript", L"VBScript"}) {
        SCOPED_TRACE(testing::Message() << (language[0] == L'J' ? "JScript" : "VBScript"));
        sample_ = Sample{};
        Dispatch control = ScriptControl(language);
        control.Call(L"AddObject", {Variant::FromString(L"Sample"), Variant::FromDispatch(object_.get()),
                                    Variant::FromBool(true)});
        const bool js = language[0] == L'J';
        EXPECT_EQ(control.Call(L"Eval", {Variant::FromString(js ? L"Combine('x', 7)" : L"COMBINE(\"x\", 7)")}).ToString(),
                  L"x|7");
        control.Call(L"ExecuteStatement", {Variant::FromString(js ? L"Sample.Name = 'set by script'"
                                                                  : L"Sample.name = \"set by script\"")});
        EXPECT_EQ(sample_.Name, L"set by script");
        EXPECT_EQ(control.Call(L"Eval", {Variant::FromString(js ? L"Name" : L"name")}).ToString(), L"set by script");
        if (js) {
            // A script's own variable of another letter case is its own, not the member.
            control.Call(L"AddCode", {Variant::FromString(L"var name = 'mine'; var calls = 5;")});
            EXPECT_EQ(control.Call(L"Eval", {Variant::FromString(L"name + calls + Name")}).ToString(), L"mine5set by script");
            EXPECT_EQ(sample_.Name, L"set by script");
        }
        EXPECT_TRUE(control.Call(L"Eval", {Variant::FromString(L"IsBig(20)")}).ToBool());
        try {
            control.Call(L"ExecuteStatement", {Variant::FromString(L"Fail()")});
            ADD_FAILURE() << "the failing member did not fail the script";
        } catch (const AutomationError&) {
            const Dispatch error = control.GetObject(L"Error");
            EXPECT_EQ(error.Get(L"Description").ToString(), L"the sample refuses");
        }
    }
}
