// The script engine's costs, each side by side with the least the same work can cost. The engine runs
// in this process (a TScriptHost over vespcom.dll, found beside the exe through the manifest); the
// host is a copy of the simulator QDL.EXE in a private TEMP, whose "vesp.dat" this program writes
// itself, as the host would, on a kept-open handle.
//   assist [BURSTS [PER_BURST]]  assist round trip ("seval JScript 6*7" until ('s', "42") is in the file):
//                                bursts of commands after an idle stretch at 250 ms; the first of each
//                                against the 250 ms period, the others (fast phase) against 3 ms
//   fanout                       one status to 50 scripts with onUpdate against 50 calls of one onUpdate
//   idle SECONDS PAIRS ACKFILE   rounds alternating the engine (50 scripts) and the bare program, each
//                                between "measuring" and "done" marks at which run.sh reads CPU times
//                                and working sets from Linux
//   engine FOLDER                the engine at rest: 50 scripts loaded, polling at 250 ms (started by idle)
//   bare FILE                    the floor: a 250 ms multimedia timer handing its tick to the main thread,
//                                which reads the file on a kept-open handle (started by idle)
//   onecontrol FILE              the floor of a script host's memory: the bare program holding one
//                                Script Control with one script of the 50 compiled in it
//   windowfloor FILE MARKER      the floor of a script host with a window: the one-control program with
//                                a shown top-level window holding a list view of the common controls,
//                                and the shell's small icon of the script's type looked up once
//   memory ACKFILE               Corvel.exe, Corveltray.exe and Orbinet.exe, each with the one script after
//                                its first onUpdate, and both floors, each between "measuring" and
//                                "done" marks at which run.sh reads their private bytes from Linux
//   programs [BURSTS [STARTS]]   Corvel.exe and Corveltray.exe side by side, each copied with vespcom.dll
//                                into a folder of its own with the 50 scripts: assist round trip in the
//                                fast phase, start to the first onUpdate of all 50 scripts
// Run them with bench/scripting/run.sh.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/BareRead.h"
#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "base/Automation.h"
#include "base/Com.h"
#include "base/MessageLoop.h"
#include "scripting/U_ScriptHost.h"
#include "status/VespRecord.h"

using namespace testing_support;
using BenchClock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

namespace {

constexpr int kScripts = 50;
constexpr double kFastPeriodMs = 3.0, kNormalPeriodMs = 250.0;

// The value below which a share q of the samples lie.
double Quantile(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))];
}

// Sleeps about `us` microseconds. Sleep() counts whole milliseconds; under Wine the native delay
// call sleeps to the microsecond without a server round trip, fine enough to time a 3 ms period.
void Nap(double us) {
    using DelayFn = LONG(NTAPI*)(BOOLEAN, PLARGE_INTEGER);
    static const auto delay =
        reinterpret_cast<DelayFn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    LARGE_INTEGER relative;
    relative.QuadPart = -static_cast<LONGLONG>(us * 10);  // 100 ns units, negative: relative
    delay(FALSE, &relative);
}

using bench::BareRead;

// Scripts whose onUpdate does next to nothing, so that what the engine adds around the calls shows.
void WriteUpdateScripts(const std::filesystem::path& folder) {
    for (int i = 0; i < kScripts; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%02d.js", i);
        WriteFileBytes(folder / name, "var updates = 0;\nfunction onUpdate(vesp) { updates++; }\n");
    }
}

