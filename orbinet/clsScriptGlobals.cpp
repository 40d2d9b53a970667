#include "clsScriptGlobals.h"

#include <array>
#include <memory>

#include "App.h"
#include "base/Automation.h"
#include "base/DispatchTable.h"
#include "modWindow.h"

namespace orbinet {

namespace {
base::Variant PathCall(const base::Dispatch& fso, const wchar_t* member, const std::wstring& path) {
    return fso.Call(member, {base::Variant::FromString(path)});
}

using Member = base::DispatchMember<clsScriptGlobals>;
using base::DispatchArgs;
using base::MemberKind;

// The lambdas convert between Variants and the class's own types. Only Output has a setter, so the
// other entries pass nullptr there. The three methods declare one argument, which is what lets
// them read a[0].
const std::array<Member, 6> kMembers{{
    {L"Output", MemberKind::Property, 0,
     [](clsScriptGlobals& g, DispatchArgs) { return base::Variant::FromString(g.Output()); },
     [](clsScriptGlobals& g, const base::Variant& v) { g.SetOutput(v.ToString()); }},
    {L"WriteText", MemberKind::Method, 1,
     [](clsScriptGlobals& g, DispatchArgs a) {
         g.WriteText(a[0].ToString());
         return base::Variant();
     },
     nullptr},
    {L"WriteLine", MemberKind::Method, 1,
     [](clsScriptGlobals& g, DispatchArgs a) {
         g.WriteLine(a[0].ToString());
         return base::Variant();
     },
     nullptr},
    {L"Alert", MemberKind::Method, 1,
     [](clsScriptGlobals& g, DispatchArgs a) {
         g.Alert(a[0].ToString());
         return base::Variant();
     },
     nullptr},
    {L"File", MemberKind::Property, 0, [](clsScriptGlobals& g, DispatchArgs) { return g.File(); }, nullptr},
    {L"OtherFile", MemberKind::Property, 0, [](clsScriptGlobals& g, DispatchArgs) { return g.OtherFile(); },
     nullptr},
}};
}  // namespace

base::ComPtr<IDispatch> PublishScriptGlobals(StatusComponent* status) {
    return base::MakeDispatch<clsScriptGlobals>(kMembers, std::make_unique<clsScriptGlobals>(status), kAppTitle);
}

base::ComPtr<IDispatch> PublishScriptGlobals(std::weak_ptr<clsScriptGlobals> globals) {
    return base::MakeDispatch<clsScriptGlobals>(kMembers, std::move(globals), kAppTitle);
}

std::wstring clsScriptGlobals::Output() {
    std::wstring output;
    if (listener_) listener_->GetOutput(output);
    return output;
}

void clsScriptGlobals::SetOutput(const std::wstring& text) {
    // Without a listener the text is dropped, and Output() goes on returning an empty string.
    if (listener_) listener_->SetOutput(text);
}

void clsScriptGlobals::WriteText(const std::wstring& text) {
    if (listener_) listener_->AppendOutput(text);
}

void clsScriptGlobals::WriteLine(const std::wstring& text) { WriteText(text + L"\r\n"); }

void clsScriptGlobals::Alert(const std::wstring& text) {
    std::wstring title = kAppTitle;
    // The script's name replaces the program title; without a listener the title stays.
    if (listener_) listener_->GetName(title);
    HWND owner = ActivateWindowByCaption(kMainCaption);
    // Another copy's window of that caption (in another folder) is brought forward but owns nothing of ours.
    DWORD process = 0;
    // The comma fills process before the comparison reads it.
    if (owner && (::GetWindowThreadProcessId(owner, &process), process != ::GetCurrentProcessId())) owner = nullptr;
    ::MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

base::Variant clsScriptGlobals::File() {
    const base::Dispatch fso = base::CreateObject(L"Scripting.FileSystemObject");
    const std::wstring path = status_ ? status_->NewFilename() : std::wstring();
    // A path that is not a folder goes to GetFile untested, so a missing file is an error here,
    // while OtherFile answers Nothing.
    return PathCall(fso, PathCall(fso, L"FolderExists", path).ToBool() ? L"GetFolder" : L"GetFile", path);
}

base::Variant clsScriptGlobals::OtherFile() {
    const base::Dispatch fso = base::CreateObject(L"Scripting.FileSystemObject");
    const std::wstring path = status_ ? status_->OtherFilename() : std::wstring();
    if (PathCall(fso, L"FolderExists", path).ToBool()) return PathCall(fso, L"GetFolder", path);
    // Both kinds are tested before they are fetched, so a path that is neither falls through to
    // Nothing.
    if (PathCall(fso, L"FileExists", path).ToBool()) return PathCall(fso, L"GetFile", path);
    return base::Variant::FromDispatch(nullptr);  // Nothing
}

}  // namespace orbinet
