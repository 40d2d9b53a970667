// Rubrant's costs, each measured side by side with the floor, the least any program must do for
// the same work: one 50 ms timer with a seek and a read of each status file on a kept-open handle,
// the title each host window has as the system keeps it every 500 ms, the process-id folders
// listed every 3 s, a message-only window (Rubrant shows none), a notification icon, and a new
// title sent when a file changes.
//   poll              one unchanged-status Poll against the bare seek and read
//   latency [N]       status write to new title with three hosts, Rubrant and the floor in turn:
//                     median and 99th percentile, writes spread over the whole poll period; and
//                     start to first titles
//   idle SECONDS PAIRS ACKFILE HOSTS STALE
//                     HOSTS hosts, then rounds alternating Rubrant and the floor (STALE 0), or
//                     Rubrant with STALE folders of crashed hosts in its temporary folder and
//                     Rubrant without; each round between "measuring" and "done" marks at which
//                     run.sh reads CPU times from Linux
//   bare FILE...      the floor program
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/BareRead.h"
#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "base/Module.h"
#include "base/Text.h"
#include "status/VespIntf.h"
#include "status/VespRecord.h"

using namespace testing_support;
using namespace std::chrono_literals;
using BenchClock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

std::string RecordBytes(std::uint16_t sequence, std::uint32_t window, const std::string& file) {
    vesp::TSentinelData data;
    data.SequenceNumber = sequence;
    data.QuandHWND = window;
    data.ReplyCode = ' ';
    data.QuandScreenStatus = 'n';
    data.QuandCommand = '@';
    data.QuandCommandChar = ' ';
    data.ItemKind = 'F';
    data.NewFilename = file;
    const std::vector<std::uint8_t> bytes = vesp::EncodeRecord(data);
    return std::string(bytes.begin(), bytes.end());
}

using bench::BareRead;

int Poll() {
    TempFolder temp(false);
    const std::filesystem::path path = temp / L"vesp.dat";
    WriteFileBytes(path, RecordBytes(1, 0x1234, "C:\\work\\projects\\readme.txt"));
    auto sentinel = std::make_unique<vesp::TSentinel>(base::ToNarrow(path.wstring(), CP_ACP), nullptr, 50);
    sentinel->Poll();  // takes the pair; every later poll finds the file unchanged
    base::UniqueFile bare(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<std::uint8_t> buffer;
    constexpr int kRounds = 21, kCalls = 2000;
    std::vector<double> polls, reads;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = BenchClock::now();
        for (int i = 0; i < kCalls; ++i) sentinel->Poll();
        auto t1 = BenchClock::now();
        for (int i = 0; i < kCalls; ++i) BareRead(bare.get(), buffer);
        auto t2 = BenchClock::now();
        polls.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kCalls);
        reads.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kCalls);
    }
    const double poll = Median(polls), read = Median(reads);
    std::printf("poll: unchanged Poll %.2f us, bare seek+read %.2f us, ratio %.2f (goal <= 1.5)\n", poll, read,
                poll / read);
    return 0;
}

std::wstring Expected(const std::string& file) { return base::ToWide(file, CP_ACP) + L"  - Quandrel v3.70"; }
std::string ExpectedNarrow(const std::string& file) { return file + "  - Quandrel v3.70"; }

struct Hosts {
    TempFolder temp;  // TEMP of the hosts and of Rubrant
    std::vector<std::unique_ptr<HostSim>> sims;
    explicit Hosts(int count) {
        HostSimOptions quiet;
        quiet.extraArguments = L"--quiet";
        for (int i = 0; i < count; ++i)
            sims.push_back(std::make_unique<HostSim>(temp.MakeFolder(L"Host" + std::to_wstring(i)), quiet));
    }
};

// A temporary folder holding the hosts' process-id folders and, beside them, the folders that
// crashed hosts leave behind: each with a "QDL.PID" naming a process that no longer runs.
struct StaleTemp {
    TempFolder temp{false};
    StaleTemp(const Hosts& hosts, int stale) {
        namespace fs = std::filesystem;
        for (const auto& sim : hosts.sims) {
            const fs::path folder = sim->pidFile().parent_path();
            fs::create_directories(temp / folder.filename());
            fs::copy_file(sim->pidFile(), temp / folder.filename() / L"QDL.PID");
        }
        for (int i = 0; i < stale; ++i) {
            wchar_t name[16], pid[8];
            std::swprintf(name, 16, L"QNDT%03X", 0x100 + i);  // the hosts' names are 3 letters or digits, never these
            std::swprintf(pid, 8, L"%04X", 0x8000 + i);        // far above the ids Wine gives out
            const fs::path folder = temp / name;
            if (fs::exists(folder)) continue;
            fs::create_directories(folder);
            WriteFileBytes(folder / L"QDL.PID", Narrow(pid));
        }
    }
};

