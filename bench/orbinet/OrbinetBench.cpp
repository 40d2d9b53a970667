// Orbinet measured against its floors, in one run:
// - an assist command's round trip while the 50 ms fast period is on: median and 99th percentile, each
//   against the period (from the host simulator writing the command to it reading the reply);
// - CPU while idle at 125 ms with a host whose status does not change, against a bare program with the
//   same timer doing the same component reads, in alternating rounds (process CPU from GetProcessTimes);
// - the answer time while the console grows: a script that writes a line at every command, CONSOLE_COMMANDS
//   commands in a row (the Console tab shows the script), the median of the last tenth against the first.
// Usage: ./run env wine build/win64/bin/orbinet_bench.exe [ROUND_TRIPS] [IDLE_SECONDS] [PAIRS] [CONSOLE_COMMANDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

double Seconds(const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

double ProcessCpu(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// Idle CPU of one started program over the given time, after its start-up has settled.
double IdleCpu(ChildProcess& program, int seconds) {
    PumpFor(3s);
    const double before = ProcessCpu(program.handle());
    PumpFor(std::chrono::seconds(seconds));
    const double used = ProcessCpu(program.handle()) - before;
    program.Kill();
    return used;
}

// Until Orbinet has come up and read the host, commands go unanswered.
bool Answers(HostSim& host) {
    for (int i = 0; i < 40; ++i)
        if (host.Assist("warm up", 500)) return true;
    std::fprintf(stderr, "Orbinet did not answer\n");
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int roundTrips = argc > 1 ? _wtoi(argv[1]) : 200;
    const int idleSeconds = argc > 2 ? _wtoi(argv[2]) : 15;
    const int pairs = argc > 3 ? _wtoi(argv[3]) : 2;
    const int consoleCommands = argc > 4 ? _wtoi(argv[4]) : 5000;
    TempFolder temp;
    const fs::path app = temp.MakeFolder(L"app");
    fs::create_directories(app / L"Scripts");
    fs::copy_file(ProgramPath(L"Orbinet.exe"), app / L"Orbinet.exe");
    fs::copy_file(ProgramPath(L"vespcom.dll"), app / L"vespcom.dll");
    const fs::path bare = temp.MakeFolder(L"bare");
    fs::copy_file(ProgramPath(L"orbinet-idle-bare.exe"), bare / L"orbinet-idle-bare.exe");
    fs::copy_file(ProgramPath(L"vespcom.dll"), bare / L"vespcom.dll");
    WriteFileBytes(app / L"Scripts" / L"answer.js", "function onAssist(v) { return true; }\n");

    HostSim host(temp.MakeFolder(L"host"));
    {
        ChildProcess orbinet(app / L"Orbinet.exe");
        if (!Answers(host)) return 1;
        std::vector<double> ms;
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> offset(0, 49);
        for (int i = 0; i < roundTrips; ++i) {
            // Commands sent right after a reply would all arrive at the same point between two ticks.
            PumpFor(std::chrono::milliseconds(offset(random)));
            const auto start = Clock::now();
            const auto reply = host.Assist("ask " + std::to_string(i), 2000);
            const auto end = Clock::now();
            if (!reply || reply->code != 'T') {
                std::fprintf(stderr, "round trip %d: no T reply\n", i);
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        const double median = Percentile(ms, 0.5), p99 = Percentile(ms, 0.99);
        std::printf("assist round trip at the 50 ms period, %d commands at random points of the period (simulator "
                    "write to reply read, its 10 ms polling included):\n  median %.1f ms = %.2f periods, 99th percentile %.1f ms = %.2f periods\n",
                    roundTrips, median, median / 50, p99, p99 / 50);
        PostMessageW(FindWindowW(L"OrbinetMainWindow", nullptr), WM_CLOSE, 0, 0);
        orbinet.WaitForExit(10s);
    }

    if (consoleCommands >= 10) {
        const fs::path writer = temp.MakeFolder(L"writer");
        fs::create_directories(writer / L"Scripts");
        fs::copy_file(ProgramPath(L"Orbinet.exe"), writer / L"Orbinet.exe");
        fs::copy_file(ProgramPath(L"vespcom.dll"), writer / L"vespcom.dll");
        WriteFileBytes(writer / L"Scripts" / L"writer.js",
                       "function onAssist(v) { WriteLine('answered ' + v.AssistCommand + ' for ' + v.NewFilename); "
                       "return true; }\n");
        ChildProcess orbinet(writer / L"Orbinet.exe");
        if (!Answers(host)) return 1;
        std::vector<double> ms;
        std::mt19937 random(54321);
        std::uniform_int_distribution<int> offset(0, 49);
        for (int i = 0; i < consoleCommands; ++i) {
            PumpFor(std::chrono::milliseconds(offset(random)));
            const auto start = Clock::now();
            const auto reply = host.Assist("line " + std::to_string(i), 5000);
            if (!reply || reply->code != 'T') {
                std::fprintf(stderr, "console command %d: no T reply\n", i);
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const size_t tenth = ms.size() / 10;
        const std::vector<double> first(ms.begin(), ms.begin() + tenth), last(ms.end() - tenth, ms.end());
        const double early = Percentile(first, 0.5), late = Percentile(last, 0.5);
        std::printf("answer time while a script writes a line at every command, %d commands: median of the first "
                    "%zu %.1f ms, of the last %zu %.1f ms, ratio %.2f (99th percentiles %.1f and %.1f ms)\n",
                    consoleCommands, tenth, early, tenth, late, late / early, Percentile(first, 0.99),
                    Percentile(last, 0.99));
        PostMessageW(FindWindowW(L"OrbinetMainWindow", nullptr), WM_CLOSE, 0, 0);
        orbinet.WaitForExit(10s);
    }

    if (pairs <= 0) return 0;
    host.Status("cmd=@");  // an ordinary status: Orbinet idles at 125 ms
    std::vector<double> ratios;
    double orbinetTotal = 0, bareTotal = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        ChildProcess orbinet(app / L"Orbinet.exe");
        const double a = IdleCpu(orbinet, idleSeconds);
        ChildProcess floor(bare / L"orbinet-idle-bare.exe");
        const double b = IdleCpu(floor, idleSeconds);
        orbinetTotal += a;
        bareTotal += b;
        std::printf("idle pair %d, %d s each: Orbinet %.3f s CPU, bare %.3f s CPU\n", pair + 1, idleSeconds, a, b);
        if (b > 0) ratios.push_back(a / b);
    }
    std::printf("idle at 125 ms: Orbinet %.3f %% of one core, bare %.3f %%", 100 * orbinetTotal / (pairs * idleSeconds),
                100 * bareTotal / (pairs * idleSeconds));
    if (!ratios.empty())
        std::printf("; CPU ratio Orbinet / bare: median of pairs %.2f\n", Percentile(ratios, 0.5));
    else
        std::printf("; the bare program used no measurable time\n");
    return 0;
}
