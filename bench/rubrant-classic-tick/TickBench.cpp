// Prints the cost of a StatusTick that reads the status file and finds nothing new, next to the
// bare open-read-close of the same 523 bytes, measured in alternating rounds of one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "rubrant-classic/modVesp.h"

namespace {

using rubrant_classic::kStatusBytes;

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequency;
}

void BareRead(const std::wstring& path) {
    base::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char bytes[kStatusBytes] = {};
    DWORD got = 0;
    if (file) ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder = std::filesystem::path(temp) / L"rubrant-classic-tick-bench";
    std::filesystem::create_directories(folder);
    const std::wstring statusPath = (folder / L"vesp.dat").wstring();

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ConsoleWindowClass";
    RegisterClassW(&wc);
    base::UniqueHwnd console(CreateWindowExW(0, wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                             nullptr, nullptr, wc.hInstance, nullptr));
    ShowWindow(console.get(), SW_SHOWNOACTIVATE);

    std::string bytes(2, '\1');
    const auto handle = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(console.get()));
    bytes.append(reinterpret_cast<const char*>(&handle), 4);
    bytes += "-n@ FC:\\Users\\me\\notes.txt";
    bytes.append(7, '\0');
    std::ofstream(folder / L"vesp.dat", std::ios::binary) << bytes;

    int rc = 1;
    {
        rubrant_classic::VespState vesp;
        vesp.TrackFolder(folder.wstring(), L"%fullpath%", L"", L"", 0x7FFFFFF0);
        const UINT_PTR id = vesp.Folders()[0].TimerId;
        vesp.StatusTick(id);  // the one tick that titles the window

        constexpr int kRounds = 15, kPerRound = 2000;
        std::vector<double> ticks, reads;
        for (int round = 0; round < kRounds; ++round) {
            double start = Now();
            for (int i = 0; i < kPerRound; ++i) BareRead(statusPath);
            reads.push_back((Now() - start) / kPerRound);
            start = Now();
            for (int i = 0; i < kPerRound; ++i) vesp.StatusTick(id);
            ticks.push_back((Now() - start) / kPerRound);
        }
        const double tick = Median(ticks), read = Median(reads);
        std::printf("bare open-read-close of 523 bytes: %.2f us\n", read * 1e6);
        std::printf("StatusTick finding nothing new:    %.2f us\n", tick * 1e6);
        std::printf("ratio tick/read: %.2f (goal at most 1.30)\n", tick / read);
        rc = tick / read <= 1.3 ? 0 : 2;
        vesp.UntrackAll();
    }
    std::filesystem::remove_all(folder);
    return rc;
}
