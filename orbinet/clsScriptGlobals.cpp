#include "clsScriptGlobals.h"

#include "App.h"
#include "modWindow.h"

namespace orbinet {

namespace {
enum Member { kOutput, kWriteText, kWriteLine, kAlert, kFile, kOtherFile };

bool IsTrue(const base::Variant& v) { return v.ToBool(); }

base::ComPtr<IDispatch> NewFileSystemObject() { return CreateObject<IDispatch>(L"Scripting.FileSystemObject"); }

// Calls a one-text-argument member, freeing the argument however the call ends.
base::Variant CallWithPath(IDispatch* fso, const wchar_t* member, const std::wstring& path) {
    base::Variant argument = base::Variant::FromString(path);
    return CallByName(fso, member, {*argument.get()});
}
}  // namespace

base::ComPtr<clsScriptGlobals> clsScriptGlobals::Create(StatusComponent* status) {
    return base::ComPtr<clsScriptGlobals>::Attach(new clsScriptGlobals(status));
}

clsScriptGlobals::clsScriptGlobals(StatusComponent* status)
    : DispatchObject({L"Output", L"WriteText", L"WriteLine", L"Alert", L"File", L"OtherFile"}, kAppTitle),
      status_(status) {}

std::wstring clsScriptGlobals::Output() {
    std::wstring output;
    if (listener_) listener_->GetOutput(output);
    return output;
}

void clsScriptGlobals::SetOutputText(const std::wstring& text) {
    if (listener_) listener_->SetOutput(text);
}

void clsScriptGlobals::WriteText(const std::wstring& text) { SetOutputText(Output() + text); }

void clsScriptGlobals::WriteLine(const std::wstring& text) { WriteText(text + L"\r\n"); }

void clsScriptGlobals::Alert(const std::wstring& text) {
    std::wstring title = kAppTitle;
    if (listener_) listener_->GetName(title);
    HWND owner = ActivateWindowByCaption(kMainCaption);
    // Another copy's window of that caption (in another folder) is brought forward but owns nothing of ours.
    DWORD process = 0;
    if (owner && (::GetWindowThreadProcessId(owner, &process), process != ::GetCurrentProcessId())) owner = nullptr;
    ::MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

base::Variant clsScriptGlobals::File() {
    const auto fso = NewFileSystemObject();
    const std::wstring path = status_ ? status_->NewFilename() : std::wstring();
    return CallWithPath(fso.get(), IsTrue(CallWithPath(fso.get(), L"FolderExists", path)) ? L"GetFolder" : L"GetFile",
                        path);
}

base::Variant clsScriptGlobals::OtherFile() {
    const auto fso = NewFileSystemObject();
    const std::wstring path = status_ ? status_->OtherFilename() : std::wstring();
    if (IsTrue(CallWithPath(fso.get(), L"FolderExists", path))) return CallWithPath(fso.get(), L"GetFolder", path);
    if (IsTrue(CallWithPath(fso.get(), L"FileExists", path))) return CallWithPath(fso.get(), L"GetFile", path);
    return base::Variant::FromDispatch(nullptr);  // Nothing
}

base::Variant clsScriptGlobals::Call(const Request& request) {
    switch (request.member) {
    case kOutput:
        if (request.put) {
            SetOutputText(TextArgument(request, request.args.size() - 1));
            return {};
        }
        return base::Variant::FromString(Output());
    case kWriteText:
        WriteText(TextArgument(request, 0));
        return {};
    case kWriteLine:
        WriteLine(request.args.empty() ? std::wstring() : TextArgument(request, 0));
        return {};
    case kAlert:
        Alert(TextArgument(request, 0));
        return {};
    case kFile:
        return File();
    case kOtherFile:
        return OtherFile();
    }
    throw base::WinError(static_cast<DWORD>(DISP_E_MEMBERNOTFOUND), L"");
}

}  // namespace orbinet