// Rubrant, with another temporary folder when given (the hosts' own otherwise).
std::unique_ptr<ChildProcess> StartRubrant(const std::filesystem::path& temp = {}) {
    ChildProcess::Options options;
    if (!temp.empty()) options.environment = {{L"TEMP", temp.wstring()}, {L"TMP", temp.wstring()}};
    auto rubrant = std::make_unique<ChildProcess>(ProgramPath(L"Rubrant.exe"), L"", options);
    if (!WaitForMessageWindow(rubrant->pid(), L"TfrmMain")) throw std::runtime_error("Rubrant did not start");
    return rubrant;
}

// The floor program over the hosts' status files.
std::unique_ptr<ChildProcess> StartFloor(const Hosts& hosts) {
    std::wstring arguments = L"bare";
    for (const auto& sim : hosts.sims) arguments += L" \"" + sim->statusPath().wstring() + L"\"";
    auto program = std::make_unique<ChildProcess>(base::ModulePath(), arguments);
    if (!WaitForMessageWindow(program->pid(), L"BareReader")) throw std::runtime_error("the floor program did not start");
    return program;
}

void ExitRubrant(ChildProcess& rubrant) {
    if (auto form = WaitForMessageWindow(rubrant.pid(), L"TfrmMain", 5s)) PostMessageW(*form, WM_CLOSE, 0, 0);
    rubrant.WaitForExit();
}

// Status write to title for one program over the three hosts. Each write comes at another offset
// from the last title seen (which follows a poll closely), spread over more than the 50 ms period,
// so that the slowest phase is in the sample.
std::vector<double> LatencySamples(Hosts& hosts, int samples, std::uint16_t& sequence) {
    std::vector<double> latencies;
    for (int i = 0; i < samples; ++i) {
        HostSim& host = *hosts.sims[i % hosts.sims.size()];
        const std::string file = "C:\\bench\\item-" + std::to_string(sequence) + ".txt";
        const std::wstring expected = Expected(file);
        const std::string bytes = RecordBytes(++sequence, static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(host.hwnd())), file);
        const auto written = BenchClock::now();
        WriteFileBytes(host.statusPath(), bytes);
        while (WindowText(host.hwnd()) != expected) {
            if (BenchClock::now() - written > 5s) throw std::runtime_error("no title for sample " + std::to_string(i));
            Sleep(1);
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - written).count());
        Sleep(static_cast<DWORD>((i * 37) % 61));  // 0 to 60 ms, every value in turn
    }
    return latencies;
}

// Start of the program to every host titled (each host holds a new status the program must show).
double StartToTitles(Hosts& hosts, bool rubrant, std::uint16_t& sequence) {
    std::vector<std::wstring> expected;
    for (auto& sim : hosts.sims) {
        const std::string file = "C:\\bench\\start-" + std::to_string(sequence) + ".txt";
        WriteFileBytes(sim->statusPath(), RecordBytes(++sequence, static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(sim->hwnd())), file));
        expected.push_back(Expected(file));
    }
    const auto started = BenchClock::now();
    std::unique_ptr<ChildProcess> program = rubrant ? StartRubrant() : StartFloor(hosts);
    for (size_t i = 0; i < hosts.sims.size(); ++i)
        while (WindowText(hosts.sims[i]->hwnd()) != expected[i]) {
            if (BenchClock::now() - started > 20s) throw std::runtime_error("no first title");
            Sleep(1);
        }
    const double ms = std::chrono::duration<double, std::milli>(BenchClock::now() - started).count();
    if (rubrant) ExitRubrant(*program);
    else program->Kill();
    return ms;
}

