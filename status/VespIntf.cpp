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

namespace vesp {

namespace {

constexpr UINT kGetTitleTimeoutMs = 500;
constexpr UINT kSetTitleTimeoutMs = 1000;
constexpr wchar_t kHostTitlePrefix[] = L"Quandrel v";
constexpr size_t kHostTitlePrefixLength = 10;
constexpr wchar_t kPidFilePattern[] = L"QNDT???";
constexpr wchar_t kPidFileName[] = L"\\QDL.PID";

// Counts instance destructions: a handler may empty the registries (a modal box lets the
// program's exit run inside it), and the poll must then stop using the instance it holds.
unsigned long g_instanceDestructions = 0;
std::uint64_t g_instanceSerials = 0;

constexpr wchar_t kConsoleWindowClass[] = L"ConsoleWindowClass";
// The console window of a program started with wineconsole.
constexpr wchar_t kWineConsoleWindowClass[] = L"WineConsoleClass";

bool IsConsoleWindow(HWND window) {
    const std::wstring className = base::ClassName(window);
    return className == kConsoleWindowClass || className == kWineConsoleWindowClass;
}

DWORD WindowProcess(HWND window) {
    DWORD processId = 0;
    return GetWindowThreadProcessId(window, &processId) ? processId : 0;
}

// Status files carry window handles as 32 bits; handles are sign-extended to pointer width.
HWND ToWindow(std::uint32_t value) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<std::int32_t>(value)));
}
std::uint32_t FromWindow(HWND window) {
    return static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(window));
}

using GetModuleFileNameExWFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);

GetModuleFileNameExWFn ModuleFileNameFunction() {
    static base::UniqueHmodule psapi(base::LoadSystemLibrary(L"psapi.dll"));
    static const auto function =
        psapi ? reinterpret_cast<GetModuleFileNameExWFn>(
                    reinterpret_cast<void*>(GetProcAddress(psapi.get(), "GetModuleFileNameExW")))
              : nullptr;
    return function;
}

// The 8-bit status file path of a host executable. A folder whose name the ANSI code page cannot
// spell would give a path that names nothing, so its short form is used then.
std::string StatusPathOf(const std::wstring& exePath) {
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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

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

template <typename Args>
std::shared_ptr<Args> StatusArgs(const std::shared_ptr<TQuandStatus>& previous) {
    auto args = std::make_shared<Args>();
    args->Status = previous;
    return args;
}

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

// ---------------------------------------------------------------- TInstance

TInstance::TInstance(DWORD processId, HWND window)
    : Window(window), ProcessId(processId), Serial(++g_instanceSerials) {}

TInstance::~TInstance() {
    ++g_instanceDestructions;
    if (Sentinel) std::erase(Sentinel->Instances, this);
    for (const auto& weak : statuses_) {
        if (const auto status = weak.lock(); status && status->Instance == this) status->Instance = nullptr;
    }
    if (Executable) {
        auto& list = Executable->Instances;
        // Only reached when destroyed from outside the executable, which releases its entry first.
        auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
        if (it != list.end()) {
            it->release();
            list.erase(it);
        }
    }
}

void TInstance::SetStatus(const std::shared_ptr<TQuandStatus>& status) {
    std::erase_if(statuses_, [](const std::weak_ptr<TQuandStatus>& weak) { return weak.expired(); });
    statuses_.push_back(status);
    Status = status;
}

bool TInstance::HasEnded() {
    if (!process_) return ended_;
    if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) return false;
    // Let the process go: its id may now be given to a new process, which is not this instance.
    process_.reset();
    ended_ = true;
    Closed = true;
    return true;
}

bool TInstance::TakeWindow(HWND window) {
    if (Window == window) return true;
    if (Window && IsWindow(Window) && WindowProcess(Window) == ProcessId) return false;
    if (ended_ || quitSeen_ || HasEnded()) return false;
    Window = window;
    Closed = false;
    Titled = false;
    return true;
}

