#include "tests/support/TestSupport.h"

#include <tlhelp32.h>
#include <winioctl.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/HandleWaits.h"
#include "base/Module.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/WinError.h"
#include "base/Window.h"

namespace testing_support {

namespace fs = std::filesystem;

std::string Narrow(const std::wstring& wide) { return base::ToUtf8(wide); }
std::wstring Widen(const std::string& utf8) { return base::FromUtf8(utf8); }

namespace {
// Empties the queue without blocking. Window procedures and timer callbacks run inside this call,
// so a waiting test can be re-entered from here.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// An unset variable and an empty one both come back as an empty string, because the call returns 0
// for each. The buffer has room for the longest value Windows allows, 32767 characters and the
// terminator.
std::wstring GetEnv(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n ? std::wstring(buffer, n) : std::wstring();
}
}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (true) {
        if (condition()) return true;
        if (Clock::now() >= end) return condition();
        // Sleeping lets the watched process work; the wait itself ends as soon as the condition holds.
        PumpOnce(5ms);
    }
}

void PumpFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) PumpOnce(5ms);
}

bool DropOneAppMessage(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message >= WM_APP) return true;
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLPOSTMESSAGE);
        }
    }
    return false;
}

void PumpOnce(std::chrono::milliseconds wait) {
    PumpMessages();
    base::WaitForMessagesOrHandles(static_cast<DWORD>(wait.count()));
    PumpMessages();
}

TempFolder::TempFolder(bool redirectEnvironment) : redirected_(redirectEnvironment) {
    const std::wstring temp = base::TempFolder();
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[64];
        // The process id keeps test programs running side by side apart, and the random part
        // separates folders within one process: id 1234 and value 0xbeef give "qt1234-0000beef".
        swprintf(name, 64, L"qt%lu-%08x", GetCurrentProcessId(), rd());
        fs::path candidate = fs::path(temp) / name;
        // Creation fails when the name exists already, so success proves that the folder is new.
        // The destructor deletes the whole tree, which is why an existing folder must not be
        // adopted.
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            break;
        }
    }
    if (path_.empty()) base::ThrowLastError(L"CreateDirectoryW");
    if (redirected_) {
        // The old values have to be read before the overwrite below; the destructor puts them
        // back. The variables belong to the whole process, so overlapping redirecting folders must
        // be destroyed in reverse order of creation.
        oldTemp_ = GetEnv(L"TEMP");
        oldTmp_ = GetEnv(L"TMP");
        SetEnvironmentVariableW(L"TEMP", path_.c_str());
        SetEnvironmentVariableW(L"TMP", path_.c_str());
    }
}

namespace {
// Best effort, and bounded: std::filesystem::remove_all never returns under Wine while a file in
// the tree is deleted but still held open by a reader that shares delete (Wine lists it on).
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry{};
    base::UniqueFind find(FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (find) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Contents go first, since RemoveDirectoryW removes only empty folders.
                RemoveTree(child);
            } else {
                // DeleteFileW refuses a file with the read-only attribute, so that is cleared
                // beforehand.
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    // The search handle keeps the folder open; unless it is closed here, the removal below cannot
    // complete.
    find.reset();
    RemoveDirectoryW(path.c_str());
}
}  // namespace

TempFolder::~TempFolder() {
    if (redirected_) {
        SetEnvironmentVariableW(L"TEMP", oldTemp_.c_str());
        SetEnvironmentVariableW(L"TMP", oldTmp_.c_str());
    }
    RemoveTree(path_.wstring());
}

// Creates missing parents too, and accepts a folder that exists. An absolute argument would
// replace path_ in the join and land outside the temporary folder.
fs::path TempFolder::MakeFolder(const fs::path& relative) const {
    fs::path p = path_ / relative;
    fs::create_directories(p);
    return p;
}

fs::path BinFolder() {
    // A test built with OWN_FOLDER lives in bin\NAME.host\; the programs are one level up.
    const fs::path folder = fs::path(base::ModulePath()).parent_path();
    return folder.extension() == L".host" ? folder.parent_path() : folder;
}

