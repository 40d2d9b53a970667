#include "U_Script.h"

#include <array>
#include <cstdio>

#include "L_ScriptingUtils.h"
#include "L_StringUtils.h"
#include "U_Globals.h"
#include "U_ScriptHost.h"
#include "U_ScriptManager.h"
#include "base/DispatchTable.h"
#include "base/Handles.h"
#include "base/Module.h"
#include "base/ScriptCode.h"
#include "base/Text.h"
#include "base/Paths.h"

namespace scripting {

using base::DispatchArgs;
using base::DispatchMember;
using base::MemberKind;
using base::Variant;

namespace {

Variant Object(const base::Dispatch& object) { return Variant::FromDispatch(object.get()); }
Variant Nothing() { return Variant(); }

const std::array<DispatchMember<TScriptEnvironment>, 8> kEnvironmentTable{{
    {L"FSO", MemberKind::Property, 0, [](TScriptEnvironment& e, DispatchArgs) { return Object(e.FSO()); }, nullptr},
    {L"File", MemberKind::Property, 0, [](TScriptEnvironment& e, DispatchArgs) { return Object(e.File()); }, nullptr},
    {L"OtherFile", MemberKind::Property, 0,
     [](TScriptEnvironment& e, DispatchArgs) { return Object(e.OtherFile()); }, nullptr},
    {L"Alert", MemberKind::Method, 1,
     [](TScriptEnvironment& e, DispatchArgs a) {
         e.Alert(a[0].ToString());
         return Nothing();
     },
     nullptr},
    {L"Confirm", MemberKind::Method, 1,
     [](TScriptEnvironment& e, DispatchArgs a) { return Variant::FromBool(e.Confirm(a[0].ToString())); }, nullptr},
    {L"CreateObject", MemberKind::Method, 1,
     [](TScriptEnvironment& e, DispatchArgs a) { return Object(e.CreateObject(a[0].ToString())); }, nullptr},
    {L"Write", MemberKind::Method, 1,
     [](TScriptEnvironment& e, DispatchArgs a) {
         e.Write(a[0].ToString());
         return Nothing();
     },
     nullptr},
    {L"WriteLine", MemberKind::Method, 1,
     [](TScriptEnvironment& e, DispatchArgs a) {
         e.WriteLine(a[0].ToString());
         return Nothing();
     },
     nullptr},
}};

const std::array<DispatchMember<TScriptPublic>, 6> kPublicTable{{
    {L"Filename", MemberKind::Property, 0,
     [](TScriptPublic& p, DispatchArgs) { return Variant::FromString(p.Filename()); }, nullptr},
    {L"Name", MemberKind::Property, 0, [](TScriptPublic& p, DispatchArgs) { return Variant::FromString(p.Name()); },
     [](TScriptPublic& p, const Variant& v) { p.SetName(v.ToString()); }},
    {L"Output", MemberKind::Property, 0, [](TScriptPublic& p, DispatchArgs) { return Variant::FromString(p.Output); },
     [](TScriptPublic& p, const Variant& v) { p.Output = v.ToString(); }},
    {L"Import", MemberKind::Method, 1,
     [](TScriptPublic& p, DispatchArgs a) {
         p.Import(a[0].ToString());
         return Nothing();
     },
     nullptr},
    {L"RegisterCommand", MemberKind::Method, 1,
     [](TScriptPublic& p, DispatchArgs a) { return Variant::FromBool(p.RegisterCommand(a[0].ToString())); }, nullptr},
    {L"RegisterKey", MemberKind::Method, 2,
     [](TScriptPublic& p, DispatchArgs a) { return Variant::FromBool(p.RegisterKey(a[0].ToInt(), a[1].ToBool())); },
     nullptr},
}};


std::string ReadWholeFile(const std::wstring& path) {
    base::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) base::ThrowLastError((L"CreateFileW " + path).c_str());
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (true) {
        if (!ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr)) base::ThrowLastError(L"ReadFile");
        if (read == 0) break;
        bytes.append(buffer, read);
    }
    return bytes;
}

