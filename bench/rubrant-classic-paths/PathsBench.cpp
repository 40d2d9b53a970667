// Prints the cost of starting with a [Paths] section of many folders (100,000 unless given): Settings::ValueLines
// and TrackFolder for each line, as the program's start does (UntrackAll between rounds, not timed), next to the floor of the same work: one read of the
// section with a buffer of the file's size, the absolute long form and the host executable's attributes of each
// folder, and a hash set for the folders seen. Alternating rounds in one run; the folders exist.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/TestSupport.h"
#include "bench/Clock.h"
#include "rubrant-classic/Settings.h"
#include "rubrant-classic/modVesp.h"

namespace {

using bench::Now;

size_t Floor(const std::wstring& ini) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(ini.c_str(), GetFileExInfoStandard, &data);
    std::vector<char> buffer(data.nFileSizeLow + 3);
    const std::string file = testing_support::Narrow(ini);
    GetPrivateProfileSectionA("Paths", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    std::unordered_set<std::wstring> seen;
    wchar_t full[MAX_PATH], longForm[MAX_PATH];
    for (size_t start = 0; buffer[start] != '\0';) {
        const std::string line(buffer.data() + start);
        start += line.size() + 1;
        const std::wstring path = testing_support::Widen(line);
        GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
        GetLongPathNameW(full, longForm, MAX_PATH);
        std::wstring folder = longForm;
        folder += L'\\';
        GetFileAttributesW((folder + L"QDL.EXE").c_str());
        CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
        seen.insert(folder);
    }
    return seen.size();
}

size_t Ours(const std::wstring& ini, rubrant_classic::VespState& vesp) {
    const rubrant_classic::Settings settings(ini);
    for (const std::wstring& path : settings.ValueLines(L"Paths")) vesp.TrackFolder(path, L"%file%", L"", L"", 0x7FFFFFF0);
    return vesp.Folders().size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int folders = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100000;
    testing_support::TempFolder temp(false);
    std::string ini = "[General]\r\nInterval=1000\r\n[Paths]\r\n";
    for (int i = 0; i < folders; ++i) {
        const std::wstring folder = temp.path().wstring() + L"\\Host " + std::to_wstring(i);
        CreateDirectoryW(folder.c_str(), nullptr);
        ini += testing_support::Narrow(folder) + "\r\n";
    }
    const std::wstring iniPath = (temp / L"rubrant-classic.ini").wstring();
    testing_support::WriteFileBytes(iniPath, ini);

    rubrant_classic::VespState vesp;
    std::vector<double> floors, ours;
    for (int round = 0; round < 3; ++round) {
        double start = Now();
        const size_t floorCount = Floor(iniPath);
        floors.push_back(Now() - start);
        start = Now();
        const size_t ourCount = Ours(iniPath, vesp);
        ours.push_back(Now() - start);
        vesp.UntrackAll();
        if (floorCount != static_cast<size_t>(folders) || ourCount != floorCount) {
            std::printf("error: %zu folders read by the floor, %zu tracked\n", floorCount, ourCount);
            return 1;
        }
    }
    std::sort(floors.begin(), floors.end());
    std::sort(ours.begin(), ours.end());
    std::printf("%d folders, %.1f MB of settings\n", folders, ini.size() / 1048576.0);
    std::printf("floor: one read of the section, full and long form and host file of each: %.3f s\n", floors[1]);
    std::printf("ValueLines and TrackFolder of each:                                         %.3f s\n", ours[1]);
    std::printf("ratio: %.2f (median of 3 rounds)\n", ours[1] / floors[1]);
    return 0;
}