fs::path ProgramPath(const std::wstring& exeName) { return BinFolder() / exeName; }

fs::path OtherArchitecturePath(const std::wstring& fileName) {
#if defined(_WIN64)
    const wchar_t* other = L"win32";
#else
    const wchar_t* other = L"win64";
#endif
    std::error_code error;
    // Two levels up from the bin folder, then down the sibling branch: from build/win64/bin this
    // reaches build/win32/bin. The error_code overload below turns a missing path into an empty
    // result instead of an exception.
    const fs::path path = BinFolder().parent_path().parent_path() / other / L"bin" / fileName;
    return fs::is_regular_file(path, error) ? path : fs::path();
}

namespace {

bool SameBytesThrough(const std::wstring& spelling, const fs::path& file) {
    return GetFileAttributesW(spelling.c_str()) != INVALID_FILE_ATTRIBUTES && ReadFileBytes(spelling) == ReadFileBytes(file);
}

// A junction at link to target (a folder); false where the system cannot make one (Wine 8).
bool MakeJunction(const fs::path& link, const fs::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    const base::UniqueFile folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const std::wstring substitute = L"\\??\\" + target.wstring();
    struct {
        DWORD tag;
        WORD length, reserved, substituteOffset, substituteLength, printOffset, printLength;
        wchar_t names[1024];
    } buffer{};
    if (!folder || substitute.size() + 2 > std::size(buffer.names)) return false;
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    buffer.printOffset = static_cast<WORD>(buffer.substituteLength + sizeof(wchar_t));
    std::copy(substitute.begin(), substitute.end(), buffer.names);
    buffer.length = static_cast<WORD>(4 * sizeof(WORD) + buffer.printOffset + sizeof(wchar_t));
    DWORD returned = 0;
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.length, nullptr, 0, &returned,
                           nullptr) != FALSE;
}

}  // namespace

FileSpellings::FileSpellings(const fs::path& file) {
    const std::wstring path = file.wstring();
    std::wstring upper = path;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    spellings_.push_back({"letter case", upper});
    wchar_t shortPath[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (n > 0 && n < MAX_PATH && path != shortPath) spellings_.push_back({"8.3 name", shortPath});
    // Under Wine every file is also reached through the drive of the Unix root.
    using UnixName = char*(CDECL*)(const wchar_t*);
    if (const auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")))) {
        if (char* name = unixName(path.c_str())) {
            std::wstring alias = L"Z:" + Widen(name);
            HeapFree(GetProcessHeap(), 0, name);
            std::replace(alias.begin(), alias.end(), L'/', L'\\');
            if (SameBytesThrough(alias, file)) spellings_.push_back({"another drive", alias});
        }
    }
    const std::wstring folder = file.parent_path().wstring();
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'Q'; letter <= L'Y' && drive_.empty(); ++letter) {
        if (drives & (1u << (letter - L'A'))) continue;
        const std::wstring drive{letter, L':'};
        if (!DefineDosDeviceW(0, drive.c_str(), folder.c_str())) break;
        drive_ = drive;
        driveTarget_ = folder;
        const std::wstring substituted = drive + L"\\" + file.filename().wstring();
        if (SameBytesThrough(substituted, file)) spellings_.push_back({"substituted drive", substituted});
    }
    junction_ = file.parent_path().parent_path() / (file.parent_path().filename().wstring() + L" junction");
    if (MakeJunction(junction_, file.parent_path())) {
        const fs::path through = junction_ / file.filename();
        if (SameBytesThrough(through.wstring(), file)) spellings_.push_back({"junction", through.wstring()});
    }
}

FileSpellings::~FileSpellings() {
    if (!drive_.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive_.c_str(), driveTarget_.c_str());
    RemoveDirectoryW(junction_.c_str());  // the junction only, never what it stands for
}

void WriteFileBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void SetWriteTime(const fs::path& file, std::uint64_t ticks) {
    // Access to the attributes is enough to set times, so no right to write data is requested. A
    // missing file is an error here, as OPEN_EXISTING does not create one.
    base::UniqueFile handle(CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle) base::ThrowLastError(L"CreateFileW");
    // FILETIME holds the 64-bit count as two halves, low one first: 0x100000002 becomes {2, 1}.
    // The null arguments below leave creation and access times alone.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!SetFileTime(handle.get(), nullptr, nullptr, &time)) base::ThrowLastError(L"SetFileTime");
}

// A file that cannot be opened yields an empty string, just like an empty file; callers that care
// must check for existence themselves.
std::string ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

const char* FolderStepName(FolderStep step) {
    switch (step) {
    case FolderStep::Made: return "made";
    case FolderStep::RenamedAwayAndMadeAgain: return "renamed away and made again";
    case FolderStep::RemovedAndMadeAgain: return "removed and made again";
    }
    return "?";
}

bool MakeFolderAgain(const fs::path& folder, FolderStep step, const std::wstring& file, const std::string& text) {
    // A program that watches the folder lists it now and then, and under Wine a folder being listed
    // refuses to be removed or renamed (a sharing violation) for that moment: a refusal is tried
    // again, as a user would, and raised when it lasts.
    const auto retried = [&](const std::function<void(std::error_code&)>& change) {
        std::error_code error;
        if (!WaitUntil([&] {
                error.clear();
                change(error);
                return !error;
            }))
            throw fs::filesystem_error("cannot change the folder", folder, error);
    };
    switch (step) {
    case FolderStep::Made: break;
    case FolderStep::RenamedAwayAndMadeAgain: {
        const fs::path away = folder.wstring() + L".old";
        retried([&](std::error_code& error) {
            fs::remove_all(away, error);
            if (!error) fs::rename(folder, away, error);
        });
        break;
    }
    case FolderStep::RemovedAndMadeAgain:
        retried([&](std::error_code& error) { fs::remove_all(folder, error); });
        break;
    }
    if (!WaitUntil([&] { return !fs::exists(folder); })) return false;
    fs::create_directory(folder);
    WriteFileBytes(folder / file, text);
    return true;
}

std::vector<std::string> UndatedLogLines(const std::string& text) {
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd.ddd ";  // d: a digit
    // 24 characters; the subtraction drops the terminating null, which would otherwise be compared
    // with the log text.
    constexpr size_t kLength = sizeof(kPattern) - 1;
    std::vector<std::string> undated;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An unfinished last line counts as undated even if it starts with a full time stamp, and
        // so does any line shorter than the stamp, including an empty one.
        bool dated = end != std::string::npos && line.size() >= kLength;
        for (size_t i = 0; dated && i < kLength; ++i)
            dated = kPattern[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == kPattern[i];
        if (!dated) undated.push_back(line);
        // Skips the CR LF. When the text ends with one, start reaches the size and the loop stops
        // without adding an empty line.
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return undated;
}

ChildProcess::ChildProcess(const fs::path& exe, const std::wstring& arguments)
    : ChildProcess(exe, arguments, Options{}) {}

ChildProcess::ChildProcess(const fs::path& exe, const std::wstring& arguments, const Options& options) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // These are the child's ends of the pipes. They close when the constructor returns, so this
    // process does not keep the output pipe open after the child has gone.
    base::UniqueFile childIn, childOut;
    if (options.pipeStdin) {
        HANDLE r, w;
        base::CheckBool(CreatePipe(&r, &w, &inherit, 0), L"CreatePipe");
        childIn.reset(r);
        stdinWrite_.reset(w);
        // The parent's end must not be inherited: a child holding a write end of its own input
        // pipe would never see end of input after CloseStdin.
        SetHandleInformation(w, HANDLE_FLAG_INHERIT, 0);
    }
    if (options.pipeStdout) {
        HANDLE r, w;
        base::CheckBool(CreatePipe(&r, &w, &inherit, 1 << 16), L"CreatePipe");
        stdoutRead_.reset(r);
        childOut.reset(w);
        SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    }
    // The environment block: this process's, with the options' variables replaced or added.
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            // The search starts at 1 because Windows keeps per-drive folders in entries that begin
            // with an equals sign: "=C:=C:\work" splits into the name "=C:" and the value
            // "C:\work".
            const size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : options.environment) {
        bool replaced = false;
        for (auto& v : vars)
            if (base::EqualsNoCase(v.first, name)) v.second = value, replaced = true;
        if (!replaced) vars.emplace_back(name, value);
    }
    std::wstring env;
    for (const auto& [name, value] : vars) env += name + L"=" + value + L'\0';
    // Each entry carries its own null; this extra one marks the end of the block, as in
    // "A=1\0B=2\0\0".
    env += L'\0';

    STARTUPINFOW si{sizeof(si)};
    const bool piped = options.pipeStdin || options.pipeStdout;
    if (piped) {
        // With this flag all three standard handles are taken from the structure, so those without
        // a pipe are filled with this process's own.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = childIn ? childIn.get() : GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = childOut ? childOut.get() : GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    const fs::path folder = options.workingFolder.empty() ? exe.parent_path() : options.workingFolder;
    PROCESS_INFORMATION pi{};
    auto start = [&] {
        // CreateProcessW may write into the command line, hence the mutable buffer. Handles are
        // inherited only when there is a pipe to pass on, and the flag tells the system that the
        // environment block is wide.
        return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, piped, CREATE_UNICODE_ENVIRONMENT,
                              env.data(), folder.c_str(), &si, &pi);
    };
    // Under heavy load Wine's loader for the new process can die before it starts, which the parent
    // sees as an internal error; that is Wine failing, not the program, so it is tried once more.
    if (!start() && !(GetLastError() == ERROR_INTERNAL_ERROR && start())) base::ThrowLastError(L"CreateProcessW");
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
}