bool TInstance::IsClosed() {
    // Window 0 (none found at set-up) counts as gone too: nothing may be sent to it.
    if (!Closed && !IsWindow(Window)) Closed = true;
    return Closed;
}

std::wstring TInstance::GetTitle() {
    if (IsClosed()) return {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kGetTitleTimeoutMs, &length))
        base::ThrowLastError(L"SendMessageTimeoutW(WM_GETTEXTLENGTH)");
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kGetTitleTimeoutMs, &copied))
        base::ThrowLastError(L"SendMessageTimeoutW(WM_GETTEXT)");
    text.resize(std::min<size_t>(copied, length));
    return text;
}

void TInstance::SetTitle(const std::wstring& title) {
    if (IsClosed()) return;
    const bool plain = (title.size() >= 2 && title[1] == L':') ||
                       title.compare(0, kHostTitlePrefixLength, kHostTitlePrefix) == 0;
    const std::wstring text = plain ? title : L"[:]" + title;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(Window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                             kSetTitleTimeoutMs, &result))
        base::ThrowLastError(L"SendMessageTimeoutW(WM_SETTEXT)");
    Titled = true;
}

// ---------------------------------------------------------------- TExecutable

TExecutable::TExecutable(std::wstring longPath) : LongPath(std::move(longPath)) {
    const DWORD attributes = GetFileAttributesW(LongPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        base::ThrowWinError(ERROR_FILE_NOT_FOUND, (L"Host executable " + LongPath).c_str());
    VersionInfo = std::make_unique<TFileVersionInfo>(LongPath);
    Version = base::ToNarrow(VersionInfo->FileVersion, CP_ACP);
}

TExecutable::~TExecutable() {
    while (!Instances.empty()) {
        std::unique_ptr<TInstance> instance = std::move(Instances.back());
        Instances.pop_back();
        instance.reset();
    }
}

// ---------------------------------------------------------------- TExecutables

TExecutables::~TExecutables() { Clear(); }

void TExecutables::Clear() {
    pidFolders_.clear();
    listed_ = false;
    while (!Items.empty()) {
        std::unique_ptr<TExecutable> executable = std::move(Items.back());
        Items.pop_back();
        executable.reset();
    }
}

TExecutable& TExecutables::FindOrAddExecutable(const std::wstring& path) {
    const std::wstring key = vesp::LongPath(vesp::FullPath(path));
    for (const auto& executable : Items) {
        if (base::EqualsNoCase(executable->LongPath, key)) return *executable;
    }
    Items.push_back(std::make_unique<TExecutable>(key));
    return *Items.back();
}

namespace {

// The first console window of the process: a process that owns windows also owns a hidden IME
// window, which Wine may list first, and no other window of a process is ever titled.
HWND MainWindowOf(DWORD processId) {
    for (HWND window : ProcessWindows(processId)) {
        if (IsConsoleWindow(window)) return window;
    }
    return nullptr;
}

// Steps shared by both ways of creating an instance; the registry takes the instance on success.
TInstance& SetUpInstance(std::unique_ptr<TInstance> instance) {
    // Held for HasEnded: the right to wait for the process tells when its id stops being its own.
    base::UniqueHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, instance->ProcessId));
    if (!process) base::ThrowLastError(L"OpenProcess");
    if (!instance->Executable)
        instance->Executable = &Executables().FindOrAddExecutable(ProcessModulePath(process.get()));
    if (!instance->Window) {
        instance->Window = MainWindowOf(instance->ProcessId);
    }
    instance->KeepProcess(std::move(process));
    TExecutable& executable = *instance->Executable;
    executable.Instances.push_back(std::move(instance));
    TInstance& added = *executable.Instances.back();
    added.VersionInfo = executable.VersionInfo.get();
    added.Version = executable.Version;
    if (!added.Sentinel) added.Sentinel = Sentinels().FindOrAddSentinel(StatusPathOf(executable.LongPath), &added);
    return added;
}

}  // namespace