std::wstring Utf16(const std::string& bytes, size_t from, bool bigEndian) {
    std::wstring text;
    text.reserve((bytes.size() - from) / 2);
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        text.push_back(static_cast<wchar_t>(lo | (hi << 8)));
    }
    return text;
}

}  // namespace

TScriptError ReadScriptError(const base::Dispatch& Control) {
    const base::Dispatch error = Control.GetObject(L"Error");
    TScriptError r;
    r.Number = error.Get(L"Number").ToInt();
    if (r.Number == 0) return r;
    r.Line = error.Get(L"Line").ToInt();
    r.Column = error.Get(L"Column").ToInt();
    r.Description = error.Get(L"Description").ToString();
    r.Source = error.Get(L"Source").ToString();
    return r;
}

void ClearScriptError(const base::Dispatch& Control) { Control.GetObject(L"Error").Call(L"Clear"); }

std::wstring FormatScriptError(const TScriptError& Error) {
    return L"(" + std::to_wstring(Error.Line) + L"," + std::to_wstring(Error.Column) + L") " + Error.Description +
           L" - " + Error.Source + L" (" + std::to_wstring(Error.Number) + L")";
}

std::wstring DecodeScriptText(const std::string& Bytes) {
    const auto starts = [&](std::string_view mark) { return Bytes.compare(0, mark.size(), mark) == 0; };
    if (starts("\xFF\xFE")) return Utf16(Bytes, 2, false);
    if (starts("\xFE\xFF")) return Utf16(Bytes, 2, true);
    if (starts("\xEF\xBB\xBF")) return base::FromUtf8(std::string_view(Bytes).substr(3));
    return base::ToWide(Bytes, CP_ACP);
}

std::wstring LoadFailureNotice(const std::wstring& Name, const TScriptError& Error) {
    std::wstring what = Error.Description.empty() ? Error.Source : Error.Description;
    if (what.empty()) what = L"error " + std::to_wstring(Error.Number);
    return L"Script " + Name + L" did not load: " + what + L" (line " + std::to_wstring(Error.Line) + L", column " +
           std::to_wstring(Error.Column) + L").";
}

// ---------------------------------------------------------------- TScriptPublic

std::wstring TScriptPublic::Filename() const { return FScript.FileName; }
std::wstring TScriptPublic::Name() const { return FScript.Name; }
void TScriptPublic::SetName(const std::wstring& Value) { FScript.SetName(Value); }

bool TScriptPublic::RegisterCommand(const std::wstring& Command) {
    if (FScript.Manager().FindCommand(Command)) return false;
    FScript.Commands.push_back(Command);
    return true;
}

bool TScriptPublic::RegisterKey(int32_t KeyCode, bool Alt) {
    if (FScript.HandlesKey(KeyCode, Alt)) return true;
    std::wstring text = Alt ? L"Alt-" : L"";
    text.push_back(static_cast<wchar_t>(KeyCode & 0xFFFF));
    FScript.Keys.push_back({text, static_cast<uint32_t>(KeyCode) | (Alt ? kAltKeyBit : 0u)});
    return true;
}

// ---------------------------------------------------------------- TScriptEnvironment

base::Dispatch TScriptEnvironment::FSO() const { return scripting::FSO; }
base::Dispatch TScriptEnvironment::File() const { return FileObject; }
base::Dispatch TScriptEnvironment::OtherFile() const { return OtherFileObject; }

HWND TScriptEnvironment::DialogOwner() const {
    HWND owner = nullptr;
    if (StatusObject) {
        owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(StatusObject.Get(L"QuandHWND").ToInt()));
    }
    return owner && IsWindow(owner) ? owner : GetDesktopWindow();
}