ChildProcess::~ChildProcess() {
    if (IsRunning()) Kill();
}

bool ChildProcess::IsRunning() const {
    // A process handle is signalled once the process ends, so a zero wait that times out means it
    // is still running.
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::WaitForExit(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (IsRunning()) {
        if (Clock::now() >= end) return std::nullopt;
        ReadAvailable();  // a child blocked on a full pipe never ends
        PumpOnce(0ms);
        HANDLE process = process_.get();
        MsgWaitForMultipleObjects(1, &process, FALSE, 10, QS_ALLINPUT);
    }
    ReadAvailable();
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

void ChildProcess::Kill() {
    if (!process_) return;
    TerminateProcess(process_.get(), 255);
    // TerminateProcess only starts the termination; waiting lets the process really be gone, with
    // its files closed, before the test goes on.
    WaitForSingleObject(process_.get(), 5000);
}

void ChildProcess::WriteLine(const std::string& utf8) {
    if (!stdinWrite_) throw std::logic_error("stdin is not piped");
    const std::string line = utf8 + "\n";
    DWORD written = 0;
    base::CheckBool(WriteFile(stdinWrite_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr),
                    L"WriteFile");
}

// The child reads end of input once it has consumed what is already in the pipe. A later WriteLine
// throws.
void ChildProcess::CloseStdin() { stdinWrite_.reset(); }

// Takes what is in the pipe now and never waits for more: the size is peeked first because
// ReadFile on an empty pipe would block. Text after the last line feed stays in pending_ until its
// end arrives, so "ab\r\ncd" yields the line "ab" and keeps "cd". It is const, with mutable
// buffers, so that Lines can call it.
void ChildProcess::ReadAvailable() const {
    if (!stdoutRead_) return;
    while (true) {
        DWORD available = 0;
        if (!PeekNamedPipe(stdoutRead_.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!ReadFile(stdoutRead_.get(), chunk.data(), available, &got, nullptr) || got == 0) return;
        pending_.append(chunk.data(), got);
        size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(std::move(line));
            pending_.erase(0, nl + 1);
        }
    }
}

std::optional<std::string> ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& predicate,
                                                     std::chrono::milliseconds deadline) {
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            ReadAvailable();
            for (; consumed_ < lines_.size();) {
                // The line is consumed before it is tested, so lines that do not match are skipped
                // for later waits too. The predicate must not read more output from this object,
                // as growth of lines_ would invalidate the reference.
                const std::string& line = lines_[consumed_++];
                if (predicate(line)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        deadline);
    return found;
}

std::optional<std::string> ChildProcess::WaitForLineStartingWith(const std::string& prefix,
                                                                 std::chrono::milliseconds deadline) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return WaitForLine([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, deadline);
}

std::vector<std::string> ChildProcess::Lines() const {
    ReadAvailable();
    return lines_;
}

namespace {
struct WindowSearch {
    DWORD pid;
    const wchar_t* className;
    std::vector<HWND> found;
};

// A named CALLBACK: on 32-bit Windows a lambda does not convert to the stdcall WNDENUMPROC.
BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    // A null class name accepts any window of the process; otherwise the class must match exactly,
    // including case.
    if (owner == s->pid && (!s->className || ClassName(w) == s->className)) s->found.push_back(w);
    return TRUE;
}
}  // namespace

std::vector<HWND> WindowsOfProcess(DWORD pid, const wchar_t* className) {
    WindowSearch search{pid, className, {}};
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::optional<HWND> WaitForWindow(DWORD pid, const wchar_t* className, std::chrono::milliseconds deadline) {
    std::optional<HWND> found;
    WaitUntil(
        [&] {
            auto windows = WindowsOfProcess(pid, className);
            if (windows.empty()) return false;
            // With several matches the first in the system's enumeration order wins, and it may be
            // a hidden window.
            found = windows.front();
            return true;
        },
        deadline);
    return found;
}

HWND MessageWindowOf(DWORD pid, const wchar_t* className) {
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, className, nullptr)) != nullptr;) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid) return window;
    }
    return nullptr;
}

