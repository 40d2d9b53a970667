#include "rubrant/Companion.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>

#include "base/LateLibrary.h"
#include "base/WinError.h"
#include "status/L_Filename.h"

namespace rubrant {
namespace {

// The shell launch expects a single-threaded apartment on the calling thread. Made at the first
// launch, not at start, with COM's library loaded then: linked, it and the RPC runtime it brings
// would be mapped at every start (on 32-bit Wine over 1 MB of relocated, private pages), and most
// sessions never launch the companion.
class TLateApartment {
public:
    TLateApartment()
        : uninitialize_(ole_.Get<decltype(&::CoUninitialize)>("CoUninitialize")) {
        const auto initialize = ole_.Get<decltype(&::CoInitializeEx)>("CoInitializeEx");
        base::CheckHr(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), L"CoInitializeEx");
    }
    TLateApartment(const TLateApartment&) = delete;
    TLateApartment& operator=(const TLateApartment&) = delete;
    ~TLateApartment() { uninitialize_(); }

private:
    base::LateLibrary ole_{L"ole32.dll"};
    decltype(&::CoUninitialize) uninitialize_;
};

// Left when the program ends, on the thread that made it.
void EnsureApartment() {
    static const TLateApartment apartment;
}

void Launch(const std::wstring& program, const std::wstring& parameter) {
    // No shell error dialog: the failure is reported once, as Rubrant's own balloon.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = ::GetDesktopWindow();
    info.lpFile = program.c_str();
    info.lpParameters = parameter.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) base::ThrowLastError(L"ShellExecuteExW");
}

// A short path normally has no blank; where the volume has no short names it is the long one,
// which must reach the companion as one parameter.
std::wstring AsParameter(std::wstring path) {
    return path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
}

}  // namespace

std::wstring CompanionPath(const std::wstring& hostExeLongPath) {
    std::wstring shortExe = vesp::AnsiToWide(vesp::ShortPath(hostExeLongPath), CP_ACP);
    const size_t slash = shortExe.rfind(L'\\');
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : shortExe.substr(0, slash + 1);
    return folder + kCompanionName;
}

void LaunchCompanion(const std::wstring& hostExeLongPath, const std::string& fileName) {
    const std::wstring program = CompanionPath(hostExeLongPath);
    const std::vector<std::wstring> candidates = vesp::FindFiles(fileName, 0, false);
    if (candidates.empty()) base::ThrowWinError(ERROR_FILE_NOT_FOUND, L"FindFiles");
    EnsureApartment();
    std::exception_ptr first;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        try {
            Launch(program, AsParameter(vesp::AnsiToWide(vesp::ShortPath(*it), CP_ACP)));
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace rubrant
