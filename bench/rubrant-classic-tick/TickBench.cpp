// Prints the cost of a StatusTick that reads the status file and finds nothing new, next to the floor of the
// same work: the open-read-close of the same 523 bytes and the show state of the window the status names. The
// window is a host simulator's, in a process of its own as a real host's is (a window of the bench's own process
// answers several times faster and would hide what the tick asks of it). Alternating rounds in one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/HostSim.h"
#include "bench/Clock.h"
#include "tests/support/TestSupport.h"
#include "base/Handles.h"
#include "rubrant-classic/modVesp.h"

namespace {

using rubrant_classic::kStatusBytes;

using bench::Now;

// What any program keeping the window titled must do per folder and tick: read the file without holding it, and
// look at the show state of the window it names.
UINT FloorTick(const std::wstring& path) {
    base::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char bytes[kStatusBytes] = {};
    DWORD got = 0;
    if (file) ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr);
    file.reset();
    std::int32_t handle;
    std::memcpy(&handle, bytes + 2, sizeof handle);
    WINDOWPLACEMENT placement{sizeof placement};
    GetWindowPlacement(reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle)), &placement);
    return placement.showCmd;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain() {
    int rc = 1;
    try {
        testing_support::TempFolder temp(false);
        testing_support::HostSimOptions options;
        options.pidFile = false;
        options.extraArguments = L"--quiet";
        testing_support::HostSim host(temp.MakeFolder(L"host"), options);
        host.Status("file=C:\\Users\\me\\notes.txt");
        const std::wstring statusPath = host.statusPath().wstring();

        rubrant_classic::VespState vesp;
        vesp.TrackFolder(host.folder().wstring(), L"%fullpath%", L"", L"", 0x7FFFFFF0);
        const UINT_PTR id = vesp.Folders()[0].TimerId;
        vesp.StatusTick(id);  // the one tick that titles the window
        if (host.Title().find(L"notes.txt") == std::wstring::npos) throw std::runtime_error("the host was not titled");

        constexpr int kRounds = 15, kPerRound = 1000;
        std::vector<double> ticks, floors;
        for (int round = 0; round < kRounds; ++round) {
            double start = Now();
            for (int i = 0; i < kPerRound; ++i) FloorTick(statusPath);
            floors.push_back((Now() - start) / kPerRound);
            start = Now();
            for (int i = 0; i < kPerRound; ++i) vesp.StatusTick(id);
            ticks.push_back((Now() - start) / kPerRound);
        }
        const double tick = Median(ticks), floor = Median(floors);
        std::printf("floor: open-read-close of 523 bytes and the host window's show state: %.2f us\n", floor * 1e6);
        std::printf("StatusTick finding nothing new:                                  %.2f us\n", tick * 1e6);
        std::printf("ratio tick/floor: %.2f (goal at most 1.5)\n", tick / floor);
        rc = tick / floor <= 1.5 ? 0 : 2;
        vesp.UntrackAll();
    } catch (const std::exception& e) {
        std::printf("error %s\n", e.what());
    }
    return rc;
}
