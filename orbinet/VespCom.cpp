// The status component bound through its typed interface IYarv (the header generated from its IDL).
#include <windows.h>

#include "base/Automation.h"
#include "base/ComponentFile.h"
#include "StatusComponent.h"
#include "base/Com.h"
#include "vespcom/VespCom.h"

namespace orbinet {

namespace {
// Adapts the COM interface to StatusComponent. The getters hand a member pointer and its name to
// Short, Long or Text, which make the call and let Check turn a failed HRESULT into an
// AutomationError carrying that name.
class TypedStatusComponent final : public StatusComponent {
public:
    // Takes over the caller's reference. The pointer must not be null, as the members use it
    // untested; CreateStatusComponent makes sure of that.
    explicit TypedStatusComponent(base::ComPtr<IYarv> yarv) : yarv_(std::move(yarv)) {}

    short SequenceNumber() override { return Short(&IYarv::get_SequenceNumber, L"SequenceNumber"); }
    short QuandScreenStatus() override { return Short(&IYarv::get_QuandScreenStatus, L"QuandScreenStatus"); }
    short QuandCommandChar() override { return Short(&IYarv::get_QuandCommandChar, L"QuandCommandChar"); }
    short QuandCommand() override { return Short(&IYarv::get_QuandCommand, L"QuandCommand"); }
    short QuandPage() override { return Short(&IYarv::get_QuandPage, L"QuandPage"); }
    short QuandStatsScreen() override { return Short(&IYarv::get_QuandStatsScreen, L"QuandStatsScreen"); }
    std::wstring NewFilename() override { return Text(&IYarv::get_NewFilename, L"NewFilename"); }
    std::wstring OtherFilename() override { return Text(&IYarv::get_OtherFilename, L"OtherFilename"); }
    std::wstring AssistCommand() override { return Text(&IYarv::get_AssistCommand, L"AssistCommand"); }
    long QuandHWND() override { return Long(&IYarv::get_QuandHWND, L"QuandHWND"); }
    // LogVesp is a method rather than a property, but its single LONG result lets it share the
    // helper.
    long LogVesp() override { return Long(&IYarv::LogVesp, L"LogVesp"); }
    void ReadVesp() override {
        LONG valid = 0;  // the snapshot stays as it was when the file held no valid record
        Check(yarv_->ReadVesp(&valid), L"ReadVesp");
    }
    void CloseVesp() override { Check(yarv_->CloseVesp(), L"CloseVesp"); }
    long VespOpen() override { return Long(&IYarv::get_VespOpen, L"VespOpen"); }
    void WriteVesp(short code) override { Check(yarv_->WriteVesp(code), L"WriteVesp"); }
    void WriteVespError(short code, const std::wstring& text) override {
        // The temporary BSTR lives until the call has returned, and is then freed here.
        Check(yarv_->WriteVespError(code, base::Bstr(text).get()), L"WriteVespError");
    }
    // A borrowed pointer without an added reference: whoever keeps it beyond this object's life
    // must add one.
    IDispatch* Object() override { return yarv_.get(); }

private:
    // Only failure codes raise; S_FALSE and other success codes pass as normal results.
    static void Check(HRESULT hr, const wchar_t* member) {
        if (FAILED(hr)) throw base::AutomationError(hr, member, 0, L"VespCom.Yarv", {});
    }
    // The calling convention is part of the pointer's type and has to match the interface's
    // methods.
    short Short(HRESULT (STDMETHODCALLTYPE IYarv::*get)(short*), const wchar_t* member) {
        short value = 0;
        Check((yarv_.get()->*get)(&value), member);
        return value;
    }
    long Long(HRESULT (STDMETHODCALLTYPE IYarv::*get)(LONG*), const wchar_t* member) {
        LONG value = 0;
        Check((yarv_.get()->*get)(&value), member);
        return value;
    }
    std::wstring Text(HRESULT (STDMETHODCALLTYPE IYarv::*get)(BSTR*), const wchar_t* member) {
        // The wrapper owns the returned string, so it is freed even when Check throws.
        base::Bstr value;
        Check((yarv_.get()->*get)(value.put()), member);
        return value.str();
    }

    base::ComPtr<IYarv> yarv_;
};
}  // namespace

// A null result from As means the object exists but lacks IYarv, which is reported as
// E_NOINTERFACE before an adapter is built around it.
std::unique_ptr<StatusComponent> CreateStatusComponent() {
    auto yarv = base::CreateObjectBeside(L"VespCom.Yarv", L"vespcom.dll").ptr().As<IYarv>();
    if (!yarv) throw base::AutomationError(E_NOINTERFACE, L"IYarv", 0, L"VespCom.Yarv", {});
    return std::make_unique<TypedStatusComponent>(std::move(yarv));
}

}  // namespace orbinet