TInstance* TExecutables::FindInstanceByProcess(DWORD processId) {
    for (const auto& executable : Items) {
        for (const auto& instance : executable->Instances) {
            if (instance->ProcessId == processId && !instance->HasEnded()) return instance.get();
        }
    }
    try {
        return &SetUpInstance(std::make_unique<TInstance>(processId));
    } catch (const std::exception&) {
        return nullptr;
    }
}

TInstance* TExecutables::FindInstanceByWindow(HWND window) {
    // Window 0 marks an instance whose window was never found; a status naming no window must not
    // be taken for one of those.
    if (!window) return nullptr;
    const DWORD processId = WindowProcess(window);
    for (const auto& executable : Items) {
        for (const auto& instance : executable->Instances) {
            // Window handles are reused too: the window must still be of the instance's process.
            if (instance->Window == window && instance->ProcessId == processId && !instance->HasEnded())
                return instance.get();
        }
    }
    // Only a console window is a host's: any other window (a program named by a stale process-id
    // file, a handle that now names something else) must keep its own title.
    if (processId == 0 || !IsConsoleWindow(window)) return nullptr;
    TInstance* instance = FindInstanceByProcess(processId);
    // An instance whose window was not there at set-up, or has gone, takes the one its host names.
    if (instance) instance->TakeWindow(window);
    return instance;
}

TInstance& TExecutables::CreateInstanceFromStatus(TSentinel& sentinel, const TSentinelData& data) {
    const HWND window = ToWindow(data.QuandHWND);
    if (!window || !IsWindow(window) || !IsConsoleWindow(window))
        base::ThrowWinError(ERROR_INVALID_HANDLE, L"Host window of the status");
    DWORD processId = 0;
    if (!GetWindowThreadProcessId(window, &processId)) base::ThrowLastError(L"GetWindowThreadProcessId");
    auto instance = std::make_unique<TInstance>(processId, window);
    instance->Sentinel = &sentinel;
    TQuandStatus::Create(data, instance.get());
    return SetUpInstance(std::move(instance));
}

namespace {

// File times count 100 ns, but file systems stamp more coarsely (a clock tick, or two seconds), so
// a file rewritten soon after a read may keep its stamp; a stamp is trusted only once it is older.
constexpr ULONGLONG kSettledStampAge = 5ULL * 10'000'000;

ULONGLONG FileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool Settled(ULONGLONG stamp) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now) > stamp + kSettledStampAge;
}

ULONGLONG SizeValue(const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    return (static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

// The attributes of a plain file; false for a folder or when there is none.
bool FileAttributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& attributes) {
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) &&
           !(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void TExecutables::PickupFolder(const std::wstring& pidFile, TPidFolder& folder, std::exception_ptr& firstError) {
    if (folder.Dead) return;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!FileAttributes(pidFile, attributes)) {
        folder = {};  // not written yet, or gone: looked at again next scan
        return;
    }
    const ULONGLONG lastWrite = FileTimeValue(attributes.ftLastWriteTime);
    const ULONGLONG size = SizeValue(attributes);
    if (!folder.Known || folder.LastWrite != lastWrite || folder.Size != size) {
        // Reading a process-id file costs an open, a read and a close, each a round trip to the
        // system; most scans find the same files unchanged and take their ids from the last read.
        folder = {};
        try {
            folder.ProcessId = ReadProcessIdFile(pidFile);
        } catch (...) {
            folder.Bad = true;
            if (!firstError) firstError = std::current_exception();
        }
        // Only a settled stamp tells this version of the file from the next one.
        folder.Known = Settled(lastWrite);
        folder.LastWrite = lastWrite;
        folder.Size = size;
    }
    if (folder.Bad) return;
    // A process that cannot be set up has ended (or is out of reach); its folder is left alone
    // until its file changes.
    if (!FindInstanceByProcess(folder.ProcessId)) folder.Dead = folder.Known;
}

void TExecutables::ListPidFolders(const std::wstring& temp) {
    WIN32_FIND_DATAW entry{};
    base::UniqueFind find(FindFirstFileW((temp + kPidFilePattern).c_str(), &entry));
    if (!find) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
            pidFolders_.clear();
            return;
        }
        base::ThrowWinError(error, L"FindFirstFileW");
    }
    std::map<std::wstring, TPidFolder> listed;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::wstring pidFile = temp + entry.cFileName + kPidFileName;
        TPidFolder folder;
        if (const auto known = pidFolders_.find(pidFile); known != pidFolders_.end()) folder = known->second;
        if (folder.Dead) {
            // Dead stays dead only for the file that named the ended process.
            WIN32_FILE_ATTRIBUTE_DATA attributes{};
            if (!FileAttributes(pidFile, attributes) || FileTimeValue(attributes.ftLastWriteTime) != folder.LastWrite ||
                SizeValue(attributes) != folder.Size)
                folder = {};
        }
        listed.emplace(pidFile, folder);
    } while (FindNextFileW(find.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) base::ThrowLastError(L"FindNextFileW");
    pidFolders_ = std::move(listed);
}

