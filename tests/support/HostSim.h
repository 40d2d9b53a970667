// Test driver for the host simulator QDL.EXE: starts it in a folder with piped standard input and
// output, parses its "ready" line and sends commands (docs/hostsim.md has the language).
#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testing_support {

struct HostSimOptions {
    bool copyVelarix = false;    // also copy the Velarix.exe stub into the folder
    bool pidFile = true;         // false: --no-pid-file
    bool initialStatus = true;   // false: --no-initial-status
    std::wstring extraArguments; // appended to the command line as given
};

struct AssistReply {
    char code = 0;     // the reply letter
    std::string text;  // the reply's AssistCommand, UTF-8
};

class HostSim {
public:
    // Copies QDL.EXE (and, on request, Velarix.exe) from the bin folder into `folder` unless it is
    // there, starts it and waits for "ready". Throws std::runtime_error when it does not come up.
    explicit HostSim(const std::filesystem::path& folder, const HostSimOptions& options = {});
    HostSim(const HostSim&) = delete;
    HostSim& operator=(const HostSim&) = delete;
    // Quits the simulator if it still runs (killing it when it does not end in time).
    ~HostSim();

    DWORD pid() const noexcept { return pid_; }
    HWND hwnd() const noexcept { return hwnd_; }
    const std::filesystem::path& folder() const noexcept { return folder_; }
    std::filesystem::path exePath() const { return folder_ / L"QDL.EXE"; }
    // Empty with --no-pid-file.
    const std::filesystem::path& pidFile() const noexcept { return pidFile_; }
    const std::filesystem::path& statusPath() const noexcept { return statusPath_; }
    std::filesystem::path velarixLogPath() const { return folder_ / L"Velarix.log"; }
    ChildProcess& process() noexcept { return *process_; }

    // One command line, UTF-8, as typed (no waiting).
    void Send(const std::string& commandLine);
    // Sends "echo" with a unique marker and waits until it comes back: every command sent before has run.
    void Sync(std::chrono::milliseconds deadline = kDefaultDeadline);

    // "status ARGS" / "key C ARGS" / "altkey C ARGS"; waits for the "wrote" line and returns its sequence
    // number. Throws std::runtime_error on an "error" line or when nothing comes within the deadline.
    unsigned Status(const std::string& keyValues = "", std::chrono::milliseconds deadline = kDefaultDeadline);
    unsigned Key(const std::string& character, const std::string& keyValues = "",
                 std::chrono::milliseconds deadline = kDefaultDeadline);
    unsigned AltKey(const std::string& character, const std::string& keyValues = "",
                    std::chrono::milliseconds deadline = kDefaultDeadline);
    // "replace ARGS": a new file put in the place of the status file; returns the sequence number.
    unsigned Replace(const std::string& keyValues = "", std::chrono::milliseconds deadline = kDefaultDeadline);
    // "delete": the status file deleted. Throws std::runtime_error on an "error" line.
    void Delete(std::chrono::milliseconds deadline = kDefaultDeadline);
    // "assist TEXT timeout=MS ARGS": the reply, or nothing on "reply timeout". Throws on an "error" line.
    std::optional<AssistReply> Assist(const std::string& text, unsigned timeoutMs = 5000,
                                      const std::string& keyValues = "");

    // The window text, read directly from the window.
    std::wstring Title() const;
    // The host writing its own title ("settitle" / "restoretitle"); returns once it is done.
    void SetTitle(const std::wstring& text);
    void RestoreTitle();

    // Sends "quit" and waits for the process to end; its exit code, or nothing on time-out.
    std::optional<DWORD> Quit(std::chrono::milliseconds deadline = kDefaultDeadline);

    // Output lines. Unlike ChildProcess::WaitForLine, lines that do not match stay available:
    // each call returns the first line not yet returned by a wait for which the predicate holds.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& predicate,
                                           std::chrono::milliseconds deadline = kDefaultDeadline);
    std::optional<std::string> WaitForLineStartingWith(const std::string& prefix,
                                                       std::chrono::milliseconds deadline = kDefaultDeadline);
    // Every output line so far, in order.
    std::vector<std::string> Lines() const;

    // The lines of Velarix.log (UTF-8), empty when there is none.
    std::vector<std::string> VelarixLog() const;

private:
    std::string WaitForResult(const char* resultPrefix, std::chrono::milliseconds deadline);

    std::filesystem::path folder_;
    std::optional<ChildProcess> process_;
    std::vector<bool> taken_;  // per output line: returned by a wait
    DWORD pid_ = 0;
    HWND hwnd_ = nullptr;
    std::filesystem::path pidFile_;
    std::filesystem::path statusPath_;
    unsigned syncCounter_ = 0;
};

// "1+1+...+1" with the given number of ones: 16,000 of them are about as long as a command line can be,
// and the script engines compile such a sum by recursion.
std::string SumOfOnes(int terms);

// A program serving the host answers only statuses newer than the one current when it starts polling:
// the command is sent again, as a new status each time, until it is answered. The first reply, or nothing.
std::optional<AssistReply> FirstAnswer(HostSim& host, const std::string& text,
                                       std::chrono::milliseconds deadline = std::chrono::seconds(30));
// Asks again and again until the reply letter is the expected one (a reload takes a moment after a
// save); whether it came within the deadline.
bool AnswerBecomes(HostSim& host, const std::string& text, char expected,
                   std::chrono::milliseconds deadline = std::chrono::seconds(30));

// A script host's scripts folder made, renamed away and made again, removed and made again
// (kFolderSteps), each time with one script file whose answer to command alternates between two
// letters: script(true) answers letters[0], script(false) letters[1]. Each step's answer must come;
// a failure names the step and adds what context() tells of the host.
void ExpectEachScriptsFolderIsServed(HostSim& host, const std::filesystem::path& scripts, const std::wstring& file,
                                     const std::function<std::string(bool first)>& script, const std::string& command,
                                     const char (&letters)[3], const std::function<std::string()>& context);

}  // namespace testing_support
