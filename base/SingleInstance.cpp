#include "SingleInstance.h"

#include <cstdint>
#include <cwchar>

#include "WinError.h"

namespace base {

namespace {

struct SharedBlock {
    std::uint64_t window;   // the same width in 32- and 64-bit processes
    std::uint32_t process;  // the publisher: a window handle of an ended process may be another's by now
};

// Maps the section for one access and unmaps it at the end of the scope.
class MappedBlock {
public:
    MappedBlock(HANDLE section, DWORD access) noexcept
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

std::wstring PathHash(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length != 0 && length < full.size() ? length : 0);
    if (full.empty()) full = path;
    ::CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (wchar_t c : full) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ULL;
    }
    wchar_t key[32];
    std::swprintf(key, 32, L"%016llx", static_cast<unsigned long long>(hash));
    return key;
}

UINT CommandMessage() noexcept {
    static const UINT message = ::RegisterWindowMessageW(L"Quand.InstanceCommand");
    return message;
}

}  // namespace

std::wstring ProgramKey(const std::wstring& path) {
    // Attributes only: no sharing conflict with the running program's own image, and folders open too.
    const UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info)) return PathHash(path);
    wchar_t key[32];
    std::swprintf(key, 32, L"%08lx%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
    return key;
}

std::wstring SingleInstance::MutexName(const std::wstring& programName, const std::wstring& path) {
    return L"Local\\" + programName + L"-" + ProgramKey(path);
}

SingleInstance::SingleInstance(const std::wstring& programName, const std::wstring& path, DWORD waitMs)
    : name_(MutexName(programName, path)) {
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
    // Zero-filled when made. Without it a second start only cannot reach the first: the lock holds.
    shared_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SharedBlock),
                                       (name_ + L"-window").c_str()));
}

SingleInstance::~SingleInstance() {
    if (owner_) {
        PublishWindow(nullptr);
        ::ReleaseMutex(mutex_.get());
    }
}

bool SingleInstance::PublishWindow(HWND window) noexcept {
    if (!owner_) return false;
    MappedBlock block(shared_.get(), FILE_MAP_WRITE);
    if (!block.get()) return false;
    block.get()->window = reinterpret_cast<std::uintptr_t>(window);
    block.get()->process = window ? ::GetCurrentProcessId() : 0;
    return true;
}

HWND SingleInstance::FirstWindow() const noexcept {
    MappedBlock block(shared_.get(), FILE_MAP_READ);
    if (!block.get()) return nullptr;
    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(block.get()->window));
    if (!window) return nullptr;
    DWORD process = 0;
    if (!::GetWindowThreadProcessId(window, &process) || process != block.get()->process) return nullptr;
    return window;
}

bool HandToFirstInstance(const SingleInstance& instance, ControlCommand command, DWORD waitMs) {
    // A first instance that is still starting publishes its window soon after it took the lock.
    const ULONGLONG deadline = ::GetTickCount64() + waitMs;
    HWND window = instance.FirstWindow();
    while (!window && ::GetTickCount64() < deadline) {
        ::Sleep(20);
        window = instance.FirstWindow();
    }
    if (!window) return false;
    if (command == ControlCommand::Show) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        // Only a process that has the foreground may hand it on: this one, just started, has it.
        ::AllowSetForegroundWindow(process);
    }
    // Posted, not sent: the first instance may be loading its scripts; the command waits in its queue.
    return ::PostMessageW(window, CommandMessage(), static_cast<WPARAM>(command), 0) != FALSE;
}

std::optional<int> EndOfStart(const SingleInstance& instance, ControlCommand command,
                              ControlCommand plainSecondStart) {
    if (!instance.AnotherRunning())
        return NeedsRunningCopy(command) ? std::optional<int>(kExitNoRunningCopy) : std::nullopt;
    if (command == ControlCommand::None) {
        if (plainSecondStart != ControlCommand::None) HandToFirstInstance(instance, plainSecondStart);
        return kExitHandedOver;
    }
    return HandToFirstInstance(instance, command) ? kExitHandedOver : kExitNoRunningCopy;
}

std::optional<ControlCommand> HandedCommand(UINT message, WPARAM wParam) noexcept {
    if (message != CommandMessage() || message == 0) return std::nullopt;
    if (wParam < static_cast<WPARAM>(ControlCommand::Show) || wParam > static_cast<WPARAM>(ControlCommand::Exit))
        return ControlCommand::None;
    return static_cast<ControlCommand>(wParam);
}

}  // namespace base
