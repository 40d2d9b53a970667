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

namespace {

constexpr UINT kGetTitleTimeoutMs = 500;
constexpr UINT kSetTitleTimeoutMs = 1000;
constexpr wchar_t kHostTitlePrefix[] = L"Quandrel v";
constexpr size_t kHostTitlePrefixLength = 10;
constexpr wchar_t kPidFilePattern[] = L"QNDT???";
constexpr wchar_t kPidFileName[] = L"\\QDL.PID";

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

}  // namespace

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

bool Settled(ULONGLONG stamp) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now) > stamp + kSettledStampAge;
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
    if (folder.Bad || folder.Served) return;
    // A process that cannot be set up has ended (or is out of reach); its folder is left alone
    // until its file changes. One whose host was found needs no lookup at every scan either: each
    // asks the system whether the process has ended (a round trip per host and scan). A host that
    // ended is found so by the lookup of the next file naming its id, and closed when its window goes.
    if (!FindInstanceByProcess(folder.ProcessId)) folder.Dead = folder.Known;
    else folder.Served = folder.Known;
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

}  // namespace vesp