void TExecutables::Pickup() {
    const std::wstring temp = base::TempFolder();
    // Listing thousands of folders left by hosts that crashed costs far more than asking whether
    // the folder changed; a stamp too fresh to tell two changes apart is not trusted.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    const bool stamped = GetFileAttributesExW(temp.c_str(), GetFileExInfoStandard, &attributes) != FALSE;
    const ULONGLONG stamp = stamped ? FileTimeValue(attributes.ftLastWriteTime) : 0;
    if (!listed_ || !stamped || temp != listedFolder_ || stamp != listedStamp_ || !Settled(stamp)) {
        listed_ = false;
        ListPidFolders(temp);
        listed_ = true;
        listedFolder_ = temp;
        listedStamp_ = stamp;
    }
    std::exception_ptr firstError;
    for (auto& [pidFile, folder] : pidFolders_) PickupFolder(pidFile, folder, firstError);
    if (firstError) std::rethrow_exception(firstError);
}

// ---------------------------------------------------------------- TSentinel

TSentinel::TSentinel(std::string path, TInstance* instance, UINT interval) : Path(std::move(path)), Interval(interval) {
    if (!Open()) base::ThrowLastError((L"CreateFileW " + vesp::AnsiToWide(Path)).c_str());
    if (instance) Instances.push_back(instance);
}

