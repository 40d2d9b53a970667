#include "clsScript.h"

#include "base/Automation.h"
#include "base/Handles.h"
#include "base/ScriptCode.h"
#include "base/Text.h"
#include "modCodePage.h"
#include "base/modError.h"

namespace orbinet {

namespace {
constexpr short kReplyText = 's';

// Every item of one of the control's collections, in order from 1 to Count.
template <typename Item, typename Collection, typename Visit>
void ForEachItem(Collection* collection, const Visit& visit) {
    LONG count = 0;
    base::CheckHr(collection->get_Count(&count), L"Collection.Count");
    for (LONG i = 1; i <= count; ++i) {
        base::ComPtr<Item> item;
        base::CheckHr(collection->get_Item(*base::Variant::FromInt(i).get(), item.put()), L"Collection.Item");
        visit(item);
    }
}

// The whole file; the handle is closed however the read ends.
std::string ReadFileBytes(const std::wstring& path) {
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) base::RaiseApiError(0, path);
    std::string bytes;
    char buffer[64 * 1024];
    DWORD got = 0;
    do {
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) base::RaiseApiError(0, path);
        bytes.append(buffer, got);
    } while (got > 0);
    return bytes;
}
// The scripts live on the one thread of the program.
std::uint64_t NextOutputStamp() noexcept {
    static std::uint64_t last = 0;
    return ++last;
}

}  // namespace

CallFailure CallFailureOf(const base::WinError& failure) {
    // An automation failure without a number of its own is reported by its HRESULT, so a number of
    // 0 with E_FAIL comes out as -2147467259.
    if (const auto* automation = dynamic_cast<const base::AutomationError*>(&failure))
        return {automation->number() ? automation->number() : static_cast<long>(automation->hresult()),
                automation->source(), automation->message()};
    return {static_cast<long>(failure.code()), failure.context(), failure.message()};
}

ScriptErrorInfo ReadScriptError(IScriptControl* host) {
    ScriptErrorInfo info;
    base::ComPtr<IScriptError> error;
    // Without a host or an Error object the result keeps Number 0, which CallHandler takes to mean
    // that the script itself raised nothing.
    if (!host || FAILED(host->get_Error(error.put())) || !error) return info;
    base::Bstr source, description, text;
    error->get_Number(&info.Number);
    error->get_Source(source.put());
    error->get_Description(description.put());
    error->get_Text(text.put());
    error->get_Line(&info.Line);
    error->get_Column(&info.Column);
    info.Source = source.str();
    info.Description = description.str();
    info.Text = text.str();
    return info;
}

std::wstring LanguageForPath(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    // A dot in a folder name does no harm: "a.vbs\run" gives ".vbs\run", which matches neither
    // extension, so the answer is JScript.
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : path.substr(dot);
    return base::EqualsNoCase(extension, L".vbs") || base::EqualsNoCase(extension, L".vbscript") ? L"VBScript"
                                                                                                 : L"JScript";
}

std::wstring DecodeScriptText(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return ByteArrayToString(std::string_view(bytes).substr(3), CP_UTF8);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        // The division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 characters, so bytes[3
        // + 2 * i] stays inside the string.
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        // The low byte comes first. The casts to unsigned char stop a byte of 0x80 or more from
        // being sign-extended: E9 00 must give 0x00E9, not 0xFFE9.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return text;
    }
    return ByteArrayToString(bytes, CP_ACP);
}

clsScript::clsScript(ScriptListener* listener, std::wstring objectName)
    : listener_(listener), objectName_(std::move(objectName)), outputStamp_(NextOutputStamp()) {}

clsScript::~clsScript() {
    // The control first, then the globals: a bridge a script kept answers with an error from then on.
    assistModule_ = {};
    updateModule_ = {};
    host_ = {};
    globalsObject_ = {};
    if (iclsGlobals_) iclsGlobals_->SetListener(nullptr);
    iclsGlobals_.reset();
}