int Latency(int samples) {
    Hosts hosts(3);
    std::uint16_t sequence = 1000;
    std::vector<double> rubrantStarts, floorStarts;
    for (int round = 0; round < 3; ++round) {
        rubrantStarts.push_back(StartToTitles(hosts, true, sequence));
        floorStarts.push_back(StartToTitles(hosts, false, sequence));
    }
    std::printf("start to first titles, 3 hosts, median of 3: Rubrant %.0f ms, floor %.0f ms, ratio %.2f\n",
                Median(rubrantStarts), Median(floorStarts), Median(rubrantStarts) / Median(floorStarts));
    // Halves in turn, so that a change in the machine's load reaches both alike.
    std::vector<double> rubrant, floor;
    for (int half = 0; half < 2; ++half) {
        {
            auto program = StartRubrant();
            LatencySamples(hosts, 3, sequence);  // served once: the program is up
            auto got = LatencySamples(hosts, samples / 2, sequence);
            rubrant.insert(rubrant.end(), got.begin(), got.end());
            ExitRubrant(*program);
        }
        {
            auto program = StartFloor(hosts);
            LatencySamples(hosts, 3, sequence);
            auto got = LatencySamples(hosts, samples / 2, sequence);
            floor.insert(floor.end(), got.begin(), got.end());
            program->Kill();
        }
    }
    std::printf("latency: %zu samples each, 3 hosts: Rubrant median %.1f ms, p99 %.1f ms; floor median %.1f ms, "
                "p99 %.1f ms; ratios %.2f and %.2f\n",
                rubrant.size(), Median(rubrant), Percentile(rubrant, 0.99), Median(floor), Percentile(floor, 0.99),
                Median(rubrant) / Median(floor), Percentile(rubrant, 0.99) / Percentile(floor, 0.99));
    return 0;
}

constexpr DWORD kWarmUpMs = 5000;

