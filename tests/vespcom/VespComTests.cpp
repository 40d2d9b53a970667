// The status component as its users see it: created through this exe's manifest (nothing
// registered), driven through its typed interface, by name, and from scripts in the Script
// Control, against host simulators in a private temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "base/Text.h"
#include "status/VespRecord.h"
#include "vespcom/VespCom.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// A late-bound call by name; arguments in their natural order.
base::Variant Call(IDispatch* object, const std::wstring& name, WORD flags, std::vector<base::Variant> args = {}) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    base::CheckHr(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), name.c_str());
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->get());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    base::Variant result;
    EXCEPINFO exception{};
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.put(), &exception, nullptr);
    base::Bstr description = base::Bstr::Attach(exception.bstrDescription);
    base::Bstr source = base::Bstr::Attach(exception.bstrSource);
    base::Bstr help = base::Bstr::Attach(exception.bstrHelpFile);
    if (FAILED(hr)) throw base::WinError(static_cast<DWORD>(hr), name, description.str());
    return result;
}

base::Variant Get(IDispatch* object, const std::wstring& name) {
    return Call(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
}

std::string RecordBytes(const vesp::TSentinelData& data) {
    const std::vector<std::uint8_t> bytes = vesp::EncodeRecord(data);
    return std::string(bytes.begin(), bytes.end());
}

vesp::DecodeOutcome DecodeFile(const std::filesystem::path& path) {
    const std::string bytes = ReadFileBytes(path);
    return vesp::DecodeRecord(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), nullptr);
}

std::uint32_t HwndValue(HWND window) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)); }

// A status of the window; with an assist command, one that waits for its answer.
vesp::TSentinelData Record(HWND window, std::uint16_t sequence, const std::string& file, const std::string& assist = "") {
    vesp::TSentinelData data{};
    data.SequenceNumber = sequence;
    data.QuandHWND = HwndValue(window);
    data.ReplyCode = assist.empty() ? ' ' : '-';
    data.QuandScreenStatus = 'n';
    data.QuandCommand = assist.empty() ? '@' : 'Y';
    data.QuandCommandChar = assist.empty() ? ' ' : 't';
    data.ItemKind = 'F';
    data.NewFilename = file;
    data.AssistCommand = assist;
    return data;
}

// A host replacing its file while a reader holds it open: the old file is renamed away and the
// new one into its name. (Renaming straight over a file that is open fails on Windows without
// POSIX rename semantics and always under Wine, whatever the reader shares.)
bool ReplaceByRenames(const std::filesystem::path& replacement, const std::filesystem::path& replaced) {
    const std::filesystem::path backup = replaced.wstring() + L".old";
    return MoveFileExW(replaced.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING) &&
           MoveFileExW(replacement.c_str(), replaced.c_str(), 0);
}

class VespComTest : public ::testing::Test {
protected:
    VespComTest() : com_(COINIT_APARTMENTTHREADED) {}

    void SetUp() override {
        base::CheckHr(CoCreateInstance(CLSID_Yarv, nullptr, CLSCTX_INPROC_SERVER, IID_IYarv, vesp_.put_void()),
                      L"CoCreateInstance");
    }

    std::unique_ptr<HostSim> StartHost(const wchar_t* name, const HostSimOptions& options = {}) {
        return std::make_unique<HostSim>(temp_.path() / name, options);
    }
    // One out-value of a member that must succeed; 99 where a number came back unset.
    template <typename T>
    T Out(HRESULT (STDMETHODCALLTYPE IYarv::*member)(T*)) {
        T value = 99;
        EXPECT_EQ(S_OK, (vesp_.get()->*member)(&value));
        return value;
    }
    std::wstring Out(HRESULT (STDMETHODCALLTYPE IYarv::*member)(BSTR*)) {
        base::Bstr text;
        EXPECT_EQ(S_OK, (vesp_.get()->*member)(text.put()));
        return text.str();
    }
    long LogVesp() { return Out(&IYarv::LogVesp); }
    long VespOpen() { return Out(&IYarv::get_VespOpen); }
    long ReadVesp() { return Out(&IYarv::ReadVesp); }
    short Sequence() { return Out(&IYarv::get_SequenceNumber); }
    long Window() { return Out(&IYarv::get_QuandHWND); }
    std::wstring NewFilename() { return Out(&IYarv::get_NewFilename); }
    std::wstring AssistCommand() { return Out(&IYarv::get_AssistCommand); }
    // The host's assist command in the file and in the snapshot.
    void AskHost(HostSim& host, const std::string& command, unsigned timeoutMs = 10000) {
        host.Send("assist " + command + " timeout=" + std::to_string(timeoutMs));
        ASSERT_TRUE(host.WaitForLineStartingWith("wrote "));
        ASSERT_EQ(1, ReadVesp());
        ASSERT_EQ(Widen(command), AssistCommand());
    }