void clsScript::Load(const std::wstring& path) {
    path_ = path;
    const size_t slash = path.rfind(L'\\');
    name_ = slash == std::wstring::npos ? path : path.substr(slash + 1);
    code_ = DecodeScriptText(ReadFileBytes(path));

    if (iclsGlobals_) iclsGlobals_->SetListener(nullptr);
    iclsGlobals_ = std::make_shared<clsScriptGlobals>(status_);
    iclsGlobals_->SetListener(this);
    globalsObject_ = PublishScriptGlobals(std::weak_ptr<clsScriptGlobals>(iclsGlobals_));
    host_ = CreateScriptControl();
    const std::wstring language = LanguageForPath(path);
    base::CheckHr(host_->put_Language(base::Bstr(language).get()), L"ScriptControl.Language");
    base::CheckHr(host_->AddObject(base::Bstr(L"vesp").get(), status_ ? status_->Object() : nullptr, VARIANT_FALSE),
                  L"ScriptControl.AddObject");
    base::CheckHr(host_->AddObject(base::Bstr(objectName_).get(), globalsObject_.get(), VARIANT_TRUE),
                  L"ScriptControl.AddObject");
    HRESULT added = S_OK;
    {
        const base::CallWatchdog::Scope guarded(watchdog_, base::ScriptHandlerCall(FileName(), L"global code"));
        added = host_->AddCode(base::Bstr(code_).get());
    }
    if (FAILED(added)) {
        if (listener_) listener_->ScriptError(*this, ReadScriptError(host_.get()));
    }

    base::ComPtr<IScriptModuleCollection> modules;
    base::CheckHr(host_->get_Modules(modules.put()), L"ScriptControl.Modules");
    ForEachItem<IScriptModule>(modules.get(), [&](const base::ComPtr<IScriptModule>& module) {
        // Not the module's Procedures: Wine's JScript faults there when a global holds another component's object.
        base::ComPtr<IDispatch> code;
        base::CheckHr(module->get_CodeObject(code.put()), L"Module.CodeObject");
        for (const std::wstring& name : base::CodeObjectProcedures(code.get(), language)) {
            if (name == L"onUpdate" && !updateModule_) updateModule_ = module;
            if (name == L"onAssist" && !assistModule_) assistModule_ = module;
        }
    });
}

base::Variant clsScript::DoUpdate() { return CallHandler(updateModule_.get(), L"onUpdate", false); }

base::Variant clsScript::DoAssist() { return CallHandler(assistModule_.get(), L"onAssist", true); }

base::Variant clsScript::CallHandler(IScriptModule* module, const wchar_t* handler, bool answerScriptError) {
    if (!module) return {};
    // A script error left from an earlier call must not be taken for this call's.
    base::ComPtr<IScriptError> previous;
    if (SUCCEEDED(host_->get_Error(previous.put())) && previous) previous->Clear();
    try {
        base::ComPtr<IDispatch> code;
        base::CheckHr(module->get_CodeObject(code.put()), L"Module.CodeObject");
        // Handlers take the component by reference.
        base::Variant component = base::Variant::FromDispatch(status_ ? status_->Object() : nullptr);
        const base::CallWatchdog::Scope guarded(watchdog_, base::ScriptHandlerCall(FileName(), handler));
        return base::Dispatch(code).Call(handler, {base::Variant::ByRef(component)});
    } catch (const base::WinError& failure) {
        const ScriptErrorInfo error = ReadScriptError(host_.get());
        if (error.Number == 0) {
            if (listener_) listener_->Error(*this, CallFailureOf(failure));
        } else {
            if (answerScriptError && status_) status_->WriteVespError(kReplyText, error.Description);
            if (listener_) listener_->ScriptError(*this, error);
        }
    }
    return {};
}

std::wstring clsScript::FileName() const {
    const size_t slash = path_.rfind(L'\\');
    return slash == std::wstring::npos ? path_ : path_.substr(slash + 1);
}

void clsScript::SetOutput(const std::wstring& output) {
    output_ = output;
    outputStamp_ = NextOutputStamp();
    if (listener_) listener_->OutputChanged(*this);
}

void clsScript::AppendOutput(const std::wstring& text) {
    output_ += text;
    if (listener_) listener_->OutputChanged(*this);
}

}  // namespace orbinet
