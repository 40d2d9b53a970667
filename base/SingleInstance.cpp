#include "SingleInstance.h"

#include <cstdint>
#include <cwchar>

#include "WinError.h"

namespace base {

namespace {

struct SharedBlock {
    std::uint64_t window;  // the same width in 32- and 64-bit processes
};

// Maps the section for one access and unmaps it at the end of the scope.
class MappedBlock {
public:
    MappedBlock(HANDLE section, DWORD access)
        : view_(section ? ::MapViewOfFile(section, access, 0, 0, sizeof(SharedBlock)) : nullptr) {}
    ~MappedBlock() {
        if (view_) ::UnmapViewOfFile(view_);
    }
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;
    SharedBlock* get() const noexcept { return static_cast<SharedBlock*>(view_); }

private:
    void* view_;
};

}  // namespace

std::wstring ProgramKey(const std::wstring& programPath) {
    std::wstring lower = programPath;
    if (!lower.empty()) ::CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    std::uint64_t hash = 14695981039346656037ULL;
    for (wchar_t c : lower) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ULL;
    }
    wchar_t key[32];
    std::swprintf(key, 32, L"%016llx", static_cast<unsigned long long>(hash));
    return key;
}

std::wstring SingleInstance::MutexName(const std::wstring& programName, const std::wstring& programPath) {
    return L"Local\\" + programName + L"-" + ProgramKey(programPath);
}

SingleInstance::SingleInstance(const std::wstring& programName, const std::wstring& programPath, DWORD waitMs)
    : name_(MutexName(programName, programPath)) {
    // Owned, not merely made: ownership passes on when the holder ends, which is what a wait waits for.
    mutex_.reset(::CreateMutexW(nullptr, TRUE, name_.c_str()));
    if (!mutex_) ThrowLastError(L"CreateMutexW");
    owner_ = ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (!owner_ && waitMs != 0) {
        const DWORD waited = ::WaitForSingleObject(mutex_.get(), waitMs);
        if (waited == WAIT_FAILED) ThrowLastError(L"WaitForSingleObject");
        // Abandoned: the holder ended without letting go, the usual end of a process.
        owner_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    OpenShared();
}

SingleInstance::~SingleInstance() {
    if (owner_) {
        PublishWindow(nullptr);
        ::ReleaseMutex(mutex_.get());
    }
}

void SingleInstance::OpenShared() {
    // Zero-filled when made; without it a second instance only cannot reach the first.
    shared_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SharedBlock),
                                       (name_ + L"-window").c_str()));
}

void SingleInstance::PublishWindow(HWND window) {
    if (!owner_) return;
    MappedBlock block(shared_.get(), FILE_MAP_WRITE);
    if (!block.get()) ThrowLastError(L"MapViewOfFile");
    block.get()->window = reinterpret_cast<std::uintptr_t>(window);
}

HWND SingleInstance::FirstWindow() const {
    MappedBlock block(shared_.get(), FILE_MAP_READ);
    if (!block.get()) return nullptr;
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(block.get()->window));
    return window && ::IsWindow(window) ? window : nullptr;
}

bool SignalFirstInstance(const SingleInstance& instance, UINT message) {
    const HWND window = instance.FirstWindow();
    if (!window) return false;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // Only a process that has the foreground may hand it on: this one, just started, has it.
    ::AllowSetForegroundWindow(process);
    return ::PostMessageW(window, message, 0, 0) != FALSE;
}

UINT ShowInstanceMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Quand.ShowInstance");
    return message;
}

}  // namespace base
