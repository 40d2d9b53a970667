#include "status/VespIntf.h"

#include <algorithm>
#include <cwchar>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/LateLibrary.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/Window.h"
#include "base/WinError.h"
#include "status/L_Filename.h"
#include "status/VespIntfShared.h"

namespace vesp {

using namespace detail;

unsigned long detail::g_instanceDestructions = 0;

namespace {

using GetModuleFileNameExWFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);

GetModuleFileNameExWFn ModuleFileNameFunction() {
    static base::UniqueHmodule psapi(base::LoadSystemLibrary(L"psapi.dll"));
    static const auto function =
        psapi ? reinterpret_cast<GetModuleFileNameExWFn>(
                    reinterpret_cast<void*>(GetProcAddress(psapi.get(), "GetModuleFileNameExW")))
              : nullptr;
    return function;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string detail::StatusPathOf(const std::wstring& exePath) {
    const std::wstring wide = StatusFilePath(exePath);
    std::string narrow = vesp::WideToAnsi(wide);
    if (vesp::AnsiToWide(narrow) == wide) return narrow;
    const size_t slash = exePath.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return narrow;
    try {
        std::string folder = vesp::ShortPath(exePath.substr(0, slash + 1));
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        return folder + kStatusFileName;
    } catch (const base::WinError&) {
        return narrow;
    }
}

bool CanReadModuleLists() noexcept { return ModuleFileNameFunction() != nullptr; }

std::wstring ProcessModulePath(HANDLE process) {
    std::wstring path(32768, L'\0');
    if (const auto moduleFileName = ModuleFileNameFunction()) {
        const DWORD length = moduleFileName(process, nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length > 0 && length < path.size()) {
            path.resize(length);
            return path;
        }
    }
    // The module list of a 64-bit process is out of a 32-bit process's reach (error 998 or 299);
    // the image path names the same file and works across bitness.
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) base::ThrowLastError(L"QueryFullProcessImageNameW");
    path.resize(length);
    return path;
}

void RewriteFile(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    // The length first, the record last: a host that sees the reply may write its next status at
    // once, and a cut made after our write would cut that status instead.
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(bytes.size());
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) base::ThrowLastError(L"SetFilePointerEx");
    if (!SetEndOfFile(file)) base::ThrowLastError(L"SetEndOfFile");
    position.QuadPart = 0;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) base::ThrowLastError(L"SetFilePointerEx");
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        base::ThrowLastError(L"WriteFile");
    if (written != bytes.size()) base::ThrowWinError(ERROR_WRITE_FAULT, L"WriteFile");
}

DWORD ReadProcessIdFile(const std::wstring& path) {
    base::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) base::ThrowLastError((L"CreateFileW " + path).c_str());
    char text[4] = {'0', '0', '0', '0'};
    DWORD total = 0;
    while (total < sizeof text) {
        DWORD got = 0;
        if (!ReadFile(file.get(), text + total, sizeof text - total, &got, nullptr))
            base::ThrowLastError((L"ReadFile " + path).c_str());
        if (got == 0) break;
        total += got;
    }
    DWORD id = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            throw base::WinError(ERROR_INVALID_DATA, L"Read " + path,
                                 L"The process-id file does not hold a hexadecimal number.");
        id = id * 16 + static_cast<DWORD>(digit);
    }
    return id;
}

namespace {

struct Registries {
    // Declared in this order so that the watchers go first at exit.
    TExecutables executables;
    TSentinels sentinels;
};

Registries& TheRegistries() {
    static Registries registries;
    return registries;
}

}  // namespace

// ---------------------------------------------------------------- TQuandStatus

std::shared_ptr<TQuandStatus> TQuandStatus::Create(const TSentinelData& data, TInstance* instance) {
    auto status = std::make_shared<TQuandStatus>();
    status->Data = data;
    status->Instance = instance;
    status->FileName = data.NewFilename;
    status->ScreenIndex = vesp::ScreenIndex(data.QuandScreenStatus);
    status->KindIndex = vesp::KindIndex(data.ItemKind);
    GetLocalTime(&status->DecodedAt);
    if (instance) instance->SetStatus(status);
    return status;
}

std::shared_ptr<TQuandStatus> TQuandStatus::Create(const TSentinelData& data) {
    return Create(data, Executables().FindInstanceByWindow(ToWindow(data.QuandHWND)));
}

// ---------------------------------------------------------------- the unit's registries

TExecutables& Executables() { return TheRegistries().executables; }
TSentinels& Sentinels() { return TheRegistries().sentinels; }

void ClearRegistries() {
    Sentinels().Clear();
    Executables().Clear();
}

void Pickup() { Sentinels().Pickup(); }

}  // namespace vesp
