#include "tests/support/HostSim.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

namespace {
fs::path CopyPrograms(const fs::path& folder, const HostSimOptions& options) {
    fs::create_directories(folder);
    auto copy = [&](const wchar_t* name) {
        const fs::path target = folder / name;
        // A program already in the folder is left as it is, so several simulators can use one
        // folder in turn without overwriting an executable.
        if (!fs::exists(target)) fs::copy_file(ProgramPath(name), target);
    };
    copy(L"QDL.EXE");
    if (options.copyVelarix) copy(L"Velarix.exe");
    return folder / L"QDL.EXE";
}

std::wstring CommandArguments(const HostSimOptions& options) {
    std::wstring args;
    if (!options.pidFile) args += L" --no-pid-file";
    if (!options.initialStatus) args += L" --no-initial-status";
    if (!options.extraArguments.empty()) args += L" " + options.extraArguments;
    // Each argument is added with a blank in front, and the first blank is cut off here. The test
    // for an empty string is needed because substr(1) on one throws.
    return args.empty() ? args : args.substr(1);
}

ChildProcess::Options PipedOptions() {
    ChildProcess::Options options;
    options.pipeStdin = true;
    options.pipeStdout = true;
    return options;
}

// The value of `key` in a "ready" line: up to the blank before `nextKey`, or to the end.
std::string ReadyField(const std::string& line, const std::string& key, const std::string& nextKey) {
    // The blank and the "=" keep "pid" from matching "pidfile=". In "ready pid=1a hwnd=20" the
    // match is at 5, the value starts at 5 + 3 + 2 = 10 and ends before the blank at 12, giving
    // "1a". Ending at the next key, not at the next blank, lets paths contain blanks.
    const size_t start = line.find(" " + key + "=");
    if (start == std::string::npos) throw std::runtime_error("ready line without " + key + ": " + line);
    const size_t from = start + key.size() + 2;
    const size_t end = nextKey.empty() ? std::string::npos : line.find(" " + nextKey + "=", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Searching backwards from position 0 can match only at the start, so the rest of the line is not
// scanned.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

HostSim::HostSim(const fs::path& folder, const HostSimOptions& options)
    : folder_(folder) {
    const fs::path exe = CopyPrograms(folder, options);
    std::optional<std::string> ready;
    // Under load Wine has been seen, very rarely, to refuse the simulator's window class at start
    // ("Class already exists" in a fresh process): such a start is tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The marks belong to the output lines of the previous process. Kept for a new one, they
        // would hide its first lines.
        taken_.clear();
        process_.reset();
        process_.emplace(exe, CommandArguments(options), PipedOptions());
        ready = WaitForLine([](const std::string& l) { return StartsWith(l, "ready ") || StartsWith(l, "error "); });
        // Only an error line that names RegisterClassExW leads to another start. Silence or a
        // different error leaves the loop at once and is reported below, as is a second refusal.
        if (!ready || StartsWith(*ready, "ready ") || ready->find("RegisterClassExW") == std::string::npos) break;
        process_->WaitForExit(5s);
    }
    if (!ready || !StartsWith(*ready, "ready "))
        throw std::runtime_error("QDL.EXE did not start: " + ready.value_or("no output"));
    // Both the process id and the window handle are printed in hexadecimal, hence base 16.
    pid_ = std::stoul(ReadyField(*ready, "pid", "hwnd"), nullptr, 16);
    hwnd_ = reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(std::stoul(ReadyField(*ready, "hwnd", "pidfile"), nullptr, 16)));
    const std::string pidFile = ReadyField(*ready, "pidfile", "status");
    // "-" stands for no pid file, and pidFile_ then stays unset.
    if (pidFile != "-") pidFile_ = Widen(pidFile);
    statusPath_ = Widen(ReadyField(*ready, "status", "version"));
}

HostSim::~HostSim() {
    // A destructor runs only after its constructor has completed, so process_ holds a process
    // here.
    if (!process_->IsRunning()) return;
    try {
        process_->WriteLine("quit");
        process_->WaitForExit(5s);
    } catch (...) {
    }
    // ChildProcess kills it if it still runs.
}

void HostSim::Send(const std::string& commandLine) { process_->WriteLine(commandLine); }

void HostSim::Sync(std::chrono::milliseconds deadline) {
    // The counter and the process id make the marker unique, so an earlier echo cannot pass for
    // this one. Its return means that the simulator has got as far as this command in its input.
    const std::string marker = "sync-" + std::to_string(++syncCounter_) + "-" + std::to_string(GetCurrentProcessId());
    Send("echo " + marker);
    if (!WaitForLine([&](const std::string& l) { return l == marker; }, deadline))
        throw std::runtime_error("QDL.EXE did not answer " + marker);
}

std::string HostSim::WaitForResult(const char* resultPrefix, std::chrono::milliseconds deadline) {
    const std::string prefix = resultPrefix;
    // An "error" line ends the wait as well, so a rejected command fails at once with the
    // simulator's own message and not after the full deadline.
    const auto line = WaitForLine(
        [&](const std::string& l) { return StartsWith(l, prefix) || StartsWith(l, "error "); }, deadline);
    if (!line) throw std::runtime_error("QDL.EXE gave no \"" + prefix + "\" line in time");
    if (StartsWith(*line, "error ")) throw std::runtime_error("QDL.EXE: " + *line);
    return *line;
}

unsigned HostSim::Status(const std::string& keyValues, std::chrono::milliseconds deadline) {
    Send("status " + keyValues);
    const std::string line = WaitForResult("wrote seq=", deadline);
    // Returns the sequence number the simulator reports for the status it wrote: "wrote seq=12"
    // gives 12.
    return static_cast<unsigned>(std::stoul(line.substr(std::string("wrote seq=").size())));
}

unsigned HostSim::Key(const std::string& character, const std::string& keyValues,
                      std::chrono::milliseconds deadline) {
    Send("key " + character + " " + keyValues);
    const std::string line = WaitForResult("wrote seq=", deadline);
    return static_cast<unsigned>(std::stoul(line.substr(std::string("wrote seq=").size())));
}

unsigned HostSim::AltKey(const std::string& character, const std::string& keyValues,
                         std::chrono::milliseconds deadline) {
    Send("altkey " + character + " " + keyValues);
    const std::string line = WaitForResult("wrote seq=", deadline);
    return static_cast<unsigned>(std::stoul(line.substr(std::string("wrote seq=").size())));
}

unsigned HostSim::Replace(const std::string& keyValues, std::chrono::milliseconds deadline) {
    Send("replace " + keyValues);
    const std::string line = WaitForResult("wrote seq=", deadline);
    return static_cast<unsigned>(std::stoul(line.substr(std::string("wrote seq=").size())));
}

void HostSim::Delete(std::chrono::milliseconds deadline) {
    Send("delete");
    WaitForResult("deleted", deadline);
}

std::optional<AssistReply> HostSim::Assist(const std::string& text, unsigned timeoutMs, const std::string& keyValues) {
    std::string quoted = "\"";
    // A quote inside the text is doubled, so say "hi" is sent as "say ""hi""".
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    Send("assist " + quoted + " timeout=" + std::to_string(timeoutMs) + " " + keyValues);
    // Two answers follow one command: first the confirmation of the written status, then the
    // reply. Leaving the first untaken would let it satisfy the next command's wait.
    WaitForResult("wrote seq=", kDefaultDeadline);
    // The simulator reports its own timeout after timeoutMs. The extra time lets that line arrive,
    // so a missing reply becomes nullopt and not an exception.
    const std::string line = WaitForResult("reply ", std::chrono::milliseconds(timeoutMs) + kDefaultDeadline);
    if (line == "reply timeout") return std::nullopt;
    // "reply code=C text=TEXT"
    AssistReply reply;
    const std::string codeKey = "reply code=";
    // The length check ensures that there is a character to read as the code.
    if (!StartsWith(line, codeKey) || line.size() < codeKey.size() + 1)
        throw std::runtime_error("unexpected line: " + line);
    reply.code = line[codeKey.size()];
    const size_t text_at = line.find(" text=", codeKey.size());
    // In "reply code=k text=abc" the code is at 11, " text=" is found at 12, and skipping its 6
    // characters leaves "abc". Without that part the text stays empty.
    if (text_at != std::string::npos) reply.text = line.substr(text_at + 6);
    return reply;
}

std::wstring HostSim::Title() const { return WindowText(hwnd_); }

void HostSim::SetTitle(const std::wstring& text) {
    std::string quoted = "\"";
    for (char c : Narrow(text)) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    Send("settitle " + quoted + "\"");
    // Waiting for the echo makes sure the title command has been read before the caller looks at
    // the window.
    Sync();
}

void HostSim::RestoreTitle() {
    Send("restoretitle");
    Sync();
}

std::optional<DWORD> HostSim::Quit(std::chrono::milliseconds deadline) {
    // A process that has already ended gets no command, but its exit code can still be fetched
    // below.
    if (process_->IsRunning()) Send("quit");
    return process_->WaitForExit(deadline);
}

std::optional<std::string> HostSim::WaitForLine(const std::function<bool(const std::string&)>& predicate,
                                                std::chrono::milliseconds deadline) {
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            const std::vector<std::string> lines = process_->Lines();
            // New lines start as not taken and the existing marks are kept. Lines that do not fit
            // the predicate stay available to later waits, and among those that fit the oldest is
            // taken first.
            taken_.resize(lines.size(), false);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (!taken_[i] && predicate(lines[i])) {
                    taken_[i] = true;
                    found = lines[i];
                    return true;
                }
            }
            return false;
        },
        deadline);
    return found;
}