bool TSentinel::Open() {
    const std::wstring wide = vesp::AnsiToWide(Path);
    // Delete sharing too: a host that replaces its file (deletes it, or renames a new one over
    // it) must not fail because the file is watched.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // OPEN_EXISTING: a host that has not written its file yet (or a stale process id that names
    // some other program) must not get a "vesp.dat" made in its folder.
    file_.reset(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    ReadOnly = false;
    if (!file_) {
        file_.reset(CreateFileW(wide.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) return false;
        ReadOnly = true;
    }
    return true;
}

TSentinel::~TSentinel() {
    for (TInstance* instance : Instances) {
        if (instance->Sentinel == this) instance->Sentinel = nullptr;
    }
    // Instances that found this watcher already there are not in Instances, yet point here too.
    for (const auto& executable : Executables()) {
        for (const auto& instance : executable->Instances) {
            if (instance->Sentinel == this) instance->Sentinel = nullptr;
        }
    }
    Instances.clear();
}

UINT_PTR TSentinel::TimerId() const noexcept {
    const auto& timers = Sentinels().timers_;
    const auto timer = timers.find(Interval);
    return timer == timers.end() ? 0 : timer->second->id();
}

namespace {

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

bool TSentinel::CheckFile() {
    const std::wstring wide = vesp::AnsiToWide(Path);
    WIN32_FILE_ATTRIBUTE_DATA atPath{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &atPath)) {
        // Deleted: let it go, so that the deletion completes; the host's next file is opened then.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) file_.reset();
        return false;
    }
    if (!file_) return Open();
    // A file deleted while held keeps its name until the last handle goes (on Windows without
    // POSIX deletion, and under Wine); the host cannot make its new file before.
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(file_.get(), FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending) {
        file_.reset();
        return Open();
    }
    // The same file shows the same stamp and size through the path and the handle; only when they
    // differ (a write in between, or another file) are the two files' identities asked for, a
    // query that costs a hundred times more. The held size is the one the standard information
    // gave (a failed query leaves it 0, and the identities decide): one call fewer per scan.
    FILETIME held{};
    if (GetFileTime(file_.get(), nullptr, nullptr, &held) && FileTimeValue(held) == FileTimeValue(atPath.ftLastWriteTime) &&
        static_cast<ULONGLONG>(standard.EndOfFile.QuadPart) == SizeValue(atPath))
        return false;
    base::UniqueFile current(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!current || SameFile(file_.get(), current.get())) return false;
    current.reset();
    file_.reset();
    return Open();
}

bool TSentinel::Serves(const TInstance& instance) const {
    if (instance.Sentinel) return instance.Sentinel == this;
    // A host whose file could not be opened when it was found: this must be its file.
    return instance.Executable && StatusPathOf(instance.Executable->LongPath) == Path;
}

namespace {

// The reply letter for a handler's Response, or 0 for none.
char ReplyLetter(std::uint8_t response) {
    static constexpr char kLetters[] = {0, kReplyDone, kReplyTrue, kReplyFalse, kReplyText, kReplyError};
    return response < sizeof kLetters ? kLetters[response] : 0;
}

}  // namespace

void TSentinel::Poll() {
    const HANDLE file = file_.get();
    if (!file) return;
    // One read of the largest record's size: the length comes from the read itself, so no size
    // query per poll (under Wine two more system calls per host, every 50 ms). Anything past the
    // largest record cannot belong to it, and a huge file costs one bounded read. The buffer is
    // shared by every watcher of the thread: a decoded status holds its own copies, so a handler
    // that polls again (inside a box) never sees its bytes change, and the pages a short file never
    // reaches are never touched.
    static thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (!buffer) buffer.reset(new std::uint8_t[kMaxReadSize]);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return;
    DWORD got = 0;
    if (!ReadFile(file, buffer.get(), static_cast<DWORD>(kMaxReadSize), &got, nullptr) || got < kMinRecordSize) return;

    TSeenPair pair{LastSequence, FromWindow(LastWindow)};
    DecodeOutcome outcome = DecodeRecord(std::span<const std::uint8_t>(buffer.get(), got), &pair);
    LastSequence = pair.SequenceNumber;
    LastWindow = ToWindow(pair.QuandHWND);
    if (!outcome.IsValid()) return;
    TSentinelData& data = outcome.Data;

    const unsigned long destructions = g_instanceDestructions;
    TInstance* instance = Executables().FindInstanceByWindow(ToWindow(data.QuandHWND));
    if (!instance) {
        try {
            instance = &Executables().CreateInstanceFromStatus(*this, data);
        } catch (const std::exception&) {
            instance = nullptr;
        }
    }
    // A status in this file names a window of a host of this file, or none: a window of another
    // host would get this host's path.
    if (instance && !Serves(*instance)) instance = nullptr;
    if (instance && !instance->Sentinel) instance->Sentinel = this;
    const std::shared_ptr<TQuandStatus> previous = instance ? instance->Status : nullptr;
    TQuandStatus::Create(data, instance);
    if (!instance) {
        LastData = data;
        return;
    }
    // A handler may have emptied the registries; the instance is then gone.
    auto gone = [destructions] { return g_instanceDestructions != destructions; };

    TSentinels& list = Sentinels();
    switch (data.QuandCommand) {
    case kCommandUpdate:
        if (instance->OnUpdate) instance->OnUpdate(*instance, StatusArgs<TStatusEventArgs>(previous));
        break;
    case kCommandSignalW:
        if (instance->OnSignalW) instance->OnSignalW(*instance, StatusArgs<TStatusEventArgs>(previous));
        break;
    case kCommandKey:
    case kCommandAltKey: {
        auto keyArgs = [&data] {
            auto args = std::make_shared<TKeyboardEventArgs>();
            args->Key = static_cast<unsigned char>(data.QuandCommandChar);
            args->Alt = data.QuandCommand == kCommandAltKey;
            return args;
        };
        if (instance->OnKey) instance->OnKey(*instance, keyArgs());
        if (gone()) return;
        if (list.OnKeyPress) list.OnKeyPress(*instance, keyArgs());
        break;
    }
    case kCommandSignalH:
        if (instance->OnSignalH) instance->OnSignalH(*instance, std::make_shared<TEventArgs>());
        break;
    case kCommandSignalY:
        if (instance->OnSignalY) instance->OnSignalY(*instance, std::make_shared<TEventArgs>());
        break;
    case kCommandClosing:
        if (instance->OnQuit) instance->OnQuit(*instance, std::make_shared<TEventArgs>());
        if (gone()) return;
        instance->Closed = true;
        instance->quitSeen_ = true;
        break;
    case kCommandAssist: {
        if (data.ReplyCode != kReplyPending) break;
        auto args = std::make_shared<TCommandEventArgs>();
        args->CommandLine = data.AssistCommand;
        args->CharIsT = data.QuandCommandChar == 't';
        if (instance->OnAssist) instance->OnAssist(*instance, args);
        const char letter = ReplyLetter(args->Response);
        if (letter == 0) break;
        // The host cannot be told; the program's error reporting can.
        if (ReadOnly)
            throw base::WinError(ERROR_ACCESS_DENIED, L"Reply to " + vesp::AnsiToWide(Path),
                                 L"The status file is open for reading only; the reply was not written.");
        TSentinelData reply = MakeReply(data, letter, args->ResponseText);
        const std::vector<std::uint8_t> bytes = EncodeRecord(reply);
        RewriteFile(file, bytes);
        reply.Checksum = {static_cast<std::uint8_t>(bytes[bytes.size() - 4]), static_cast<std::uint8_t>(bytes[bytes.size() - 3]),
                          static_cast<std::uint8_t>(bytes[bytes.size() - 2]), static_cast<std::uint8_t>(bytes[bytes.size() - 1])};
        data = std::move(reply);
        break;
    }
    default:
        break;
    }
    if (gone()) return;

    if (data.QuandCommand == kCommandUpdate || data.QuandCommand == kCommandSignalW ||
        data.QuandCommand == kCommandClosing || data.QuandCommand == kCommandSignalH) {
        if (instance->OnChange) instance->OnChange(*instance, StatusArgs<TStatusEventArgs>(previous));
        if (gone()) return;
        if (Executables().OnChange) Executables().OnChange(*instance, StatusArgs<TStatusEventArgs>(previous));
        if (gone()) return;
        if (list.OnChange) list.OnChange(*instance, StatusArgs<TStatusEventArgs>(previous));
    }
    LastData = std::move(data);
}

// ---------------------------------------------------------------- TSentinels

TSentinels::~TSentinels() { Clear(); }

void TSentinels::Clear() {
    ++generation_;
    fresh_.clear();
    while (!Items.empty()) {
        std::shared_ptr<TSentinel> sentinel = std::move(Items.back());
        Items.pop_back();
        sentinel.reset();
    }
    timers_.clear();
}

TSentinel* TSentinels::FindOrAddSentinel(const std::string& path, TInstance* instance) {
    for (const auto& sentinel : Items) {
        if (sentinel->Path == path) return sentinel.get();
    }
    std::shared_ptr<TSentinel> sentinel;
    try {
        sentinel = std::make_shared<TSentinel>(path, instance, Interval);
    } catch (const base::WinError&) {
        return nullptr;
    }
    if (!timers_.contains(sentinel->Interval)) {
        const UINT interval = sentinel->Interval;
        auto timer = std::make_unique<base::ThreadTimer>(base::WindowTimers());
        try {
            timer->Start(interval, [this, interval] { TickInterval(interval); },
                         [this](const std::exception& error) { Report(error); });
        } catch (const base::WinError&) {
            // Without a timer the watcher would never poll; the instance is tried again next scan.
            return nullptr;
        }
        timers_.emplace(interval, std::move(timer));
    }
    Items.push_back(sentinel);
    fresh_.push_back(sentinel);
    return sentinel.get();
}

void TSentinels::RestartTimers() {
    for (const auto& [interval, timer] : timers_) timer->Restart();
}

void TSentinels::Report(const std::exception& error) noexcept {
    if (!OnError) return;
    try {
        OnError(error);
    } catch (...) {
        // The hook is the last place an error can go.
    }
}

namespace {

// Polls each watcher, reporting its error and going on with the next; stops when the list was
// emptied meanwhile (a handler may end the program inside a modal box).
template <typename Report>
void PollEach(const std::vector<std::shared_ptr<TSentinel>>& sentinels, const unsigned long& generation,
              Report&& report) {
    const unsigned long start = generation;
    for (const auto& sentinel : sentinels) {
        if (generation != start) return;
        try {
            sentinel->Poll();
        } catch (const std::exception& error) {
            report(error);
        } catch (...) {
            report(std::runtime_error("Unknown error while polling a status file"));
        }
    }
}

}  // namespace

void TSentinels::PollFresh() {
    std::vector<std::shared_ptr<TSentinel>> fresh;
    for (const auto& weak : fresh_) {
        if (auto sentinel = weak.lock()) fresh.push_back(std::move(sentinel));
    }
    fresh_.clear();
    PollEach(fresh, generation_, [this](const std::exception& error) { Report(error); });
}

void TSentinels::TickInterval(UINT interval) {
    // Kept alive while they poll, even if a handler empties the list.
    std::vector<std::shared_ptr<TSentinel>> due;
    for (const auto& sentinel : Items) {
        if (sentinel->Interval == interval) due.push_back(sentinel);
    }
    std::erase_if(fresh_, [interval](const std::weak_ptr<TSentinel>& weak) {
        const auto sentinel = weak.lock();
        return !sentinel || sentinel->Interval == interval;
    });
    PollEach(due, generation_, [this](const std::exception& error) { Report(error); });
}

void TSentinels::Pickup() {
    std::exception_ptr scanError;
    try {
        Executables().Pickup();
    } catch (...) {
        scanError = std::current_exception();
    }
    const unsigned long generation = generation_;
    // A host whose file was missing or locked when it was found is tried again at every scan.
    TExecutables& executables = Executables();
    for (size_t e = 0; e < executables.Items.size(); ++e) {
        TExecutable& executable = *executables.Items[e];
        for (size_t i = 0; i < executable.Instances.size(); ++i) {
            TInstance& instance = *executable.Instances[i];
            if (instance.Sentinel || instance.HasEnded()) continue;
            instance.Sentinel = FindOrAddSentinel(StatusPathOf(executable.LongPath), &instance);
        }
    }
    // Each file is read before it is compared: a file that is let go because it was deleted may
    // hold a status the host wrote after the deletion (where the name lasts while a reader holds it).
    const std::vector<std::shared_ptr<TSentinel>> sentinels(Items);
    PollEach(sentinels, generation_, [this](const std::exception& error) { Report(error); });
    for (const std::shared_ptr<TSentinel>& sentinel : sentinels) {
        if (generation != generation_) break;
        if (sentinel->CheckFile()) fresh_.push_back(sentinel);
    }
    if (generation == generation_) PollFresh();
    if (scanError) std::rethrow_exception(scanError);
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