// The host's side of "vesp.dat": writes statuses as the host does (the whole record from offset 0, the
// file cut to its length) and reads replies, both on handles kept open.
class HostFile {
public:
    HostFile(const std::filesystem::path& path, HWND window)
        : window_(static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window))),
          write_(Open(path, GENERIC_READ | GENERIC_WRITE)), read_(Open(path, GENERIC_READ)) {}

    // A new status; returns its sequence number.
    std::uint16_t Write(char command, char character, const std::string& assist, const std::string& file) {
        vesp::TSentinelData data;
        data.SequenceNumber = ++sequence_;
        data.QuandHWND = window_;
        data.ReplyCode = command == vesp::kCommandAssist ? vesp::kReplyPending : ' ';
        data.QuandScreenStatus = 'n';
        data.QuandCommand = command;
        data.QuandCommandChar = character;
        data.ItemKind = vesp::kKindFile;
        data.NewFilename = file;
        data.AssistCommand = assist;
        const std::vector<std::uint8_t> bytes = vesp::EncodeRecord(data);
        // Cut to length first, then write: cut last, a reply written meanwhile (after a reader saw the
        // record complete) would lose its end to the cut or get stale bytes after it.
        LARGE_INTEGER zero{}, length{};
        length.QuadPart = static_cast<LONGLONG>(bytes.size());
        DWORD written = 0;
        if (!SetFilePointerEx(write_.get(), length, nullptr, FILE_BEGIN) || !SetEndOfFile(write_.get()) ||
            !SetFilePointerEx(write_.get(), zero, nullptr, FILE_BEGIN) ||
            !WriteFile(write_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            throw base::WinError(GetLastError(), L"writing the status");
        return sequence_;
    }

    // The record in the file now, or nothing while it is not a valid one. With `whole`, also nothing
    // while bytes follow the record: a writer that has not cut the file to length yet is not done.
    std::optional<vesp::TSentinelData> Read(bool whole = false) {
        const DWORD read = BareRead(read_.get(), buffer_);
        const vesp::DecodeOutcome outcome = vesp::DecodeRecord(std::span(buffer_.data(), read), nullptr);
        if (!outcome.IsValid() || (whole && outcome.RecordSize != read)) return std::nullopt;
        return outcome.Data;
    }

private:
    static base::UniqueFile Open(const std::filesystem::path& path, DWORD access) {
        base::UniqueFile file(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) throw base::WinError(GetLastError(), L"opening " + path.wstring());
        return file;
    }

    std::uint32_t window_;
    std::uint16_t sequence_ = 100;  // past the simulator's first status
    base::UniqueFile write_, read_;
    std::vector<std::uint8_t> buffer_;
};

// The simulator as the host that the status component finds, with a scripts folder beside it.
struct Setting {
    TempFolder temp;  // TEMP of this process and of what it starts
    std::unique_ptr<HostSim> host;
    std::filesystem::path scripts;
    Setting() {
        HostSimOptions quiet;
        quiet.extraArguments = L"--quiet";
        host = std::make_unique<HostSim>(temp / L"host", quiet);
        scripts = temp.MakeFolder(L"Scripts");
        WriteUpdateScripts(scripts);
    }
    std::string ItemPath() const { return Narrow(host->exePath().wstring()); }
};

// Collects the log lines that tell of a failure, so that a figure never hides one.
void WatchLog(scripting::TScriptHost& engine, std::vector<std::wstring>& failures) {
    engine.OnLog = [&failures](scripting::TLogEmitter*, const std::wstring& text, uint8_t level, int32_t) {
        if (level == 0 || text.find(L" while polling Vesp: ") != std::wstring::npos ||
            text.find(L"Error: ") != std::wstring::npos)
            failures.push_back(text);
    };
}

std::string Failures(const char* what, const std::vector<std::wstring>& failures) {
    if (failures.empty()) return {};
    return std::string(what) + ": the engine logged " + std::to_string(failures.size()) +
           " failures, the first: " + Narrow(failures[0]);
}

// The engine on a thread of its own with a message loop, as a front end runs it.
class EngineThread {
public:
    explicit EngineThread(const std::filesystem::path& scripts) : thread_([this, scripts] { Run(scripts); }) {
        while (state_ == kStarting) Sleep(1);
        if (state_ != kRunning) {
            thread_.join();
            throw std::runtime_error("the engine did not start: " + Narrow(error_));
        }
    }
    ~EngineThread() { Stop(); }
    // Ends the loop and frees the engine; then failures() may be read.
    void Stop() {
        if (!thread_.joinable()) return;
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    const std::vector<std::wstring>& failures() const { return failures_; }

private:
    enum State { kStarting, kRunning, kFailed };
    void Run(const std::filesystem::path& scripts) {
        try {
            base::ComInit com(COINIT_APARTMENTTHREADED);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before anyone posts to it
            threadId_ = GetCurrentThreadId();
            scripting::TScriptHost engine(scripts.wstring());
            WatchLog(engine, failures_);
            engine.SetActive(true);
            if (!engine.Active() || engine.Manager().Count() != kScripts) throw std::runtime_error("not active");
            state_ = kRunning;
            base::RunMessageLoop();  // as the hosts run it: it also waits on the folder watch
            engine.SetActive(false);
        } catch (const std::exception& e) {
            error_ = base::ErrorMessage(e);
            state_ = kFailed;
        }
    }

    std::atomic<State> state_{kStarting};
    std::atomic<DWORD> threadId_{0};
    std::vector<std::wstring> failures_;  // the engine thread's until it has ended
    std::wstring error_;
    std::thread thread_;
};

struct Spread {
    std::vector<double> ms;
    void Print(const char* what, double periodMs, const char* goal) const {
        const double median = Quantile(ms, 0.5), p99 = Quantile(ms, 0.99), p999 = Quantile(ms, 0.999);
        std::printf("%s: %zu samples, median %.2f ms (%.2f of the %g ms period), p99 %.2f ms (%.2f periods), "
                    "p99.9 %.2f ms (%.2f periods%s), max %.2f ms\n",
                    what, ms.size(), median, median / periodMs, periodMs, p99, p99 / periodMs, p999, p999 / periodMs, goal,
                    Quantile(ms, 1.0));
    }
};

// Writes one assist command and waits, reading the file every 100 us, until its answer is there and
// the file cut to its length (the reply is written, then cut: a status written in between would be
// cut too).
double RoundTrip(HostFile& file, const std::string& item) {
    const auto written = BenchClock::now();
    const std::uint16_t sequence = file.Write(vesp::kCommandAssist, 't', "seval JScript 6*7", item);
    for (;;) {
        if (auto record = file.Read(true); record && record->SequenceNumber == sequence && record->ReplyCode != vesp::kReplyPending) {
            const double ms = std::chrono::duration<double, std::milli>(BenchClock::now() - written).count();
            if (record->ReplyCode != vesp::kReplyText || record->AssistCommand != "42")
                throw std::runtime_error("reply '" + std::string(1, record->ReplyCode) + "' " + record->AssistCommand);
            return ms;
        }
        if (BenchClock::now() - written > 30s) {
            const auto now = file.Read();
            throw std::runtime_error("no reply within 30 s to status " + std::to_string(sequence) + "; the file holds " +
                                     (now ? std::to_string(now->SequenceNumber) + " '" + now->ReplyCode + "'" : "no record"));
        }
        Nap(100);
    }
}

void NapUntil(BenchClock::time_point until) {
    while (BenchClock::now() < until) Nap(std::min(1000.0, Micros(until - BenchClock::now()).count()));
}

int Assist(int bursts, int perBurst) {
    Setting setting;
    HostFile file(setting.host->statusPath(), setting.host->hwnd());
    const std::string item = setting.ItemPath();
    EngineThread engine(setting.scripts);
    std::mt19937 random(8);
    Spread fast, first;
    // Burst 0 warms up: the shared JScript control is made by the first built-in command.
    for (int burst = 0; burst <= bursts; ++burst) {
        // An ordinary status ends the fast phase; the idle stretch puts the next command at any point
        // of the 250 ms period.
        const auto ordinary = BenchClock::now();
        file.Write(vesp::kCommandUpdate, ' ', "", item);
        NapUntil(ordinary + std::chrono::microseconds(300000 + random() % 250000));
        const double opening = RoundTrip(file, item);
        if (burst > 0) first.ms.push_back(opening);
        for (int i = 1; i < perBurst; ++i) {
            // Any point of the 3 ms period: the timer restarts when the status is handled.
            Nap(random() % 3000);
            const double ms = RoundTrip(file, item);
            if (burst > 0) fast.ms.push_back(ms);
        }
    }
    engine.Stop();
    if (const std::string failed = Failures("assist", engine.failures()); !failed.empty()) {
        std::printf("%s\n", failed.c_str());
        return 1;
    }
    fast.Print("assist round trip, fast phase", kFastPeriodMs, "; goal < 2");
    first.Print("assist round trip, first of a burst after idle", kNormalPeriodMs, "");
    return 0;
}

int Fanout() {
    base::ComInit com(COINIT_APARTMENTTHREADED);
    Setting setting;
    HostFile file(setting.host->statusPath(), setting.host->hwnd());
    const std::string item = setting.ItemPath();
    scripting::TScriptHost engine(setting.scripts.wstring());
    std::vector<std::wstring> failures;
    WatchLog(engine, failures);
    // Opened and loaded, then ticked by hand: only the work of a status is timed.
    engine.SetActive(true);
    engine.SetActive(false);
    scripting::TVespPoller& poller = engine.Poller();
    scripting::TScript& one = engine.Manager().Items(0);
    if (engine.Manager().Count() != kScripts || !poller.StatusObject()) throw std::runtime_error("not loaded");

    constexpr int kRounds = 21, kStatuses = 20;
    std::vector<double> perStatus, perCalls;
    for (int round = 0; round <= kRounds; ++round) {
        double statusUs = 0, callsUs = 0;
        for (int i = 0; i < kStatuses; ++i) {
            file.Write(vesp::kCommandUpdate, ' ', "", item);
            const auto t0 = BenchClock::now();
            poller.Poll();
            const auto t1 = BenchClock::now();
            for (int call = 0; call < kScripts; ++call) one.CallUpdate(poller.StatusObject());
            const auto t2 = BenchClock::now();
            statusUs += Micros(t1 - t0).count();
            callsUs += Micros(t2 - t1).count();
        }
        if (round == 0) continue;  // warm-up
        perStatus.push_back(statusUs / kStatuses);
        perCalls.push_back(callsUs / kStatuses);
    }
    const base::Variant updates = one.Engine.Call(L"Eval", {base::Variant::FromString(L"updates")});
    const int expected = (kRounds + 1) * kStatuses * (kScripts + 1);
    if (!failures.empty() || updates.ToInt() != expected) {
        std::printf("fanout: %d updates of %d. %s\n", static_cast<int>(updates.ToInt()), expected, Failures("fanout", failures).c_str());
        return 1;
    }
    const double status = Quantile(perStatus, 0.5), calls = Quantile(perCalls, 0.5);
    std::printf("onUpdate fan-out: one status to %d scripts %.0f us (a tick: read, items, handlers), %d calls of one "
                "script's onUpdate %.0f us; ratio %.2f; the status %.2f%% of the 250 ms period\n",
                kScripts, status, kScripts, calls, status / calls, status / 10 / kNormalPeriodMs);
    return 0;
}

constexpr DWORD kWarmUpMs = 5000;

// Prints a mark for run.sh and waits until it has taken its readings: it then creates the file,
// which this deletes. So the program under measurement runs until after the last reading.
void Mark(const std::string& line, const std::wstring& ack) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (const auto end = BenchClock::now() + 60s; GetFileAttributesW(ack.c_str()) == INVALID_FILE_ATTRIBUTES; Sleep(10))
        if (BenchClock::now() > end) throw std::runtime_error("run.sh took no reading at: " + line);
    DeleteFileW(ack.c_str());
}

// A message-only window by which the driver tells that a child is up (the floors show no window).
constexpr wchar_t kReadyClass[] = L"ScriptingBenchReady";
void ShowReady() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kReadyClass;
    RegisterClassW(&wc);
    CreateWindowExW(0, kReadyClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// Waits up to 60 s for the child's message-only window of ShowReady.
bool WaitForReady(DWORD pid) {
    return WaitUntil(
        [pid] {
            for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, kReadyClass, nullptr)) != nullptr;) {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == pid) return true;
            }
            return false;
        },
        60s);
}

