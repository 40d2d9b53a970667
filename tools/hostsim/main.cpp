// QDL.EXE: plays a running Quandrel for tests, demos and script authors (docs/hostsim.md).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/DllSearch.h"
#include "tools/hostsim/HostWindow.h"
#include "tools/hostsim/InputReader.h"
#include "tools/hostsim/Output.h"
#include "tools/hostsim/PidFile.h"
#include "base/Handles.h"
#include "base/Module.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/VersionResource.h"
#include "base/WinError.h"

namespace {

// What the command line can change. An empty `script` means that commands come from standard
// input.
struct Options {
    bool pidFile = true;
    bool initialStatus = true;
    bool quiet = false;
    std::wstring script;
};

std::vector<std::wstring> Arguments() {
    int count = 0;
    base::UniqueLocal owner;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) base::ThrowLastError(L"CommandLineToArgvW");
    owner.reset(argv);
    // Skips the program name and copies the strings before `owner` gives up the block they lie in.
    return std::vector<std::wstring>(argv + 1, argv + count);
}

// Throws std::invalid_argument for an unknown or incomplete option.
Options ParseOptions(const std::vector<std::wstring>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        // A --script in last place has no value to take, so it ends in the throw like an unknown
        // option.
        const std::wstring& a = args[i];
        if (a == L"--no-pid-file") options.pidFile = false;
        else if (a == L"--no-initial-status") options.initialStatus = false;
        else if (a == L"--quiet") options.quiet = true;
        else if (a == L"--script" && i + 1 < args.size()) options.script = args[++i];
        else throw std::invalid_argument("unknown option " + base::ToUtf8(a));
    }
    return options;
}

// Window handles carry only 32 significant bits, even in a 64-bit process, so the narrowing loses
// nothing.
std::string HexHandle(HWND window) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window))));
    return text;
}

std::vector<std::string> ScriptLines(const std::wstring& file) {
    // Binary mode hands SplitLines the bytes as they are, so a script is split by the same rules
    // as piped input.
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    if (!in) base::ThrowWinError(ERROR_FILE_NOT_FOUND, (L"--script " + file).c_str());
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::vector<std::string> lines;
    std::string pending;
    bool atStart = true;
    hostsim::SplitLines(pending, text.data(), text.size(), atStart,
                        [&](std::string line) { lines.push_back(std::move(line)); });
    // Keeps a last line that has no line feed.
    if (!pending.empty()) lines.push_back(pending);
    return lines;
}

int Run() {
    Options options;
    try {
        options = ParseOptions(Arguments());
    } catch (const std::invalid_argument& e) {
        hostsim::PrintLine(std::string("error ") + e.what());
        return 2;
    }
    const std::wstring exePath = base::ModulePath();
    const std::wstring exeFolder = base::FolderPart(exePath);
    const auto resource = base::VersionResource::Read(exePath);
    const std::wstring version = resource ? resource->String(L"FileVersion") : std::wstring();

    hostsim::HostWindow window({L"Quandrel v" + version, exeFolder, options.quiet});
    window.Open();
    std::string pidPath = "-";
    if (options.pidFile) {
        auto pidFile = std::make_unique<hostsim::PidFile>(base::TempFolder(), ::GetCurrentProcessId());
        pidPath = base::ToUtf8(pidFile->path());
        window.AdoptPidFile(std::move(pidFile));
    }
    hostsim::StatusArgs initial;
    initial.kind = "D";
    if (options.initialStatus) {
        const vesp::TSentinelData data = window.status().Compose(initial);
        window.status().WriteFile(hostsim::HostStatus::Encode(data, false));
    }
    hostsim::PrintLine("ready pid=" + hostsim::PidText(::GetCurrentProcessId()) + " hwnd=" + HexHandle(window.hwnd()) +
                       " pidfile=" + pidPath + " status=" + base::ToUtf8(window.status().statusPath()) +
                       " version=" + base::ToUtf8(version));

    if (!options.script.empty()) {
        for (std::string& line : ScriptLines(options.script)) window.Enqueue(std::move(line));
        window.Enqueue(std::nullopt);
    } else {
        // Without standard input at all the host lives until its window is closed.
        window.AdoptInput(hostsim::StartInputReader(window.hwnd()));
    }
    return base::RunMessageLoop();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    base::LoadLibrariesFromSystemFolderOnly();
    try {
        return Run();
    } catch (const std::exception& e) {
        try {
            hostsim::PrintLine("error " + base::ToUtf8(base::DescribeException(e)));
        } catch (...) {
        }
        return 1;
    }
}