    base::ComInit com_;
    TempFolder temp_;  // TEMP of this process: the component sees only the hosts of this test
    base::ComPtr<IYarv> vesp_;
};

// ---------------------------------------------------------------- creation

TEST_F(VespComTest, CreatedByClassIdAndByProgIdWithNothingRegistered) {
    CLSID fromProgId{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"VespCom.Yarv", &fromProgId));
    // The class id of an activation context entry may be generated: it is not compared.
    base::ComPtr<IDispatch> byProgId;
    ASSERT_EQ(S_OK, CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, byProgId.put_void()));
    EXPECT_TRUE(byProgId.As<IYarv>());
    // Names match in any letter case, through the type information.
    EXPECT_EQ(-2, Get(byProgId.get(), L"lOGvESP").ToInt());
    EXPECT_EQ(0, Get(byProgId.get(), L"vespopen").ToInt());
    EXPECT_EQ(L"", Get(byProgId.get(), L"OTHERFILENAME").ToString());

    base::ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, vesp_->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_EQ(IID_IYarv, attributes->guid);
    info->ReleaseTypeAttr(attributes);
}

// The vtable the first-generation host binds to: members in this order, with these types.
struct TypedMember {
    const wchar_t* name;
    INVOKEKIND kind;
    std::vector<VARTYPE> parameters;  // the [in] parameters, then the [out, retval] one's target type
};

TEST_F(VespComTest, TheTypedInterfaceKeepsItsMemberOrderAndTypes) {
    const INVOKEKIND get = INVOKE_PROPERTYGET, call = INVOKE_FUNC;
    const TypedMember expected[] = {
        {L"SequenceNumber", get, {VT_I2}},   {L"QuandScreenStatus", get, {VT_I2}}, {L"QuandCommandChar", get, {VT_I2}},
        {L"QuandCommand", get, {VT_I2}},     {L"QuandPage", get, {VT_I2}},         {L"QuandStatsScreen", get, {VT_I2}},
        {L"NewFilename", get, {VT_BSTR}},    {L"OtherFilename", get, {VT_BSTR}},   {L"AssistCommand", get, {VT_BSTR}},
        {L"QuandHWND", get, {VT_I4}},        {L"ItemKind", get, {VT_I2}},          {L"LogVesp", call, {VT_I4}},
        {L"ReadVesp", call, {VT_I4}},        {L"CloseVesp", call, {}},             {L"VespOpen", get, {VT_I4}},
        {L"WriteVesp", call, {VT_I2}},       {L"WriteVespError", call, {VT_I2, VT_BSTR}},
    };
    base::ComPtr<ITypeInfo> dispatch, vtable;
    ASSERT_EQ(S_OK, vesp_->GetTypeInfo(0, LOCALE_USER_DEFAULT, dispatch.put()));
    HREFTYPE reference = 0;
    ASSERT_EQ(S_OK, dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
    ASSERT_EQ(S_OK, dispatch->GetRefTypeInfo(reference, vtable.put()));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, vtable->GetTypeAttr(&attributes));
    const UINT count = attributes->cFuncs;
    vtable->ReleaseTypeAttr(attributes);
    ASSERT_EQ(std::size(expected), count);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* function = nullptr;
        ASSERT_EQ(S_OK, vtable->GetFuncDesc(i, &function));
        base::Bstr name;
        UINT names = 0;
        vtable->GetNames(function->memid, name.put(), 1, &names);
        EXPECT_EQ(expected[i].name, name.str());
        EXPECT_EQ(expected[i].kind, function->invkind) << Narrow(name.str());
        // After the seven slots of IUnknown and IDispatch.
        EXPECT_EQ(static_cast<SHORT>((7 + i) * sizeof(void*)), function->oVft) << Narrow(name.str());
        std::vector<VARTYPE> parameters;
        for (SHORT p = 0; p < function->cParams; ++p) {
            const TYPEDESC& type = function->lprgelemdescParam[p].tdesc;
            parameters.push_back(type.vt == VT_PTR ? type.lptdesc->vt : type.vt);
        }
        EXPECT_EQ(expected[i].parameters, parameters) << Narrow(name.str());
        vtable->ReleaseFuncDesc(function);
    }
}