// One round: the program starts against the host, warms up, and runs idle between two marks.
void IdleRound(bool engine, Setting& setting, int seconds, const std::wstring& ack) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring arguments = engine ? L"engine \"" + setting.scripts.wstring() + L"\""
                                          : L"bare \"" + setting.host->statusPath().wstring() + L"\"";
    ChildProcess program(self, arguments);
    if (!WaitForReady(program.pid())) throw std::runtime_error("a child did not start");
    // Start-up work (loading, compiling, the first reads) is not idle cost.
    Sleep(kWarmUpMs);
    const std::string name = engine ? "engine" : "bare";
    Mark("measuring " + name + " pid=" + std::to_string(program.pid()), ack);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    Mark("done " + name, ack);
    program.Kill();
}

// Rounds alternate, the engine then the bare program, against the same host holding the same status,
// so that a change in the machine's load reaches both sides of a pair alike.
int Idle(int seconds, int pairs, const std::wstring& ack) {
    Setting setting;
    for (int pair = 0; pair < pairs; ++pair) {
        IdleRound(true, setting, seconds, ack);
        IdleRound(false, setting, seconds, ack);
    }
    std::printf("finished\n");
    std::fflush(stdout);
    return 0;
}

int Engine(const std::wstring& scripts) {
    base::ComInit com(COINIT_APARTMENTTHREADED);
    scripting::TScriptHost engine(scripts);
    engine.SetActive(true);
    if (!engine.Active() || engine.Manager().Count() != kScripts) return 1;
    ShowReady();
    base::RunMessageLoop();  // as the hosts run it: it also waits on the folder watch
    return 0;
}

