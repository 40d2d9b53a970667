// The test harness: waiting on conditions with deadlines, a private temporary folder,
// starting programs under test, reading windows and answering message boxes.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Handles.h"

namespace testing_support {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous by default: a loaded two-core machine under Wine can be slow, and waits end as soon as the condition holds.
inline constexpr std::chrono::milliseconds kDefaultDeadline = 20s;

// Polls the condition (every few milliseconds, pumping this thread's messages) until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kDefaultDeadline);

// Lets this thread's windows and timers run for a while (used where a test must show that nothing happens).
void PumpFor(std::chrono::milliseconds duration);
// What the program's message loop does once: this thread's messages, and a wait of at most `wait`
// for more or for a handle registered on the thread (base/HandleWaits.h), whose handler then runs.
// Every wait of a test that lets the thread's own work run goes through it.
void PumpOnce(std::chrono::milliseconds wait);
// Takes this thread's messages without dispatching them until one of WM_APP or above was among them,
// as a modal loop that ends while it retrieves a message drops that message. False when none came
// before the deadline.
bool DropOneAppMessage(std::chrono::milliseconds deadline = kDefaultDeadline);

// A fresh folder under the system temporary folder, removed at destruction. With redirectEnvironment,
// TEMP and TMP of this process point at it while it lives, so that programs started from the test inherit it.
class TempFolder {
public:
    explicit TempFolder(bool redirectEnvironment = true);
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }
    // Creates a subfolder and returns it.
    std::filesystem::path MakeFolder(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
    bool redirected_;
    std::wstring oldTemp_, oldTmp_;
};

// The folder of the running test exe; programs under test are built beside it.
std::filesystem::path BinFolder();
std::filesystem::path ProgramPath(const std::wstring& exeName);
// The same file as built for the other architecture (build/win32/bin beside build/win64/bin); empty when
// that build is not there.
std::filesystem::path OtherArchitecturePath(const std::wstring& fileName);

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);
// Sets the file's last-write time to a fixed point (FILETIME ticks), so that tests never depend on the clock.
void SetWriteTime(const std::filesystem::path& file, std::uint64_t ticks);
std::string ReadFileBytes(const std::filesystem::path& file);
// What happens to a program's scripts folder before it is made again with one file in it: made for
// the first time, renamed away ("<folder>.old", replacing an older one), or removed.
enum class FolderStep { Made, RenamedAwayAndMadeAgain, RemovedAndMadeAgain };
inline const FolderStep kFolderSteps[] = {FolderStep::Made, FolderStep::RenamedAwayAndMadeAgain,
                                          FolderStep::RemovedAndMadeAgain};
const char* FolderStepName(FolderStep step);
// Carries out step and writes file; false when the folder could not be made again in time (a folder
// that a program watches may only be marked for removal until the program lets it go).
bool MakeFolderAgain(const std::filesystem::path& folder, FolderStep step, const std::wstring& file,
                     const std::string& text);

// The lines of a program's log file (CR LF ended) that do not begin with the local date and time
// ("2026-12-25 23:59:01.250 "); a last line without its end is one of them.
std::vector<std::string> UndatedLogLines(const std::string& text);
// How often part occurs in text, occurrences not overlapping.
size_t Occurrences(const std::string& text, const std::string& part);

// Other spellings of one existing file, as this system offers them: its 8.3 name, another letter
// case, the same file reached through another drive (Wine's drive of the Unix root, or a substituted
// drive) and through a junction to its folder. The drive and the junction made for it go at destruction.
class FileSpellings {
public:
    struct Spelling {
        std::string what;
        std::wstring path;
    };
    explicit FileSpellings(const std::filesystem::path& file);
    FileSpellings(const FileSpellings&) = delete;
    FileSpellings& operator=(const FileSpellings&) = delete;
    ~FileSpellings();
    const std::vector<Spelling>& all() const noexcept { return spellings_; }

private:
    std::vector<Spelling> spellings_;
    std::wstring drive_, driveTarget_;  // a substituted drive ("Q:") and the folder it stands for
    std::filesystem::path junction_;
};

// A program started for a test; killed (with its process id) if it still runs at destruction.
class ChildProcess {
public:
    struct Options {
        std::filesystem::path workingFolder;  // empty: the exe's folder
        bool pipeStdin = false;               // write commands with WriteLine
        bool pipeStdout = false;              // read lines with WaitForLine
        std::vector<std::pair<std::wstring, std::wstring>> environment;  // added to this process's environment
    };

    ChildProcess(const std::filesystem::path& exe, const std::wstring& arguments, const Options& options);
    ChildProcess(const std::filesystem::path& exe, const std::wstring& arguments = L"");
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    DWORD pid() const noexcept { return pid_; }
    HANDLE handle() const noexcept { return process_.get(); }
    bool IsRunning() const;
    // The exit code, or nothing when the process has not ended within the deadline.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds deadline = kDefaultDeadline);
    void Kill();