// ---------------------------------------------------------------- finding the host

struct NoHostCase {
    const char* name;
    const char* pidFileText;  // nullptr: no process-id file at all
    bool ownProcess;          // the pid file names this test process, which has no status file
    long code;
};

void PrintTo(const NoHostCase& c, std::ostream* os) { *os << c.name; }

class VespComNoHostTest : public VespComTest, public ::testing::WithParamInterface<NoHostCase> {};

TEST_P(VespComNoHostTest, LogVespSaysHowFarItGot) {
    const NoHostCase& c = GetParam();
    std::string text = c.pidFileText ? c.pidFileText : "";
    if (c.ownProcess) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04lX", GetCurrentProcessId());
        text = hex;
    }
    if (c.pidFileText || c.ownProcess) WriteFileBytes(temp_.MakeFolder(L"QNDT7K2") / L"QDL.PID", text);
    temp_.MakeFolder(L"QNDTEMPTY");  // a folder without a process-id file is no host
    WriteFileBytes(temp_ / L"QNDTFIL", "0001");  // nor is a plain file
    EXPECT_EQ(c.code, LogVesp());
    EXPECT_EQ(0, VespOpen());
    EXPECT_EQ(0, ReadVesp());
    EXPECT_EQ(0, Sequence());
    // Nothing to answer: the error reaches the caller with a text.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), vesp_->WriteVesp('t'));
}