// The one script of the memory measure, in each host and in its floor alike: it leaves `marker` at
// its first update, as the start scripts do.
std::string OneScript(const std::filesystem::path& marker) {
    std::string path;
    for (const char c : Narrow(marker.wstring())) path += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "var updates = 0;\nfunction onUpdate(vesp) {\n  if (updates++ == 0)\n"
           "    new ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + path + "\", true).Close();\n}\n";
}

constexpr UINT kTick = WM_APP + 1;
DWORD mainThread = 0;
void CALLBACK BareTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { PostThreadMessageW(mainThread, kTick, 0, 0); }

// What any window of a script host that lists its scripts costs before it does anything of its own:
// a shown top-level window (under Wine its thread's X connection), the common controls (a list view:
// under Wine the library's start loads pictures of its own) and the shell's small icon of a script's
// type (the first lookup builds the shell's icon cache).
// The common controls are loaded here only: linked, they would be loaded by every floor of this program.
void ShowScriptListWindow() {
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    if (!library) throw std::runtime_error("comctl32.dll did not load");
    const auto initialise = reinterpret_cast<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    const auto createList = reinterpret_cast<HIMAGELIST(WINAPI*)(int, int, UINT, int, int)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ImageList_Create")));
    const auto replaceIcon = reinterpret_cast<int(WINAPI*)(HIMAGELIST, int, HICON)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ImageList_ReplaceIcon")));
    if (!initialise || !createList || !replaceIcon) throw std::runtime_error("comctl32.dll lacks a function");
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    initialise(&controls);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"ScriptingBenchWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"floor", WS_OVERLAPPEDWINDOW, 0, 0, 565, 476, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 185, 200,
                                window, nullptr, wc.hInstance, nullptr);
    const int side = GetSystemMetrics(SM_CXSMICON);
    HIMAGELIST icons = createList(side, side, ILC_COLOR32 | ILC_MASK, 1, 1);
    SHFILEINFOW shell{};
    if (SHGetFileInfoW(L"one.js", FILE_ATTRIBUTE_NORMAL, &shell, sizeof(shell),
                       SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON) && shell.hIcon) {
        replaceIcon(icons, -1, shell.hIcon);
        DestroyIcon(shell.hIcon);
    }
    ListView_SetImageList(list, icons, LVSIL_SMALL);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = 160;
    ListView_InsertColumn(list, 0, &column);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.pszText = const_cast<wchar_t*>(L"one.js");
    ListView_InsertItem(list, &item);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

