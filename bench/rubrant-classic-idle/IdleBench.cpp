// Drives run.sh's idle rounds: host simulators (real host windows in processes of their own) holding statuses
// in their folders, then rounds that alternate rubrant-classic and the floor program against the same hosts.
// Each round starts the program, waits until every host is titled, lets start-up settle, prints "measuring",
// idles while run.sh reads the CPU counters, prints "done" and ends the program. run.sh acknowledges each mark
// by creating ACKFILE, which is deleted here.
//   rubrant_classic_idle_bench SECONDS PAIRS ACKFILE FOLDERS...   (one set of rounds per folder count)
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "base/Text.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr auto kSettle = 3s;
constexpr wchar_t kFormClassPrefix[] = L"rubrant-classic.frmMain-";
const std::wstring kUntitled = L"Quandrel v3.70";

void Mark(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void WaitForAck(const fs::path& ack) {
    for (int waited = 0; !fs::exists(ack); waited += 10) {
        if (waited > 120000) throw std::runtime_error("run.sh did not answer");
        Sleep(10);
    }
    fs::remove(ack);
}

// The window that ends the program when it gets WM_CLOSE.
HWND MainWindow(const ChildProcess& program, bool classic) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND window : WindowsOfProcess(program.pid())) {
            const std::wstring name = ClassName(window);
            if (classic ? name.rfind(kFormClassPrefix, 0) == 0 : name == L"RubrantClassicFloor") found = window;
        }
        return found != nullptr;
    });
    return found;
}

void Round(bool classic, const std::vector<std::unique_ptr<HostSim>>& hosts, const fs::path& work, int seconds,
           const fs::path& ack) {
    std::unique_ptr<ChildProcess> program;
    if (classic) {
        program = std::make_unique<ChildProcess>(work / L"app" / L"rubrant-classic.exe");
    } else {
        std::wstring arguments;
        for (const auto& host : hosts) arguments += L"\"" + host->folder().wstring() + L"\" ";
        program = std::make_unique<ChildProcess>(BinFolder() / L"rubrant-classic-idle-bare.exe", arguments);
    }
    for (const auto& host : hosts)
        if (!WaitUntil([&] { return host->Title() != kUntitled; })) throw std::runtime_error("a host was not titled");
    PumpFor(kSettle);
    Mark(std::string("measuring ") + (classic ? "rubrant-classic" : "floor") + " folders=" +
         std::to_string(hosts.size()) + " pid=" + std::to_string(program->pid()));
    WaitForAck(ack);
    // Asleep, not pumping: the driver's own calls would land in the wineserver's counter.
    Sleep(static_cast<DWORD>(seconds) * 1000);
    Mark("done");
    WaitForAck(ack);
    const HWND window = MainWindow(*program, classic);
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (!program->WaitForExit(20s)) program->Kill();
    // rubrant-classic gave the hosts their own titles back; the floor's are put back here.
    for (const auto& host : hosts) host->RestoreTitle();
}

void RoundsWith(size_t folders, int seconds, int pairs, const fs::path& ack) {
    TempFolder temp(false);
    const fs::path work = temp.path();
    fs::create_directories(work / L"app");
    // RUBRANT_CLASSIC_EXE measures another build of the program, for a before-and-after comparison.
    const wchar_t* other = _wgetenv(L"RUBRANT_CLASSIC_EXE");
    fs::copy_file(other && *other ? fs::path(other) : BinFolder() / L"rubrant-classic.exe",
                  work / L"app" / L"rubrant-classic.exe");
    std::vector<std::unique_ptr<HostSim>> hosts;
    std::string ini = "[General]\r\nInterval=1000\r\n[Formatting]\r\nNormal=%item%\r\n[Paths]\r\n";
    for (size_t i = 0; i < folders; ++i) {
        HostSimOptions options;
        options.pidFile = false;
        options.extraArguments = L"--quiet";
        hosts.push_back(std::make_unique<HostSim>(temp.MakeFolder(L"host" + std::to_wstring(i + 1)), options));
        hosts.back()->Status("file=C:\\bench\\idle-" + std::to_string(i + 1) + ".txt");
        ini += base::ToNarrow(hosts.back()->folder().wstring(), CP_ACP) + "\r\n";
    }
    WriteFileBytes(work / L"app" / L"rubrant-classic.ini", ini);
    // Alternating, so that a change in the machine's load reaches both sides of a pair alike.
    for (int pair = 0; pair < pairs; ++pair) {
        Round(true, hosts, work, seconds, ack);
        Round(false, hosts, work, seconds, ack);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: rubrant_classic_idle_bench SECONDS PAIRS ACKFILE FOLDERS...\n");
        return 2;
    }
    try {
        for (int i = 4; i < argc; ++i) RoundsWith(static_cast<size_t>(_wtoi(argv[i])), _wtoi(argv[1]), _wtoi(argv[2]), argv[3]);
        Mark("finished");
        return 0;
    } catch (const std::exception& e) {
        Mark(std::string("error ") + e.what());
        return 1;
    }
}