INSTANTIATE_TEST_SUITE_P(Codes, VespComNoHostTest,
                         ::testing::Values(NoHostCase{"NoProcessIdFile", nullptr, false, -2},
                                           NoHostCase{"NotHexadecimal", "zz", false, -2},
                                           // No process has the id 0xFFF0 under a fresh server; ids are small.
                                           NoHostCase{"ProcessEnded", "FFF0", false, -3},
                                           NoHostCase{"NoStatusFileBesideIt", nullptr, true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VespComTest, OpensTheHostWrittenLastAndTheNextOnceItEnds) {
    auto first = StartHost(L"first");
    auto second = StartHost(L"second");
    ASSERT_EQ(0, LogVesp());
    EXPECT_EQ(1, VespOpen());
    ASSERT_EQ(1, ReadVesp());
    EXPECT_EQ(static_cast<long>(HwndValue(second->hwnd())), Window());

    ASSERT_TRUE(second->Quit());
    EXPECT_TRUE(WaitUntil([&] { return VespOpen() == 0; }));
    // The getters keep the last status until a read succeeds again.
    EXPECT_EQ(static_cast<long>(HwndValue(second->hwnd())), Window());
    ASSERT_EQ(0, LogVesp());
    ASSERT_EQ(1, ReadVesp());
    EXPECT_EQ(static_cast<long>(HwndValue(first->hwnd())), Window());

    ASSERT_TRUE(first->Quit());
    EXPECT_TRUE(WaitUntil([&] { return VespOpen() == 0; }));
    EXPECT_EQ(-2, LogVesp());
}

// ---------------------------------------------------------------- reading

TEST_F(VespComTest, GettersShowOneSnapshotInTheAnsiCodePage) {
    auto host = StartHost(L"host");
    ASSERT_EQ(0, LogVesp());
    const unsigned seq = host->Status("screen=v kind=F file=\"C:\\Dokumente\\Bücher\\ärger.txt\"");
    // Reading comes first: a later status is not seen until the next read.
    ASSERT_EQ(1, ReadVesp());
    host->Key("y");

    EXPECT_EQ(static_cast<short>(seq), Sequence());
    EXPECT_EQ(L"C:\\Dokumente\\Bücher\\ärger.txt", NewFilename());
    EXPECT_EQ(static_cast<long>(HwndValue(host->hwnd())), Window());
    EXPECT_EQ('v', Out(&IYarv::get_QuandScreenStatus));
    EXPECT_EQ('@', Out(&IYarv::get_QuandCommand));
    EXPECT_EQ('F', Out(&IYarv::get_ItemKind));
    EXPECT_EQ(0, Out(&IYarv::get_QuandPage));
    EXPECT_EQ(0, Out(&IYarv::get_QuandStatsScreen));
    EXPECT_EQ(L"", Out(&IYarv::get_OtherFilename));

    ASSERT_EQ(1, ReadVesp());
    EXPECT_EQ('^', Out(&IYarv::get_QuandCommand));
    EXPECT_EQ('y', Out(&IYarv::get_QuandCommandChar));
    EXPECT_EQ(static_cast<short>(seq + 1), Sequence());
    // A character above 127 is its byte value, not a negative number.
    host->Key("é");
    ASSERT_EQ(1, ReadVesp());
    EXPECT_EQ(0xE9, Out(&IYarv::get_QuandCommandChar));
}

TEST_F(VespComTest, ARecordThatIsNotValidKeepsThePreviousSnapshot) {
    auto host = StartHost(L"host");
    ASSERT_EQ(0, LogVesp());
    const unsigned seq = host->Status("file=C:\\whole.txt");
    ASSERT_EQ(1, ReadVesp());

    const std::string whole = RecordBytes(Record(host->hwnd(), 500, "C:\\torn.txt"));
    std::string wrongSum = whole;
    wrongSum[wrongSum.size() - 4] ^= 0x01;
    const std::string invalid[] = {
        whole.substr(0, 14),                // too short
        whole.substr(0, 22),                // cut inside the first text
        whole.substr(0, whole.size() - 4),  // cut before the checksum
        wrongSum,
        std::string(40000, 'x'),            // larger than any record
    };
    for (const std::string& bytes : invalid) {
        std::string hex;
        for (unsigned char b : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", b);
            hex += pair;
        }
        host->Send("raw " + hex);
        ASSERT_TRUE(host->WaitForLineStartingWith("wrote raw"));
        EXPECT_EQ(0, ReadVesp()) << bytes.size() << " bytes";
        EXPECT_EQ(static_cast<short>(seq), Sequence());
        EXPECT_EQ(L"C:\\whole.txt", NewFilename());
    }
    host->Status("seq=600 file=C:\\next.txt");
    EXPECT_EQ(1, ReadVesp());
    EXPECT_EQ(600, Sequence());
    EXPECT_EQ(L"C:\\next.txt", NewFilename());
}

TEST_F(VespComTest, ReadsTheNewFileAfterTheHostReplacedIt) {
    auto host = StartHost(L"host");
    ASSERT_EQ(0, LogVesp());
    host->Status("file=C:\\old.txt");
    ASSERT_EQ(1, ReadVesp());

    const vesp::TSentinelData next = Record(host->hwnd(), 77, "C:\\new.txt", "s eval JScript 1");
    const std::filesystem::path written = host->folder() / L"vesp.new";
    WriteFileBytes(written, RecordBytes(next));
    // The component's handle shares deletion, or the first rename would fail.
    ASSERT_TRUE(ReplaceByRenames(written, host->statusPath())) << GetLastError();

    // Noticed within a few reads; the old file's status stays whole until then.
    EXPECT_TRUE(WaitUntil([&] {
        EXPECT_EQ(1, ReadVesp());
        return Sequence() == 77;
    }));
    EXPECT_EQ(L"C:\\new.txt", NewFilename());
    // The reply goes into the file the host now has.
    ASSERT_EQ(S_OK, vesp_->WriteVesp('k'));
    const vesp::DecodeOutcome reply = DecodeFile(host->statusPath());
    ASSERT_TRUE(reply.IsValid());
    EXPECT_EQ('k', reply.Data.ReplyCode);
    EXPECT_EQ("I", reply.Data.AssistCommand);
    EXPECT_EQ("C:\\new.txt", reply.Data.NewFilename);
}

TEST_F(VespComTest, ServesAMultithreadedApartmentDirectlyAndTwoThreadsAtOnce) {
    auto host = StartHost(L"host");
    const unsigned seq = host->Status("file=C:\\threads.txt");
    ASSERT_EQ(0, LogVesp());
    ASSERT_EQ(1, ReadVesp());
    long threadCode = 99, threadReads = 0;
    short threadSequence = 0;
    std::thread worker([&] {
        base::ComInit mta(COINIT_MULTITHREADED);
        // "Both": created in this apartment, no proxy to an apartment-threaded host thread.
        base::ComPtr<IYarv> own;
        if (FAILED(CoCreateInstance(CLSID_Yarv, nullptr, CLSCTX_INPROC_SERVER, IID_IYarv, own.put_void()))) return;
        LONG code = 99, valid = 0;
        own->LogVesp(&code);
        own->ReadVesp(&valid);
        own->get_SequenceNumber(&threadSequence);
        threadCode = code;
        // The test thread's object, called from here without marshalling while that thread uses it too.
        for (int i = 0; i < 2000; ++i) {
            vesp_->ReadVesp(&valid);
            threadReads += valid;
        }
    });
    long reads = 0;
    for (int i = 0; i < 2000; ++i) reads += ReadVesp();
    worker.join();
    EXPECT_EQ(0, threadCode);
    EXPECT_EQ(static_cast<short>(seq), threadSequence);
    EXPECT_EQ(2000, reads);
    EXPECT_EQ(2000, threadReads);
    EXPECT_EQ(L"C:\\threads.txt", NewFilename());
}

// ---------------------------------------------------------------- replies

TEST_F(VespComTest, RepliesReachTheHost) {
    auto host = StartHost(L"host");
    ASSERT_EQ(0, LogVesp());
    host->Status("file=C:\\a.txt");

    AskHost(*host, "s eval JScript 6*7");
    ASSERT_EQ(S_OK, vesp_->WriteVesp('t'));
    auto reply = host->WaitForLineStartingWith("reply ");
    ASSERT_TRUE(reply);
    EXPECT_EQ("reply code=t text=I", *reply);

    AskHost(*host, "s eval JScript 'x'");
    base::Bstr text(L"größer (1,5)");
    ASSERT_EQ(S_OK, vesp_->WriteVespError('s', text.get()));
    reply = host->WaitForLineStartingWith("reply ");
    ASSERT_TRUE(reply);
    EXPECT_EQ("reply code=s text=größer (1,5)", *reply);
    const vesp::DecodeOutcome file = DecodeFile(host->statusPath());
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ("C:\\a.txt", file.Data.NewFilename);
    EXPECT_EQ("gr\xF6\xDF" "er (1,5)", file.Data.AssistCommand);  // ANSI code page 1252

    // A second answer to the same status replaces the first.
    ASSERT_EQ(S_OK, vesp_->WriteVesp('T'));
    const vesp::DecodeOutcome second = DecodeFile(host->statusPath());
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ('T', second.Data.ReplyCode);
    EXPECT_EQ("I", second.Data.AssistCommand);

    // Codes that are no character are refused with a text, and nothing is written.
    EXPECT_EQ(E_INVALIDARG, vesp_->WriteVesp(0));
    EXPECT_EQ(E_INVALIDARG, vesp_->WriteVesp(256));
    base::ComPtr<IErrorInfo> error;
    ASSERT_EQ(S_OK, GetErrorInfo(0, error.put()));
    base::Bstr description;
    error->GetDescription(description.put());
    EXPECT_NE(std::wstring::npos, description.str().find(L"character code"));
    EXPECT_EQ('T', DecodeFile(host->statusPath()).Data.ReplyCode);
}

// What the host changes when it publishes a newer status while an answer is being made.
enum class Newer { SequenceNumber, Window };

void PrintTo(Newer newer, std::ostream* os) { *os << (newer == Newer::SequenceNumber ? "SequenceNumber" : "Window"); }

class VespComNewerStatusTest : public VespComTest, public ::testing::WithParamInterface<Newer> {};

TEST_P(VespComNewerStatusTest, AReplyIsNotWrittenOverANewerStatus) {
    auto host = StartHost(L"host");
    ASSERT_EQ(0, LogVesp());
    AskHost(*host, "s eval JScript 1", 3000);
    // The test plays the host here: the simulator queues its commands while it waits for the answer.
    vesp::TSentinelData newer = DecodeFile(host->statusPath()).Data;
    if (GetParam() == Newer::SequenceNumber)
        ++newer.SequenceNumber;
    else
        newer.QuandHWND ^= 0x10;
    newer.ReplyCode = ' ';
    newer.QuandCommand = '@';
    newer.NewFilename = "C:\\moved.txt";
    newer.AssistCommand.clear();
    const std::string before = RecordBytes(newer);
    WriteFileBytes(host->statusPath(), before);

    EXPECT_EQ(S_OK, vesp_->WriteVesp('t'));
    base::Bstr text(L"late");
    EXPECT_EQ(S_OK, vesp_->WriteVespError('e', text.get()));
    EXPECT_EQ(before, ReadFileBytes(host->statusPath()));
    const auto reply = host->WaitForLineStartingWith("reply ");
    ASSERT_TRUE(reply);
    EXPECT_EQ("reply timeout", *reply);
}

INSTANTIATE_TEST_SUITE_P(Mend, VespComNewerStatusTest, ::testing::Values(Newer::SequenceNumber, Newer::Window),
                         [](const auto& info) {
                             return std::string(info.param == Newer::SequenceNumber ? "SequenceNumber" : "Window");
                         });

// ---------------------------------------------------------------- scripts

class ScriptControl {
public:
    explicit ScriptControl(const wchar_t* language) {
        CLSID clsid{};
        base::CheckHr(CLSIDFromProgID(L"MSScriptControl.ScriptControl", &clsid), L"CLSIDFromProgID");
        base::CheckHr(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control_.put_void()),
                      L"CoCreateInstance");
        std::vector<base::Variant> args;
        args.push_back(base::Variant::FromString(language));
        Call(control_.get(), L"Language", DISPATCH_PROPERTYPUT, std::move(args));
    }
    void AddCode(const std::wstring& code) {
        std::vector<base::Variant> args;
        args.push_back(base::Variant::FromString(code));
        Call(control_.get(), L"AddCode", DISPATCH_METHOD, std::move(args));
    }
    std::wstring Eval(const std::wstring& expression) {
        std::vector<base::Variant> args;
        args.push_back(base::Variant::FromString(expression));
        return Call(control_.get(), L"Eval", DISPATCH_METHOD, std::move(args)).ToString();
    }

private:
    base::ComPtr<IDispatch> control_;
};

struct ScriptCase {
    const char* name;
    const wchar_t* language;
    const wchar_t* code;  // defines Probe() and Answer() with mixed-case member names
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class VespComScriptTest : public VespComTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(VespComScriptTest, ScriptsCreateAndDriveTheComponent) {
    auto host = StartHost(L"host");
    host->Status("screen=v file=C:\\Skripte\\läuft.js");
    ScriptControl control(GetParam().language);
    control.AddCode(GetParam().code);
    EXPECT_EQ(L"0|1|C:\\Skripte\\läuft.js|118|", control.Eval(L"Probe()"));

    host->Send("assist s eval 1+1 timeout=10000");
    ASSERT_TRUE(host->WaitForLineStartingWith("wrote "));
    // The refused call's text reaches the script; the second call answers.
    EXPECT_NE(std::wstring::npos, control.Eval(L"Answer()").find(L"character code"));
    const auto reply = host->WaitForLineStartingWith("reply ");
    ASSERT_TRUE(reply);
    EXPECT_EQ("reply code=s text=from the script", *reply);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, VespComScriptTest,
    ::testing::Values(
        ScriptCase{"JScript", L"JScript",
                   L"var vesp = new ActiveXObject('VespCom.Yarv');\n"
                   L"function Probe() {\n"
                   L"  var code = vesp.logvesp();\n"
                   L"  vesp.READVESP();\n"
                   L"  return code + '|' + vesp.VespOpen + '|' + vesp.newFILENAME + '|' + vesp.quandscreenstatus +\n"
                   L"         '|' + vesp.OtherFilename;\n"
                   L"}\n"
                   L"function Answer() {\n"
                   L"  vesp.ReadVesp();\n"
                   L"  var text = '';\n"
                   L"  try { vesp.writevesp(0); } catch (e) { text = e.description; }\n"
                   L"  vesp.WRITEVESPERROR(115, 'from the script');\n"
                   L"  return text;\n"
                   L"}\n"},
        ScriptCase{"VBScript", L"VBScript",
                   L"Dim vesp\n"
                   L"Set vesp = CreateObject(\"VespCom.Yarv\")\n"
                   L"Function Probe()\n"
                   L"  Dim code\n"
                   L"  code = vesp.LOGVESP\n"
                   L"  vesp.readvesp\n"
                   L"  Probe = code & \"|\" & vesp.vespopen & \"|\" & vesp.NewFileName & \"|\" & vesp.QuandScreenStatus & _\n"
                   L"          \"|\" & vesp.otherfilename\n"
                   L"End Function\n"
                   L"Function Answer()\n"
                   L"  vesp.ReadVesp\n"
                   L"  On Error Resume Next\n"
                   L"  vesp.WriteVesp 0\n"
                   L"  Answer = Err.Description\n"
                   L"  On Error GoTo 0\n"
                   L"  vesp.writeVespError 115, \"from the script\"\n"
                   L"End Function\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