int Bare(const std::wstring& path, bool withControl = false, const std::filesystem::path& markerOf = {},
         bool withWindow = false) {
    std::optional<base::ComInit> com;
    base::Dispatch control;
    if (withWindow) ShowScriptListWindow();
    if (withControl) {
        com.emplace(COINIT_APARTMENTTHREADED);
        control = base::CreateObject(L"MSScriptControl.ScriptControl");
        control.Put(L"Language", base::Variant::FromString(L"JScript"));
        control.Call(L"AddCode", {base::Variant::FromString(Widen(OneScript(markerOf)))});
        // As a host calls it at its first status.
        control.GetObject(L"CodeObject").Call(L"onUpdate", {base::Variant()});
    }
    base::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<std::uint8_t> buffer;
    mainThread = GetCurrentThreadId();
    ShowReady();
    if (!timeSetEvent(250, 10, BareTimer, 0, TIME_PERIODIC)) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kTick) {
            BareRead(file.get(), buffer);
            continue;
        }
        DispatchMessageW(&msg);
    }
    return 0;
}

// ---------------------------------------------------------------- the programs

// The 50 scripts, the last of which leaves `marker` at its first update: by then every script's
// onUpdate has run once (the hosts call them in name order).
void WriteStartScripts(const std::filesystem::path& folder, const std::filesystem::path& marker) {
    WriteUpdateScripts(folder);
    char name[16];
    std::snprintf(name, sizeof name, "s%02d.js", kScripts - 1);
    WriteFileBytes(folder / name, OneScript(marker));
}

// One program under measurement: its folder (the exe, the component, "Scripts") in the setting's TEMP.
struct Program {
    std::string name;
    std::filesystem::path exe;
    std::wstring arguments;
};