std::optional<HWND> WaitForMessageWindow(DWORD pid, const wchar_t* className, std::chrono::milliseconds deadline) {
    HWND found = nullptr;
    if (!WaitUntil([&] { return (found = MessageWindowOf(pid, className)) != nullptr; }, deadline)) return std::nullopt;
    return found;
}

std::wstring WindowText(HWND window) {
    // Most texts fit the first buffer; a longer one is read again whole.
    std::wstring text(4096, L'\0');
    for (;;) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                                 SMTO_ABORTIFHUNG, 2000, &length))
            return {};
        if (length + 1 < text.size()) return text.substr(0, length);
        DWORD_PTR needed = 0;
        if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &needed)) return {};
        if (needed + 1 < text.size()) return text.substr(0, length);
        text.assign(needed + 2, L'\0');
    }
}

std::wstring ClassName(HWND window) { return base::ClassName(window); }

std::vector<MessageBoxInfo> MessageBoxesOf(DWORD pid) {
    std::vector<MessageBoxInfo> boxes;
    // This is the system's class for dialogs in general, so other visible dialogs of the process
    // are listed as well.
    for (HWND w : WindowsOfProcess(pid, L"#32770")) {
        if (!IsWindowVisible(w)) continue;
        // Starts empty so that a dialog without the control asked for below reports an empty text.
        wchar_t text[4096] = L"";
        GetDlgItemTextW(w, 0xFFFF, text, 4096);
        boxes.push_back({w, WindowText(w), text});
    }
    return boxes;
}

std::optional<MessageBoxInfo> WaitForMessageBox(DWORD pid, std::chrono::milliseconds deadline) {
    std::optional<MessageBoxInfo> found;
    WaitUntil(
        [&] {
            auto boxes = MessageBoxesOf(pid);
            if (boxes.empty()) return false;
            found = boxes.front();
            return true;
        },
        deadline);
    return found;
}

void AnswerMessageBox(HWND box, int buttonId) {
    HWND button = GetDlgItem(box, buttonId);
    if (!button) throw std::runtime_error("message box has no such button");
    DWORD_PTR ignored;
    // The timeout keeps the test from hanging when the click leads to long work in the other
    // program. The outcome is not reported, so callers check the effect, such as the box closing.
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
}