    // Standard input, one line (a line break is added).
    void WriteLine(const std::string& utf8);
    void CloseStdin();
    // Waits for an output line for which the predicate holds, among lines not yet consumed; returns it.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& predicate,
                                           std::chrono::milliseconds deadline = kDefaultDeadline);
    std::optional<std::string> WaitForLineStartingWith(const std::string& prefix,
                                                       std::chrono::milliseconds deadline = kDefaultDeadline);
    // Every line read so far, consumed or not.
    std::vector<std::string> Lines() const;

private:
    void ReadAvailable() const;

    base::UniqueHandle process_;
    DWORD pid_ = 0;
    base::UniqueFile stdinWrite_;
    base::UniqueFile stdoutRead_;
    mutable std::string pending_;
    mutable std::vector<std::string> lines_;
    mutable size_t consumed_ = 0;
};

// The ids of the running processes started from that program file (a copy in a test's folder). A
// program that starts itself again leaves processes the test did not start: it ends them by id.
std::vector<DWORD> ProcessesOfProgram(const std::filesystem::path& exe);
void KillProcessesOfProgram(const std::filesystem::path& exe);

// Top-level windows of a process (visible or not), in the system's order.
std::vector<HWND> WindowsOfProcess(DWORD pid, const wchar_t* className = nullptr);
std::optional<HWND> WaitForWindow(DWORD pid, const wchar_t* className,
                                  std::chrono::milliseconds deadline = kDefaultDeadline);
// The message-only window of that class made by process pid (null when there is none), and a wait for it.
HWND MessageWindowOf(DWORD pid, const wchar_t* className);
std::optional<HWND> WaitForMessageWindow(DWORD pid, const wchar_t* className,
                                         std::chrono::milliseconds deadline = kDefaultDeadline);
std::wstring WindowText(HWND window);
// A shown top-level window of any process whose title contains part; null when there is none.
HWND VisibleWindowTitled(const std::wstring& part);
// Ends the process that owns window (one the test made start, such as an editor it opened).
void EndProcessOfWindow(HWND window);
std::wstring ClassName(HWND window);

// Message boxes (class "#32770") opened by a process.
struct MessageBoxInfo {
    HWND window;
    std::wstring caption;
    std::wstring text;
};
std::vector<MessageBoxInfo> MessageBoxesOf(DWORD pid);
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD pid, std::chrono::milliseconds deadline = kDefaultDeadline);
// Clicks the button with that control id (IDOK, IDYES, ...), found by id because captions may be localised.
void AnswerMessageBox(HWND box, int buttonId);

// The text of a balloon on a notification icon that holds part, once one shows. Wine's shell draws
// balloons as tooltip windows (class "tooltips_class32") whose text is the balloon's. It shows one
// balloon at a time, each for 10 to 30 s: the cases that wait for one run where no other test's
// balloons queue (CTest's QUAND_OWN_TRAY), and the deadline leaves room for an earlier case's last one.
inline constexpr std::chrono::milliseconds kBalloonDeadline = 60s;
std::optional<std::wstring> WaitForBalloon(const std::wstring& part, std::chrono::milliseconds deadline = kBalloonDeadline);
// The text of the first balloon shown that the test wants.
std::optional<std::wstring> WaitForBalloon(const std::function<bool(const std::wstring&)>& wanted,
                                           std::chrono::milliseconds deadline = kBalloonDeadline);
// Waits until no balloon has shown for a second: the shell's queue is empty, so that a case's first
// balloon shows at once and is not replaced unseen by the next one of its icon. False at the deadline.
bool WaitForQuietTray(std::chrono::milliseconds deadline = kBalloonDeadline);
// stem-PID.extension: a script's name that no earlier test process gave, so that an earlier case's
// balloon still on the screen is never taken for this one's.
std::wstring NameOfThisProcess(const std::wstring& stem, const std::wstring& extension);

// The user's value of that name under the Run key (what starts a program with Windows), or nothing.
std::optional<std::wstring> RunValue(const std::wstring& name);
// Removes that Run value when it holds the path given (a test's copy of a program), now and at the end
// of its life, so that no test leaves its programs starting with the prefix.
class RunValueCleaner {
public:
    RunValueCleaner(std::wstring name, std::wstring command);
    RunValueCleaner(const RunValueCleaner&) = delete;
    RunValueCleaner& operator=(const RunValueCleaner&) = delete;
    ~RunValueCleaner() { Clean(); }
    void Clean() const;

private:
    std::wstring name_, command_;
};

std::string Narrow(const std::wstring& wide);  // UTF-8
std::wstring Widen(const std::string& utf8);

}  // namespace testing_support