// The program copied with the component into a folder of its own, with the 50 start scripts, or with
// only the one script (`one`) that the memory floor holds too.
Program Install(const Setting& setting, const std::wstring& exeName, bool one = false, std::wstring arguments = L"") {
    const std::wstring name = L"app-" + exeName + (one ? L"-one" : L"") + (arguments.empty() ? L"" : L"-hidden");
    const std::filesystem::path folder = setting.temp.MakeFolder(name);
    std::filesystem::copy_file(ProgramPath(exeName), folder / exeName, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(ProgramPath(L"vespcom.dll"), folder / L"vespcom.dll",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path scripts = setting.temp.MakeFolder(name + L"/Scripts");
    if (one) WriteFileBytes(scripts / L"one.js", OneScript(folder / L"started.txt"));
    else WriteStartScripts(scripts, folder / L"started.txt");
    return {Narrow(exeName), folder / exeName, std::move(arguments)};
}

std::filesystem::path MarkerOf(const Program& program) { return program.exe.parent_path() / L"started.txt"; }

// Starts the program while new statuses arrive every 20 ms; the time until every script's first
// onUpdate has run. The program is left running.
double StartToFirstUpdate(const Program& program, HostFile& file, const std::string& item,
                          std::unique_ptr<ChildProcess>& running) {
    const std::filesystem::path marker = MarkerOf(program);
    std::filesystem::remove(marker);
    const auto started = BenchClock::now();
    running = std::make_unique<ChildProcess>(program.exe, program.arguments);
    auto written = started;
    while (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (BenchClock::now() - started > 60s) {
            const auto error = marker.parent_path() / L"error.txt";
            throw std::runtime_error(program.name + ": no onUpdate within 60 s" +
                                     (std::filesystem::exists(error) ? ": " + ReadFileBytes(error) : std::string()));
        }
        if (BenchClock::now() - written > 20ms) {
            file.Write(vesp::kCommandUpdate, ' ', "", item);
            written = BenchClock::now();
        }
        Nap(500);
    }
    return std::chrono::duration<double, std::milli>(BenchClock::now() - started).count();
}

// The fast-phase round trips against a running program, as Assist measures the engine.
Spread FastRoundTrips(HostFile& file, const std::string& item, int bursts, int perBurst, std::mt19937& random) {
    Spread fast;
    for (int burst = 0; burst <= bursts; ++burst) {
        file.Write(vesp::kCommandUpdate, ' ', "", item);
        Nap(300000);
        RoundTrip(file, item);  // the first of the burst, at the 250 ms period
        for (int i = 1; i < perBurst; ++i) {
            Nap(random() % 3000);
            const double ms = RoundTrip(file, item);
            if (burst > 0) fast.ms.push_back(ms);
        }
    }
    return fast;
}

// Private bytes at rest: each program started with the one script, its first onUpdate done, a few
// seconds to settle; then the floor, one Script Control holding the same script.
int Memory(const std::wstring& ack) {
    Setting setting;
    HostFile file(setting.host->statusPath(), setting.host->hwnd());
    const std::string item = setting.ItemPath();
    const std::vector<Program> programs{Install(setting, L"Corvel.exe", true), Install(setting, L"Corveltray.exe", true),
                                        Install(setting, L"Orbinet.exe", true)};
    for (const Program& program : programs) {
        std::unique_ptr<ChildProcess> running;
        StartToFirstUpdate(program, file, item, running);
        Sleep(kWarmUpMs);
        Mark("measuring " + program.name + " pid=" + std::to_string(running->pid()), ack);
        Mark("done " + program.name, ack);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Each floor (the mode of this program that plays it) once its script has run.
    for (const std::string mode : {"onecontrol", "windowfloor"}) {
        const std::filesystem::path marker = setting.temp / (mode + "-started.txt");
        ChildProcess floor(self, Widen(mode) + L" \"" + setting.host->statusPath().wstring() + L"\" \"" +
                                     marker.wstring() + L"\"");
        if (!WaitForReady(floor.pid())) throw std::runtime_error(mode + ": the floor did not start");
        Sleep(kWarmUpMs);
        if (!std::filesystem::exists(marker)) throw std::runtime_error(mode + ": the floor's script did not run");
        Mark("measuring " + mode + " pid=" + std::to_string(floor.pid()), ack);
        Mark("done " + mode, ack);
        floor.Kill();
    }
    std::printf("finished\n");
    std::fflush(stdout);
    return 0;
}

// CPU at rest: rounds alternating Corvel (its window shown, or with "/hide" only its icon) and
// Corveltray, each with the 50 scripts, between marks at which run.sh reads CPU times from Linux.
int HostIdle(int seconds, int pairs, const std::wstring& ack, bool hidden) {
    Setting setting;
    HostFile file(setting.host->statusPath(), setting.host->hwnd());
    const std::string item = setting.ItemPath();
    const std::vector<Program> programs{Install(setting, L"Corvel.exe", false, hidden ? L"/hide" : L""),
                                        Install(setting, L"Corveltray.exe")};
    for (int pair = 0; pair < pairs; ++pair) {
        for (const Program& program : programs) {
            std::unique_ptr<ChildProcess> running;
            StartToFirstUpdate(program, file, item, running);
            Sleep(kWarmUpMs);
            Mark("measuring " + program.name + " pid=" + std::to_string(running->pid()), ack);
            Sleep(static_cast<DWORD>(seconds) * 1000);
            Mark("done " + program.name, ack);
        }
    }
    std::printf("finished\n");
    std::fflush(stdout);
    return 0;
}

int Programs(int bursts, int starts, int perBurst) {
    Setting setting;
    HostFile file(setting.host->statusPath(), setting.host->hwnd());
    const std::string item = setting.ItemPath();
    const std::vector<Program> programs{Install(setting, L"Corvel.exe"), Install(setting, L"Corveltray.exe")};
    std::mt19937 random(8);
    // Starts alternate between the programs so that a change in the machine's load reaches both alike.
    std::vector<std::vector<double>> startMs(programs.size());
    for (int round = 0; round <= starts; ++round) {
        for (size_t p = 0; p < programs.size(); ++p) {
            std::unique_ptr<ChildProcess> running;
            const double ms = StartToFirstUpdate(programs[p], file, item, running);
            if (round > 0) startMs[p].push_back(ms);  // round 0 warms the caches up
        }
    }
    for (size_t p = 0; p < programs.size(); ++p) {
        std::unique_ptr<ChildProcess> running;
        StartToFirstUpdate(programs[p], file, item, running);
        Sleep(1000);
        const Spread fast = FastRoundTrips(file, item, bursts, perBurst, random);
        fast.Print((programs[p].name + ": assist round trip, fast phases of " + std::to_string(perBurst) + " commands").c_str(),
                   kFastPeriodMs, "; goal p99.9 <= 2");
        std::printf("%s: start to the first onUpdate of %d scripts: median %.0f ms of %d starts (against Corveltray %.2f)\n",
                    programs[p].name.c_str(), kScripts, Quantile(startMs[p], 0.5), starts,
                    Quantile(startMs[p], 0.5) / Quantile(startMs[1], 0.5));
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        const std::wstring command = argc > 1 ? argv[1] : L"";
        const auto number = [&](int index, int otherwise) { return argc > index ? _wtoi(argv[index]) : otherwise; };
        if (command == L"assist") return Assist(number(2, 60), number(3, 25));
        if (command == L"fanout") return Fanout();
        if (command == L"idle" && argc > 4) return Idle(_wtoi(argv[2]), _wtoi(argv[3]), argv[4]);
        if (command == L"engine" && argc > 2) return Engine(argv[2]);
        if (command == L"bare" && argc > 2) return Bare(argv[2]);
        if (command == L"onecontrol" && argc > 3) return Bare(argv[2], true, argv[3]);
        if (command == L"windowfloor" && argc > 3) return Bare(argv[2], true, argv[3], true);
        if (command == L"memory" && argc > 2) return Memory(argv[2]);
        if (command == L"programs") return Programs(number(2, 20), number(3, 5), number(4, 25));
        if (command == L"hostidle" && argc > 4) return HostIdle(_wtoi(argv[2]), _wtoi(argv[3]), argv[4], argc > 5 && std::wcscmp(argv[5], L"hide") == 0);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", Narrow(base::ErrorMessage(e)).c_str());
        return 1;
    }
    std::printf("usage: scripting_bench assist [BURSTS [PER_BURST]] | fanout | idle SECONDS PAIRS ACKFILE | "
                "engine FOLDER | bare FILE | onecontrol FILE MARKER | windowfloor FILE MARKER | memory ACKFILE | programs [BURSTS [STARTS [PER_BURST]]] | "
                "hostidle SECONDS PAIRS ACKFILE [hide]\n");
    return 2;
}