std::optional<std::string> HostSim::WaitForLineStartingWith(const std::string& prefix,
                                                            std::chrono::milliseconds deadline) {
    return WaitForLine([&](const std::string& l) { return StartsWith(l, prefix); }, deadline);
}

std::vector<std::string> HostSim::Lines() const { return process_->Lines(); }

std::vector<std::string> HostSim::VelarixLog() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(velarixLogPath()));
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at the line feed and leaves the carriage return of a Windows line end in
        // place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string SumOfOnes(int terms) {
    std::string sum = "1";
    for (int i = 1; i < terms; ++i) sum += "+1";
    return sum;
}

std::optional<AssistReply> FirstAnswer(HostSim& host, const std::string& text, std::chrono::milliseconds deadline) {
    std::optional<AssistReply> reply;
    // Each attempt allows the simulator one second to get a reply, and the question is asked
    // afresh until one comes. If none does before the deadline, reply is still empty.
    WaitUntil([&] { return (reply = host.Assist(text, 1000)).has_value(); }, deadline);
    return reply;
}

bool AnswerBecomes(HostSim& host, const std::string& text, char expected, std::chrono::milliseconds deadline) {
    return WaitUntil([&] {
        const auto reply = host.Assist(text, 2000);
        // No reply counts as not yet, just like a different code, so the question is repeated
        // until the deadline.
        return reply && reply->code == expected;
    }, deadline);
}

void ExpectEachScriptsFolderIsServed(HostSim& host, const std::filesystem::path& scripts, const std::wstring& file,
                                     const std::function<std::string(bool first)>& script, const std::string& command,
                                     const char (&letters)[3], const std::function<std::string()>& context) {
    bool first = true;
    for (const FolderStep step : kFolderSteps) {
        SCOPED_TRACE(FolderStepName(step));
        ASSERT_TRUE(MakeFolderAgain(scripts, step, file, script(first)));
        EXPECT_TRUE(AnswerBecomes(host, command, letters[first ? 0 : 1])) << context();
        first = !first;
    }
}

}  // namespace testing_support
