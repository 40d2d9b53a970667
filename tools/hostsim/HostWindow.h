// The simulated host's console-class window: runs the queued command lines one at a time,
// reports title changes made from outside and draws what the host is doing.
#pragma once
#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/hostsim/HostStatus.h"
#include "tools/hostsim/InputReader.h"
#include "tools/hostsim/PidFile.h"
#include "base/Window.h"

namespace hostsim {

inline constexpr wchar_t kHostWindowClass[] = L"ConsoleWindowClass";

class HostWindow : public base::Window {
public:
    struct Settings {
        std::wstring ownTitle;  // "Quandrel v" + version
        std::wstring exeFolder;
        bool quiet = false;
    };
    explicit HostWindow(Settings settings);

    // Creates and shows the window; the status writer needs its handle, so it starts here too.
    void Open();
    HostStatus& status() { return *status_; }
    // The process-id file to remove at quit (may stay empty).
    void AdoptPidFile(std::unique_ptr<PidFile> pidFile) { pidFile_ = std::move(pidFile); }

    // Queues one command line (nothing: the end of input) and runs the queue unless a command is running.
    void Enqueue(std::optional<std::string> line);
    // Where standard input's lines arrive; closed when the window goes.
    void AdoptInput(std::shared_ptr<InputQueue> input) { input_ = std::move(input); }
    ~HostWindow() override;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnError(const std::exception& error) noexcept override;

private:
    void RunQueue();
    void Execute(const std::string& line);
    void WriteStatus(const StatusArgs& args);
    void Assist(const std::string& rest);
    void SetOwnTitle(const std::wstring& title);
    void Quit();
    // Answers messages until `done` holds or the time is up; true when `done` held.
    bool PumpUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done);
    void Paint();

    Settings settings_;
    std::unique_ptr<HostStatus> status_;
    std::unique_ptr<PidFile> pidFile_;
    std::shared_ptr<InputQueue> input_;
    std::deque<std::optional<std::string>> queue_;
    bool running_ = false;  // a command runs (possibly waiting, with messages pumped)
    bool quitting_ = false;
    bool settingOwnTitle_ = false;
    std::wstring lastCommand_;
};

}  // namespace hostsim
