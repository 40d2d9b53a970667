// Prints the time from start to the first title of a live host when rubrant-classic's settings file is huge, next
// to the floor program (BareStart.cpp) given the same file, in alternating rounds:
// - "paths": MISSING [Paths] lines of folders that do not exist (under a folder that does), then the live host's;
// - "format": a Normal format of FORMAT_MB megabytes ("%item% " over and over) and the live host alone.
// Each figure is the median of the rounds, with the ratio to the floor and the goal (2 s and 1 s).
// Usage: ./run env wine build/win64/bin/rubrant_classic_start_bench.exe [MISSING [FORMAT_MB [ROUNDS]]]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Clock.h"
#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr wchar_t kFormClassPrefix[] = L"rubrant-classic.frmMain-";

// The first characters of the host's title: a title of megabytes is not read whole at every look.
std::wstring TitleStart(HWND window) {
    wchar_t text[64] = L"";
    GetWindowTextW(window, text, 64);
    return text;
}

void CloseClassic(ChildProcess& program) {
    for (HWND window : WindowsOfProcess(program.pid()))
        if (ClassName(window).rfind(kFormClassPrefix, 0) == 0) PostMessageW(window, WM_CLOSE, 0, 0);
    if (!program.WaitForExit(60s)) program.Kill();
}

// Seconds from the start of the program to the host's title beginning with `expected`.
double FirstTitle(bool classic, const fs::path& app, const fs::path& ini, HostSim& host, const std::wstring& expected) {
    host.RestoreTitle();
    const double start = bench::Now();
    std::unique_ptr<ChildProcess> program =
        classic ? std::make_unique<ChildProcess>(app / L"rubrant-classic.exe")
                : std::make_unique<ChildProcess>(BinFolder() / L"rubrant-classic-start-bare.exe", L"\"" + ini.wstring() + L"\"");
    const bool titled = WaitUntil(
        [&] {
            host.process().Lines();  // the simulator prints each title it gets: its pipe must not fill
            return TitleStart(host.hwnd()).rfind(expected, 0) == 0;
        },
        300s);
    const double seconds = bench::Now() - start;
    if (classic) CloseClassic(*program);
    else if (!program->WaitForExit(60s)) program->Kill();
    host.process().Lines();
    if (!titled) throw std::runtime_error("no title within 300 s");
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Case(const char* name, const fs::path& app, const std::string& settings, HostSim& host,
          const std::wstring& expected, int rounds, double goal) {
    const fs::path ini = app / L"rubrant-classic.ini";
    WriteFileBytes(ini, settings);
    std::vector<double> ours, floors;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(FirstTitle(true, app, ini, host, expected));
        floors.push_back(FirstTitle(false, app, ini, host, expected));
        std::printf("  %s round %d: rubrant-classic %.3f s, floor %.3f s\n", name, round + 1, ours.back(), floors.back());
        std::fflush(stdout);
    }
    const double our = Median(ours), floor = Median(floors);
    std::printf("%s (%.1f MB of settings): first title %.3f s, floor %.3f s, ratio %.2f; goal %.1f s: %s\n", name,
                settings.size() / 1048576.0, our, floor, our / floor, goal, our <= goal ? "met" : "NOT met");
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int missing = argc > 1 ? std::max(0, _wtoi(argv[1])) : 100000;
    const double formatMb = argc > 2 ? std::wcstod(argv[2], nullptr) : 4.0;
    const int rounds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 3;
    try {
        TempFolder temp;
        const fs::path app = temp.MakeFolder(L"app");
        fs::copy_file(ProgramPath(L"rubrant-classic.exe"), app / L"rubrant-classic.exe");
        const fs::path gone = temp.MakeFolder(L"gone");
        HostSim host(temp.MakeFolder(L"live"), HostSimOptions{.extraArguments = L"--quiet"});
        const std::wstring expected = L"[:] live";

        std::string paths = "[Formatting]\r\nNormal=%item%\r\n[Paths]\r\n";
        const std::string goneFolder = Narrow(gone.wstring());
        for (int i = 0; i < missing; ++i) paths += goneFolder + "\\Host " + std::to_string(i) + "\r\n";
        paths += Narrow(host.folder().wstring()) + "\r\n";
        Case("paths", app, paths, host, expected, rounds, 2.0);

        std::string format = "[Formatting]\r\nNormal=";
        const size_t bytes = static_cast<size_t>(formatMb * 1048576);
        while (format.size() < bytes) format += "%item% ";
        format += "\r\n[Paths]\r\n" + Narrow(host.folder().wstring()) + "\r\n";
        Case("format", app, format, host, expected, rounds, 1.0);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    return 0;
}
