// Late-bound calls and the generic dispatch table, directly and from the real Script Control.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <dispex.h>

#include "base/Automation.h"
#include "base/DispatchTable.h"
#include "base/ScriptCode.h"
#include "base/Text.h"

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
    const auto idOf = [&](const wchar_t* text, DWORD flags) {
        DISPID id = 0;
        const Bstr spelled(text);
        const HRESULT hr = ex->GetDispID(spelled.get(), flags, &id);
        EXPECT_EQ(hr, id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK) << testing::PrintToString(flags);
        return id;
    };
    const Case cases[] = {
        {L"Name", fdexNameCaseSensitive, name},
        {L"name", fdexNameCaseInsensitive, name},
        {L"NAME", 0, name},
        {L"Missing", 0, DISPID_UNKNOWN},
        {L"Missing", fdexNameCaseSensitive, DISPID_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(idOf(c.name, c.flags), c.id) << testing::PrintToString(c.flags);
    // Asked in its exact case, another spelling gets an id of its own, the same each time: it acts as
    // the member until assigned to, then holds the value while the member keeps its own.
    const DISPID alias = idOf(L"name", fdexNameCaseSensitive);
    EXPECT_NE(alias, DISPID_UNKNOWN);
    EXPECT_NE(alias, name);
    EXPECT_EQ(idOf(L"name", fdexNameCaseSensitive | fdexNameEnsure), alias);
    EXPECT_NE(idOf(L"nAME", fdexNameCaseSensitive), alias);
    const auto get = [&](DISPID id) {
        Variant result;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        EXPECT_EQ(ex->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, nullptr), S_OK);
        return result;
    };
    EXPECT_EQ(get(alias).ToString(), L"first");
    Variant mine = Variant::FromInt(5);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{mine.get(), &putId, 1, 1};
    ASSERT_EQ(ex->InvokeEx(alias, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(get(alias).ToInt(), 5);
    EXPECT_EQ(get(name).ToString(), L"first");
    EXPECT_EQ(sample_.Name, L"first");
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

// What a caller may ask that no member offers: a method read as a value is not run, a reference put
// is refused as the member properties say, an interface other than IID_NULL is unknown.
TEST_F(AutomationTest, AMethodReadIsNotRunAndOtherRequestsAreRefused) {
    const ComPtr<IDispatchEx> ex = object_.ptr().As<IDispatchEx>();
    ASSERT_TRUE(ex);
    const DISPID combine = object_.IdOf(L"Combine"), name = object_.IdOf(L"Name");
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant method;
    ASSERT_EQ(ex->InvokeEx(combine, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, method.put(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(sample_.Calls, 0);
    ASSERT_EQ(method.type(), VT_DISPATCH);
    // The value read calls the method when called itself.
    Variant args[] = {Variant::FromInt(2), Variant::FromString(L"a")};  // in reverse, as callers pass them
    DISPPARAMS two{args[0].get(), nullptr, 2, 0};
    Variant result;
    UINT argError = 0;
    ASSERT_EQ(method.get()->pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &two,
                                             result.put(), nullptr, &argError),
              S_OK);
    EXPECT_EQ(result.ToString(), L"a|2");
    EXPECT_EQ(sample_.Calls, 1);

    Variant value = Variant::FromString(L"ref");
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{value.get(), &putId, 1, 1};
    EXPECT_EQ(ex->InvokeEx(name, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &put, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(sample_.Name, L"first");
    DWORD properties = 0;
    ASSERT_EQ(ex->GetMemberProperties(name, fdexPropCanPutRef | fdexPropCannotPutRef, &properties), S_OK);
    EXPECT_EQ(properties, static_cast<DWORD>(fdexPropCannotPutRef));

    const IID other = __uuidof(IDispatchEx);
    EXPECT_EQ(ex->Invoke(name, other, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.put(), nullptr, &argError),
              DISP_E_UNKNOWNINTERFACE);
    const Bstr spelled(L"Name");
    LPOLESTR names[] = {spelled.get()};
    DISPID id = 0;
    EXPECT_EQ(ex->GetIDsOfNames(other, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNINTERFACE);
}

// A bridge that reaches its object only while the owner keeps it: every call fails once it is gone.
TEST(DispatchBridge, AnObjectWhoseOwnerLetItGoAnswersWithAnError) {
    const ComInit com(COINIT_APARTMENTTHREADED);
    auto owner = std::make_shared<Sample>();
    const Dispatch object(MakeDispatch<Sample>(kSampleTable, std::weak_ptr<Sample>(owner), L"Sample"));
    EXPECT_EQ(object.Get(L"Name").ToString(), L"first");
    owner.reset();
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { object.Get(L"Name"); }, [&] { object.Put(L"Name", Variant::FromString(L"x")); },
             [&] { object.Call(L"Combine", {Variant::FromString(L"a"), Variant::FromInt(1)}); }}) {
        try {
            call();
            ADD_FAILURE() << "a call reached an object that is gone";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), static_cast<long>(E_UNEXPECTED)) << ToUtf8(e.message());
        }
    }
}

// The same table as the script engines see it: bare global names in any letter case in both languages
// (a JScript variable of another case stays the script's own), errors with their text.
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
            // Members in any case, and a method read as a value runs nothing.
            EXPECT_EQ(control.Call(L"Eval", {Variant::FromString(L"combine('y', 1) + ' ' + name + ' ' + typeof COMBINE")})
                          .ToString(),
                      L"y|1 set by script object");
            EXPECT_EQ(sample_.Calls, 2);
            // A script's own variable of another letter case is its own, not the member.
            control.Call(L"AddCode", {Variant::FromString(L"var name = 'mine'; var calls = 5;")});
            EXPECT_EQ(control.Call(L"Eval", {Variant::FromString(L"name + calls + Name + Calls")}).ToString(),
                      L"mine5set by script2");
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

TEST(ErrorTexts, CodesWithoutSystemTextGetTheEnginesOwnWords) {
    struct Case {
        DWORD code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0x800A000Du, L"Type mismatch"},
        {0x800A01A8u, L"Object required"},
        {0x800A01B6u, L"Object doesn't support this property or method"},
        {0x800A017Cu, L"Invalid property value"},
        {0x800A0005u, L"Invalid procedure call or argument"},
        {0x800A0009u, L"Subscript out of range"},
        {0x800A000Bu, L"Division by zero"},
        {0x800A0006u, L"Overflow"},
        {0x800A0046u, L"Permission denied"},
        {0x800A0035u, L"File not found"},
        {0x800A004Cu, L"Path not found"},
        {0x800A01F4u, L"Variable is undefined"},
        {0x800A138Fu, L"Object expected"},
        {static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"Type mismatch"},
        {static_cast<DWORD>(DISP_E_UNKNOWNNAME), L"Unknown name"},
        {static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), L"Member not found"},
        {static_cast<DWORD>(DISP_E_BADPARAMCOUNT), L"Invalid number of parameters"},
        {static_cast<DWORD>(DISP_E_PARAMNOTOPTIONAL), L"Parameter not optional"},
        {static_cast<DWORD>(DISP_E_OVERFLOW), L"Out of present range"},
        {static_cast<DWORD>(DISP_E_DIVBYZERO), L"Division by zero"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(KnownErrorText(c.code), nullptr) << std::hex << c.code;
        EXPECT_EQ(std::wstring(KnownErrorText(c.code)), c.text) << std::hex << c.code;
        // Where the system has text it comes first; ours stands in for the bare code only.
        const std::wstring shown = AutomationMessage(static_cast<HRESULT>(c.code));
        EXPECT_EQ(shown.find(L"Automation error 0x"), std::wstring::npos) << std::hex << c.code;
        EXPECT_EQ(SystemMessage(c.code).find(L"System error 0x"), std::wstring::npos) << std::hex << c.code;
    }
    EXPECT_EQ(KnownErrorText(0x800A7FFFu), nullptr);
    EXPECT_EQ(KnownErrorText(0x20000001u), nullptr);
    EXPECT_EQ(AutomationMessage(static_cast<HRESULT>(0x800A7FFFu)), L"Automation error 0x800A7FFF");
}

TEST(ErrorTexts, AnEnginesBareErrorNumberIsReadInItsOwnFacility) {
    EXPECT_EQ(ScriptErrorCode(13), static_cast<HRESULT>(0x800A000Du));
    EXPECT_EQ(ScriptErrorCode(static_cast<long>(0x800A01A8u)), static_cast<HRESULT>(0x800A01A8u));
    // An EXCEPINFO's wCode of 13 with no description is "Type mismatch", not Windows error 13.
    const AutomationError error(DISP_E_EXCEPTION, L"onUpdate", 13, L"Microsoft VBScript runtime error", {});
    EXPECT_EQ(error.message(), AutomationMessage(static_cast<HRESULT>(0x800A000Du)));
    EXPECT_NE(error.message(), SystemMessage(13));
    EXPECT_EQ(AutomationError(DISP_E_EXCEPTION, L"x", 0, {}, L"given").message(), L"given");
}

namespace {

// A code object that enumerates its names and keeps its member properties to itself, as a script
// engine may: every read of a value is counted, since for VBScript a read runs the procedure.
class EnumeratingCode final : public IDispatchEx {
public:
    int Reads = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != __uuidof(IDispatchEx)) return E_NOINTERFACE;
        *object = static_cast<IDispatchEx*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        ++Reads;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDispID(BSTR, DWORD, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE InvokeEx(DISPID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, IServiceProvider*) override {
        ++Reads;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID id, DWORD, DWORD* properties) override {
        *properties = id == 2 ? fdexPropCanCall : 0;  // only the second tells
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* name) override {
        *name = ::SysAllocString(id == 1 ? L"quiet" : L"told");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID id, DISPID* next) override {
        *next = id == DISPID_STARTENUM ? 1 : id + 1;
        return *next <= 2 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }
};

}  // namespace

// Listing a code object's procedures never reads a value but for JScript, where a read runs nothing;
// a language without type information is listed by what its member properties say.
TEST(ScriptCode, ListingReadsValuesOnlyForJScript) {
    struct Case {
        const wchar_t* language;
        int reads;
    };
    for (const Case& c : {Case{L"VBScript", 0}, Case{L"PerlScript", 0}, Case{L"JScript", 1}}) {
        EnumeratingCode code;
        const std::vector<std::wstring> names = CodeObjectProcedures(&code, c.language);
        EXPECT_EQ(code.Reads, c.reads) << ToUtf8(c.language);
        EXPECT_EQ(names, std::vector<std::wstring>{L"told"}) << ToUtf8(c.language);
    }
}
