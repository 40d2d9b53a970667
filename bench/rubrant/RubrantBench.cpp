// Rubrant's costs, each measured side by side with the least the same work can cost:
//   poll              one unchanged-status Poll against the bare size query, seek and read
//   latency [N]       status write to new title with three hosts: median and 99th percentile
//   idle SECONDS PAIRS ACKFILE
//                     three hosts, then rounds alternating Rubrant and the bare reader, each
//                     between "measuring" and "done" marks at which run.sh reads CPU times from Linux
//   bare FILE...      the bare reader: the same kept-open reads on 50 ms thread timers, nothing else
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HostSim.h"
#include "TestSupport.h"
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

// The least a poll must do: size query, seek, read on a handle kept open.
void BareRead(HANDLE file, std::vector<std::uint8_t>& buffer) {
    LARGE_INTEGER size{}, zero{};
    GetFileSizeEx(file, &size);
    SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
    buffer.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
}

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
    std::printf("poll: unchanged Poll %.2f us, bare size+seek+read %.2f us, ratio %.2f (goal <= 1.5)\n", poll, read,
                poll / read);
    return 0;
}

std::wstring Expected(const std::string& file) { return base::ToWide(file, CP_ACP) + L"  - Quandrel v3.70"; }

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

std::unique_ptr<ChildProcess> StartRubrant() {
    auto rubrant = std::make_unique<ChildProcess>(ProgramPath(L"Rubrant.exe"));
    if (!WaitForWindow(rubrant->pid(), L"TfrmMain")) throw std::runtime_error("Rubrant did not start");
    return rubrant;
}

void ExitRubrant(ChildProcess& rubrant) {
    if (auto form = WaitForWindow(rubrant.pid(), L"TfrmMain", 5s)) PostMessageW(*form, WM_CLOSE, 0, 0);
    rubrant.WaitForExit();
}

int Latency(int samples) {
    Hosts hosts(3);
    auto rubrant = StartRubrant();
    std::vector<double> latencies;
    std::uint16_t sequence = 1000;
    for (int i = 0; i < samples; ++i) {
        HostSim& host = *hosts.sims[i % hosts.sims.size()];
        const std::string file = "C:\\bench\\item-" + std::to_string(i) + ".txt";
        const std::wstring expected = Expected(file);
        const std::string bytes = RecordBytes(++sequence, static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(host.hwnd())), file);
        const auto written = BenchClock::now();
        WriteFileBytes(host.statusPath(), bytes);
        while (WindowText(host.hwnd()) != expected) {
            if (BenchClock::now() - written > 5s) {
                std::printf("latency: no title for sample %d\n", i);
                return 1;
            }
            Sleep(1);
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - written).count());
        // A random phase against the 50 ms poll, so the samples spread over the whole period.
        Sleep(static_cast<DWORD>(7 + (i * 13) % 37));
    }
    ExitRubrant(*rubrant);
    const double median = Median(latencies), p99 = Percentile(latencies, 0.99);
    std::printf("latency: %d samples, 3 hosts: median %.1f ms (%.2f of the 50 ms poll), p99 %.1f ms (%.2f)\n", samples,
                median, median / 50.0, p99, p99 / 50.0);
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

// One round: the program starts against the hosts, warms up, and runs idle between two marks.
void IdleRound(bool rubrant, Hosts& hosts, const std::vector<std::string>& files, int seconds, const std::wstring& ack) {
    std::unique_ptr<ChildProcess> program;
    if (rubrant) {
        program = StartRubrant();
        // Served once, then idle: every host titled.
        for (size_t i = 0; i < hosts.sims.size(); ++i)
            if (!WaitUntil([&] { return WindowText(hosts.sims[i]->hwnd()) == Expected(files[i]); }))
                throw std::runtime_error("a host was not titled");
    } else {
        std::wstring arguments = L"bare";
        for (auto& sim : hosts.sims) arguments += L" \"" + sim->statusPath().wstring() + L"\"";
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        program = std::make_unique<ChildProcess>(self, arguments);
        if (!WaitForWindow(program->pid(), L"BareReader")) throw std::runtime_error("the bare reader did not start");
    }
    // Start-up work (loading, the first scans, the hosts repainting their new titles) is not idle cost.
    Sleep(kWarmUpMs);
    const char* name = rubrant ? "rubrant" : "bare";
    std::printf("measuring %s pid=%lu\n", name, static_cast<unsigned long>(program->pid()));
    std::fflush(stdout);
    WaitForReading(ack);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    std::printf("done %s\n", name);
    std::fflush(stdout);
    WaitForReading(ack);
    if (rubrant) ExitRubrant(*program);
    else program->Kill();
}

// Rounds alternate, Rubrant then the bare reader, against the same three hosts holding the same
// statuses, so that a change in the machine's load reaches both sides of a pair alike.
int Idle(int seconds, int pairs, const std::wstring& ack) {
    Hosts hosts(3);
    std::vector<std::string> files;
    for (size_t i = 0; i < hosts.sims.size(); ++i) {
        files.push_back("C:\\bench\\idle-" + std::to_string(i) + ".txt");
        hosts.sims[i]->Status("file=" + files.back());
    }
    for (int pair = 0; pair < pairs; ++pair) {
        IdleRound(true, hosts, files, seconds, ack);
        IdleRound(false, hosts, files, seconds, ack);
    }
    std::printf("finished\n");
    std::fflush(stdout);
    return 0;
}

struct BareFile {
    base::UniqueFile handle;
    std::vector<std::uint8_t> buffer;
};
int Bare(int argc, wchar_t** argv) {
    std::vector<BareFile> files;
    for (int i = 2; i < argc; ++i)
        files.push_back({base::UniqueFile(CreateFileW(argv[i], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, 0, nullptr)), {}});
    // A hidden window so that the driver can tell it is up, as it tells Rubrant by its form.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareReader";
    RegisterClassW(&wc);
    CreateWindowExW(0, L"BareReader", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    std::vector<UINT_PTR> timers;
    for (size_t i = 0; i < files.size(); ++i) timers.push_back(SetTimer(nullptr, 0, 50, nullptr));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) {
            const auto at = std::find(timers.begin(), timers.end(), msg.wParam);
            if (at != timers.end()) BareRead(files[at - timers.begin()].handle.get(), files[at - timers.begin()].buffer);
            continue;
        }
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        const std::wstring command = argc > 1 ? argv[1] : L"";
        if (command == L"poll") return Poll();
        if (command == L"latency") return Latency(argc > 2 ? _wtoi(argv[2]) : 150);
        if (command == L"idle" && argc > 4) return Idle(_wtoi(argv[2]), _wtoi(argv[3]), argv[4]);
        if (command == L"bare") return Bare(argc, argv);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    std::printf("usage: rubrant_bench poll | latency [N] | idle SECONDS PAIRS ACKFILE | bare FILE...\n");
    return 2;
}