std::vector<DWORD> ProcessesOfProgram(const std::filesystem::path& exe) {
    std::vector<DWORD> found;
    const base::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return found;
    const std::wstring wanted = std::filesystem::absolute(exe).wstring();
    const std::wstring name = exe.filename().wstring();
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // The cheap comparison of names comes first, so that only likely candidates are opened.
        // The full path then tells apart copies of the same program in different folders.
        if (!base::EqualsNoCase(entry.szExeFile, name)) continue;
        const base::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process) continue;
        wchar_t path[MAX_PATH * 2];
        DWORD size = static_cast<DWORD>(std::size(path));
        if (QueryFullProcessImageNameW(process.get(), 0, path, &size) && base::EqualsNoCase(path, wanted))
            found.push_back(entry.th32ProcessID);
    }
    return found;
}

namespace {
struct TitleSearch {
    const std::wstring& part;
    HWND found;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<TitleSearch*>(param);
    if (!IsWindowVisible(window) || WindowText(window).find(search.part) == std::wstring::npos) return TRUE;
    search.found = window;
    return FALSE;
}
}  // namespace

HWND VisibleWindowTitled(const std::wstring& part) {
    TitleSearch search{part, nullptr};
    EnumWindows(&FindTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void EndProcessOfWindow(HWND window) {
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(window, &pid) || pid == GetCurrentProcessId()) return;
    const base::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) return;
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 10000);
}

void KillProcessesOfProgram(const std::filesystem::path& exe) {
    for (DWORD pid : ProcessesOfProgram(exe)) {
        // SYNCHRONIZE is needed for the wait below, which gives the process up to ten seconds to
        // be gone. Processes started after the list was taken are not covered.
        const base::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process) continue;
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 10000);
    }
}

namespace {

struct BalloonSearch {
    const std::function<bool(const std::wstring&)>* wanted;
    std::optional<std::wstring> text;
};

BOOL CALLBACK FindBalloon(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<BalloonSearch*>(data);
    if (!::IsWindowVisible(window) || ClassName(window) != L"tooltips_class32") return TRUE;
    wchar_t text[1024] = L"";
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                               2000, &copied))
        return TRUE;
    if (!(*search->wanted)(text)) return TRUE;
    search->text = text;
    return FALSE;
}

}  // namespace

std::optional<std::wstring> WaitForBalloon(const std::function<bool(const std::wstring&)>& wanted,
                                           std::chrono::milliseconds deadline) {
    BalloonSearch search{&wanted, std::nullopt};
    WaitUntil([&] {
        ::EnumWindows(FindBalloon, reinterpret_cast<LPARAM>(&search));
        return search.text.has_value();
    }, deadline);
    return search.text;
}

std::optional<std::wstring> WaitForBalloon(const std::wstring& part, std::chrono::milliseconds deadline) {
    return WaitForBalloon([&](const std::wstring& text) { return text.find(part) != std::wstring::npos; }, deadline);
}

bool WaitForQuietTray(std::chrono::milliseconds deadline) {
    auto quietSince = std::chrono::steady_clock::now();
    return WaitUntil([&] {
        const auto now = std::chrono::steady_clock::now();
        if (WaitForBalloon([](const std::wstring&) { return true; }, 0ms)) quietSince = now;
        return now - quietSince >= 1s;
    }, deadline);
}

std::wstring NameOfThisProcess(const std::wstring& stem, const std::wstring& extension) {
    return stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + extension;
}

std::optional<std::wstring> RunValue(const std::wstring& name) {
    wchar_t text[2048] = L"";
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                       RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

RunValueCleaner::RunValueCleaner(std::wstring name, std::wstring command)
    : name_(std::move(name)), command_(std::move(command)) {
    Clean();
}

void RunValueCleaner::Clean() const {
    if (RunValue(name_) != command_) return;
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", name_.c_str());
}

}  // namespace testing_support