std::wstring TScriptEnvironment::DialogCaption() const {
    return FScript ? FScript->Name : base::FileNamePart(base::ModulePath());
}

void TScriptEnvironment::Alert(const std::wstring& Text) const {
    MessageBoxW(DialogOwner(), Text.c_str(), DialogCaption().c_str(), MB_OK | MB_ICONWARNING);
}

bool TScriptEnvironment::Confirm(const std::wstring& Text) const {
    return MessageBoxW(DialogOwner(), Text.c_str(), DialogCaption().c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

base::Dispatch TScriptEnvironment::CreateObject(const std::wstring& ProgID) const { return base::CreateObject(ProgID); }

void TScriptEnvironment::Write(const std::wstring& Text) const {
    if (FScript) FScript->Public->Output += Text;
    else if (ScriptHost) ScriptHost->Log(Text, 3, 2);
}

void TScriptEnvironment::WriteLine(const std::wstring& Text) const { Write(Text + L"\r\n"); }

base::ComPtr<IDispatch> PublishEnvironment(std::unique_ptr<TScriptEnvironment> Environment) {
    return base::MakeDispatch<TScriptEnvironment>(kEnvironmentTable, std::move(Environment), L"ScriptEnvironment");
}

base::ComPtr<IDispatch> PublishEnvironment(std::weak_ptr<TScriptEnvironment> Environment) {
    return base::MakeDispatch<TScriptEnvironment>(kEnvironmentTable, std::move(Environment), L"ScriptEnvironment");
}

base::ComPtr<IDispatch> PublishPublic(std::weak_ptr<TScriptPublic> Public) {
    return base::MakeDispatch<TScriptPublic>(kPublicTable, std::move(Public), L"Script");
}

// ---------------------------------------------------------------- TScript

TScript::TScript(TScriptManager& Manager, const std::wstring& FileName, bool LoadNow) : FManager(Manager) {
    if (Manager.OnLog) OnLog = Manager.OnLog;
    Enabled = LoadNow;
    this->FileName = FileName;
    Public = std::make_shared<TScriptPublic>(*this);
    if (LoadNow) Load(FileName);
    else Name = base::FileNamePart(FileName);
}

TScript::~TScript() {
    // The control holds the bridges to Public and Environment: let it go before they do. A bridge
    // another script kept answers with an error from then on.
    AssistHandler = {};
    KeyPressHandler = {};
    UpdateHandler = {};
    Engine = {};
    Environment.reset();
    Public.reset();
}

bool TScript::HandlesCommand(const std::wstring& Word) const {
    return AssistHandler && StringIndex(Word, Commands, false) >= 0;
}

bool TScript::HandlesKey(int32_t KeyCode, bool Alt) const {
    if (!KeyPressHandler) return false;
    if (Keys.empty()) return true;
    const uint32_t value = static_cast<uint32_t>(KeyCode) | (Alt ? kAltKeyBit : 0u);
    for (const TScriptKey& key : Keys)
        if (key.Value == value) return true;
    return false;
}

std::wstring TScript::Language() const { return Engine ? Engine.Get(L"Language").ToString() : std::wstring(); }

void TScript::Load(const std::wstring& FileName) {
    AssistHandler = {};
    KeyPressHandler = {};
    UpdateHandler = {};
    Engine = {};
    Commands.clear();
    Keys.clear();
    Procedures.clear();
    Loaded = true;
    GlobalCodeFailed = false;
    this->FileName = FileName;
    if (Name.empty()) Name = base::FileNamePart(FileName);
    Code = DecodeScriptText(ReadWholeFile(FileName));
    const std::wstring language = GetScriptLanguage(FileName);
    Engine = FManager.CreateEngine(language, true);

    Environment = std::make_shared<TScriptEnvironment>(this);
    const base::ComPtr<IDispatch> environment = PublishEnvironment(std::weak_ptr<TScriptEnvironment>(Environment));
    Engine.Call(L"AddObject", {Variant::FromString(L"ScriptEnvironment"), Variant::FromDispatch(environment.get()),
                               Variant::FromBool(true)});
    const base::ComPtr<IDispatch> published = PublishPublic(Public);
    Engine.Call(L"AddObject",
                {Variant::FromString(L"Script"), Variant::FromDispatch(published.get()), Variant::FromBool(false)});
    if (StatusObject)
        Engine.Call(L"AddObject",
                    {Variant::FromString(L"vesp"), Variant::FromDispatch(StatusObject.get()), Variant::FromBool(false)});

    ClearScriptError(Engine);
    try {
        const TScriptManager::TCall call(FManager, base::ScriptHandlerCall(base::FileNamePart(FileName), L"global code"));
        Engine.Call(L"AddCode", {Variant::FromString(Code)});
    } catch (const base::AutomationError& e) {
        GlobalCodeFailed = true;
        const TScriptError error = ReadScriptError(Engine);
        if (error.Number != 0)
            Log(base::ErrorClassName(e) + L" " + std::to_wstring(error.Number) + L" on line " +
                    std::to_wstring(error.Line) + L", col " + std::to_wstring(error.Column) + L":\r\n\"" +
                    error.Description + L"\" (" + error.Source + L")",
                0, 0);
        if (FManager.OnLoadFailed) FManager.OnLoadFailed(Name, LoadFailureNotice(Name, error));
    }

    static const std::vector<std::wstring> kHandlers{L"onAssist", L"onKeyPress", L"onUpdate"};
    base::Dispatch* const handlerFields[] = {&AssistHandler, &KeyPressHandler, &UpdateHandler};
    const base::Dispatch modules = Engine.GetObject(L"Modules");
    const LONG moduleCount = modules.Get(L"Count").ToInt();
    for (LONG m = 1; m <= moduleCount; ++m) {
        const base::Dispatch module = modules.GetObject(L"Item", {Variant::FromInt(m)});
        const std::wstring moduleName = module.Get(L"Name").ToString();
        // The module's Procedures would fault in Wine's JScript when a global holds another component's object.
        const base::Dispatch code = module.GetObject(L"CodeObject");
        for (const std::wstring& name : base::CodeObjectProcedures(code.get(), language)) {
            Procedures.push_back(base::EqualsNoCase(moduleName, L"Global") ? name : moduleName + L"." + name);
            const int handler = StringIndex(name, kHandlers, false);
            if (handler >= 0 && !*handlerFields[handler]) *handlerFields[handler] = code;
        }
    }
}

Variant TScript::CallHandler(const base::Dispatch& Handler, const wchar_t* Name, std::initializer_list<Variant> Args) {
    if (!Handler) return Variant();
    ClearScriptError(Engine);
    try {
        const TScriptManager::TCall call(FManager, base::ScriptHandlerCall(base::FileNamePart(FileName), Name));
        return Handler.Call(Name, Args);
    } catch (const base::AutomationError& e) {
        // A run-time error in a handler leaves the exception info empty; the control's Error knows more.
        TScriptError error = FManager.ReadCallError(Engine);
        if (error.Number == 0) throw;
        throw TScriptCallError(e, std::move(error));
    }
}

Variant TScript::CallAssist(const std::wstring& CommandLine) {
    return CallHandler(AssistHandler, L"onAssist", {Variant::FromString(CommandLine)});
}

void TScript::CallKeyPress(int32_t KeyCode, bool Alt) {
    Variant key = Variant::FromInt(KeyCode);
    CallHandler(KeyPressHandler, L"onKeyPress", {Variant::ByRef(key), Variant::FromBool(Alt)});
}

void TScript::CallUpdate(const base::Dispatch& Status) {
    Variant status = Variant::FromDispatch(Status.get());
    CallHandler(UpdateHandler, L"onUpdate", {Variant::ByRef(status)});
}

}  // namespace scripting