// run.sh reads the CPU times at each mark, then creates the file; this waits for it and deletes it,
// so the program under measurement runs until after the last reading.
void WaitForReading(const std::wstring& ack) {
    const auto end = BenchClock::now() + 60s;
    while (GetFileAttributesW(ack.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (BenchClock::now() > end) throw std::runtime_error("no reading from run.sh");
        Sleep(10);
    }
    DeleteFileW(ack.c_str());
}

enum class Side { Rubrant, Floor, RubrantStale };

// One round: the program starts against the hosts, warms up, and runs idle between two marks.
void IdleRound(Side side, Hosts& hosts, const StaleTemp* stale, const std::vector<std::string>& files, int seconds,
               const std::wstring& ack) {
    std::unique_ptr<ChildProcess> program;
    if (side == Side::Floor) {
        program = StartFloor(hosts);
    } else {
        program = StartRubrant(side == Side::RubrantStale ? stale->temp.path() : std::filesystem::path());
        // Served once, then idle: every host titled.
        for (size_t i = 0; i < hosts.sims.size(); ++i)
            if (!WaitUntil([&] { return WindowText(hosts.sims[i]->hwnd()) == Expected(files[i]); }))
                throw std::runtime_error("a host was not titled");
    }
    // Start-up work (loading, the first scans, the hosts repainting their new titles) is not idle cost.
    Sleep(kWarmUpMs);
    const char* name = side == Side::Floor ? "bare" : side == Side::Rubrant ? "rubrant" : "rubrant-stale";
    std::printf("measuring %s pid=%lu\n", name, static_cast<unsigned long>(program->pid()));
    std::fflush(stdout);
    WaitForReading(ack);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    std::printf("done %s\n", name);
    std::fflush(stdout);
    WaitForReading(ack);
    if (side == Side::Floor) program->Kill();
    else ExitRubrant(*program);
}

// Rounds alternate against the same hosts holding the same statuses, so that a change in the
// machine's load reaches both sides of a pair alike: Rubrant then the floor, or, with stale
// folders, Rubrant among them then Rubrant without.
int Idle(int seconds, int pairs, const std::wstring& ack, int hostCount, int staleCount) {
    Hosts hosts(hostCount);
    std::vector<std::string> files;
    for (size_t i = 0; i < hosts.sims.size(); ++i) {
        files.push_back("C:\\bench\\idle-" + std::to_string(i) + ".txt");
        hosts.sims[i]->Status("file=" + files.back());
    }
    std::unique_ptr<StaleTemp> stale;
    if (staleCount > 0) stale = std::make_unique<StaleTemp>(hosts, staleCount);
    for (int pair = 0; pair < pairs; ++pair) {
        IdleRound(stale ? Side::RubrantStale : Side::Rubrant, hosts, stale.get(), files, seconds, ack);
        IdleRound(stale ? Side::Rubrant : Side::Floor, hosts, stale.get(), files, seconds, ack);
    }
    std::printf("finished\n");
    std::fflush(stdout);
    return 0;
}

struct BareFile {
    base::UniqueFile handle;
    HWND window = nullptr;
    std::uint16_t sequence = 0;
};

// The least a scan for hosts does every 3 s: the temporary folder's write time, its "QNDT???"
// folders listed again only when it moved, and each listed folder's process-id file looked at
// (a host may write a new one into an old folder).
struct PidScan {
    std::wstring temp;
    ULONGLONG listed = ~0ull;
    std::vector<std::wstring> pidFiles;

    void operator()() {
        WIN32_FILE_ATTRIBUTE_DATA folder{};
        if (!GetFileAttributesExW(temp.c_str(), GetFileExInfoStandard, &folder)) return;
        const ULONGLONG stamp = (ULONGLONG{folder.ftLastWriteTime.dwHighDateTime} << 32) | folder.ftLastWriteTime.dwLowDateTime;
        if (stamp != listed) {
            listed = stamp;
            pidFiles.clear();
            WIN32_FIND_DATAW found{};
            const HANDLE listing = FindFirstFileExW((temp + L"QNDT???").c_str(), FindExInfoBasic, &found,
                                                    FindExSearchLimitToDirectories, nullptr, 0);
            if (listing != INVALID_HANDLE_VALUE) {
                do pidFiles.push_back(temp + found.cFileName + L"\\QDL.PID");
                while (FindNextFileW(listing, &found));
                FindClose(listing);
            }
        }
        for (const std::wstring& pidFile : pidFiles) {
            WIN32_FILE_ATTRIBUTE_DATA pid{};
            GetFileAttributesExW(pidFile.c_str(), GetFileExInfoStandard, &pid);
        }
    }
};

// The floor: one 50 ms timer reads every file on a kept-open handle; a changed record sends the
// new title to the window it names; every tenth tick the title each window has, as the system
// keeps it, is read; every 3 s the process-id folders are scanned; a message-only window and a
// notification icon, as any tray program without a window has. The first read is at once.
int Bare(int argc, wchar_t** argv) {
    std::vector<BareFile> files;
    for (int i = 2; i < argc; ++i)
        files.push_back({base::UniqueFile(CreateFileW(argv[i], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, 0, nullptr)), nullptr, 0});
    std::vector<std::uint8_t> buffer;  // one for all files, as they are read one after another
    wchar_t tempPath[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, tempPath);
    PidScan scan{tempPath};
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareReader";
    RegisterClassW(&wc);
    const HWND window = CreateWindowExW(0, L"BareReader", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = WM_APP;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wcscpy(icon.szTip, L"floor");
    Shell_NotifyIconW(NIM_ADD, &icon);
    int ticks = 0;
    auto tick = [&] {
        if (ticks % 60 == 0) scan();
        if (++ticks % 10 == 0) {
            for (const BareFile& file : files) {
                wchar_t kept[16] = L"";
                if (file.window) GetWindowTextW(file.window, kept, 16);
            }
        }
        for (BareFile& file : files) {
            const DWORD read = bench::BareRead(file.handle.get(), buffer);
            vesp::TSeenPair pair{file.sequence, static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(file.window))};
            const vesp::DecodeOutcome outcome = vesp::DecodeRecord(std::span(buffer.data(), read), &pair);
            file.sequence = pair.SequenceNumber;
            file.window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(pair.QuandHWND));
            if (!outcome.IsValid()) continue;
            const std::wstring title = base::ToWide(ExpectedNarrow(outcome.Data.NewFilename), CP_ACP);
            DWORD_PTR result = 0;
            SendMessageTimeoutW(file.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()), SMTO_ABORTIFHUNG,
                                1000, &result);
        }
    };
    tick();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == timer) {
            tick();
            continue;
        }
        DispatchMessageW(&msg);
    }
    Shell_NotifyIconW(NIM_DELETE, &icon);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        const std::wstring command = argc > 1 ? argv[1] : L"";
        if (command == L"poll") return Poll();
        if (command == L"latency") return Latency(argc > 2 ? _wtoi(argv[2]) : 150);
        if (command == L"idle" && argc > 6)
            return Idle(_wtoi(argv[2]), _wtoi(argv[3]), argv[4], _wtoi(argv[5]), _wtoi(argv[6]));
        if (command == L"bare") return Bare(argc, argv);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    std::printf("usage: rubrant_bench poll | latency [N] | idle SECONDS PAIRS ACKFILE HOSTS STALE | bare FILE...\n");
    return 2;
}
