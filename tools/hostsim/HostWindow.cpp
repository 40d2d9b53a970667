/*
 * Runs typed commands one at a time inside a window that keeps handling messages. Lines reach
 * OnMessage from the input reader, wait in queue_, and RunQueue hands each to Execute, which
 * writes status records through status_ and prints the outcome. Commands that wait call PumpUntil,
 * so messages can arrive in the middle of a command; running_ then stops a second command from
 * starting. Open must come before any command, because it creates status_. Quit ends the session
 * and quitting_ makes sure that it happens once.
 */
#include "tools/hostsim/HostWindow.h"

#include <algorithm>
#include <cstdio>

#include "tools/hostsim/InputReader.h"
#include "tools/hostsim/Output.h"
#include "base/Text.h"
#include "base/WinError.h"

namespace hostsim {

namespace {
std::uint32_t HandleValue(HWND window) {
    // Window handles have 32 significant bits in 32- and 64-bit processes alike.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

// Never throws, since it is used inside catch blocks and in OnError, which is noexcept: an
// exception there would end the process.
std::string Utf8OrMarker(const std::wstring& text) {
    try {
        return base::ToUtf8(text);
    } catch (...) {
        return "?";
    }
}

// The single characters are bytes in the record's code page, so they are converted to UTF-8 in the
// same way as the path.
void PrintWrote(const vesp::TSentinelData& data, CodePage cp) {
    PrintLine("wrote seq=" + std::to_string(data.SequenceNumber) +
              " cmd=" + TextToUtf8(std::string(1, data.QuandCommand), cp) +
              " screen=" + TextToUtf8(std::string(1, data.QuandScreenStatus), cp) +
              " file=" + TextToUtf8(data.NewFilename, cp));
}
}  // namespace

HostWindow::HostWindow(Settings settings) : settings_(std::move(settings)) {}

HostWindow::~HostWindow() {
    // Closed while the window that receives kMsgInputReady still exists.
    if (input_) input_->Close();
    // Here, while the derived part still lives, so that WM_DESTROY reaches OnMessage.
    Destroy();
}

void HostWindow::Open() {
    // The window must exist first, as its handle goes into the records. Messages that arrive
    // during this call find status_ still null, which Paint checks for.
    Create(kHostWindowClass, settings_.ownTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, nullptr,
           CW_USEDEFAULT, CW_USEDEFAULT, 520, 140);
    std::wstring folder = settings_.exeFolder;
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    status_ = std::make_unique<HostStatus>(vesp::StatusFilePath(settings_.exeFolder + L"QDL.EXE"),
                                           HandleValue(hwnd()), folder);
}

// An empty optional stands for the end of the session and waits in line behind the commands before
// it.
void HostWindow::Enqueue(std::optional<std::string> line) {
    queue_.push_back(std::move(line));
    RunQueue();
}

void HostWindow::RunQueue() {
    // Commands that wait pump messages, and the lines arriving meanwhile must wait their turn.
    if (running_) return;
    running_ = true;
    while (!queue_.empty() && !quitting_) {
        // Taken off the queue before it runs, because the command may pump messages that add
        // lines, or quit and clear the queue.
        std::optional<std::string> line = std::move(queue_.front());
        queue_.pop_front();
        if (!line) {
            Quit();
            break;
        }
        // A failing command prints one error line and the next command still runs.
        try {
            Execute(*line);
        } catch (const std::exception& e) {
            PrintLine("error " + Utf8OrMarker(base::DescribeException(e)));
        }
        // The command may have been quit, which destroys the window.
        if (hwnd()) ::InvalidateRect(hwnd(), nullptr, TRUE);
    }
    running_ = false;
}

void HostWindow::Execute(const std::string& line) {
    const Command command = SplitCommand(line);
    // Blank lines and comments return before lastCommand_ is set, so the window keeps showing the
    // last real command.
    if (command.name.empty() || command.name[0] == '#') return;
    lastCommand_ = base::FromUtf8(line);
    const std::string& name = command.name;
    if (name == "status") {
        WriteStatus(ParseStatusArgs(SplitArguments(command.rest)));
    } else if (name == "key" || name == "altkey") {
        std::vector<Argument> args = SplitArguments(command.rest);
        if (args.empty()) throw CommandError(name + " needs a character");
        // The whole text is taken, even if it holds '=', so "key =" sends an equals sign and a
        // quoted blank sends a blank.
        const std::string character = args.front().text;
        args.erase(args.begin());
        StatusArgs status = ParseStatusArgs(args);
        // Set after parsing, so the command word and the first argument win over any cmd= or char=
        // among the options.
        status.cmd = std::string(1, name == "key" ? vesp::kCommandKey : vesp::kCommandAltKey);
        status.character = character;
        WriteStatus(status);
    } else if (name == "replace") {
        const StatusArgs args = ParseStatusArgs(SplitArguments(command.rest));
        // Composed like a status command, so the counter and path advance in the same way; only
        // the way into the file differs.
        const vesp::TSentinelData data = status_->Compose(args);
        status_->ReplaceFile(HostStatus::Encode(data, args.badsum));
        PrintWrote(data, args.codePage);
    } else if (name == "delete") {
        status_->DeleteFile();
        PrintLine("deleted");
    } else if (name == "assist") {
        Assist(command.rest);
    } else if (name == "title") {
        PrintLine("title " + Utf8OrMarker(base::WindowText(hwnd())));
    } else if (name == "settitle") {
        SetOwnTitle(base::FromUtf8(TextArgument(command.rest)));
    } else if (name == "restoretitle") {
        SetOwnTitle(settings_.ownTitle);
    } else if (name == "show") {
        const std::string& how = command.rest;
        const int show = how == "normal" ? SW_SHOWNORMAL : how == "max" ? SW_SHOWMAXIMIZED
                       : how == "min"    ? SW_SHOWMINIMIZED : -1;
        // The comparison is case-sensitive, and any other word leaves show at -1.
        if (show < 0) throw CommandError("show needs normal, max or min");
        ::ShowWindow(hwnd(), show);
        // A minimised window that was maximised is restored to maximised first.
        if (show == SW_SHOWNORMAL && ::IsZoomed(hwnd())) ::ShowWindow(hwnd(), SW_SHOWNORMAL);
    } else if (name == "hang") {
        // Deliberately not pumping: to other processes the window is not answering.
        ::Sleep(static_cast<DWORD>(ParseNumber(command.rest, 3600000, "milliseconds")));
        PrintLine("hang done");
    } else if (name == "raw") {
        // The bytes bypass Compose, so the sequence number and the remembered path stay as they
        // were.
        const std::string bytes = ParseHexBytes(command.rest);
        status_->WriteFile(bytes);
        PrintLine("wrote raw bytes=" + std::to_string(bytes.size()));
    } else if (name == "wait") {
        const auto ms = ParseNumber(command.rest, 3600000, "milliseconds");
        // The condition is never met, so this handles messages for the full time unless WM_QUIT
        // arrives.
        PumpUntil(std::chrono::milliseconds(ms), [] { return false; });
    } else if (name == "echo") {
        PrintLine(command.rest);
    } else if (name == "quit") {
        Quit();
    } else {
        throw CommandError("unknown command: " + name);
    }
}

void HostWindow::WriteStatus(const StatusArgs& args) {
    const vesp::TSentinelData data = status_->Compose(args);
    status_->WriteFile(HostStatus::Encode(data, args.badsum));
    PrintWrote(data, args.codePage);
}

void HostWindow::Assist(const std::string& rest) {
    std::vector<Argument> options;
    const std::string text = SplitAssistText(rest, options);
    // This is the one command that accepts a timeout option.
    StatusArgs args = ParseStatusArgs(options, true);
    // These three replace whatever cmd=, reply= or assist= options said, since the wait below
    // depends on a pending assist request.
    args.cmd = std::string(1, vesp::kCommandAssist);
    args.reply = std::string(1, vesp::kReplyPending);
    args.assist = text;
    // Kept for the wait, as ReadReply compares the sequence number and window in the file with
    // this record.
    const vesp::TSentinelData sent = status_->Compose(args);
    status_->WriteFile(HostStatus::Encode(sent, args.badsum));
    PrintWrote(sent, args.codePage);

    std::optional<vesp::TSentinelData> reply;
    // Looks into the file on each pass, for 5000 ms unless told otherwise. With timeout=0 it still
    // looks once.
    const bool answered = PumpUntil(std::chrono::milliseconds(args.timeout.value_or(5000)), [&] {
        reply = status_->ReadReply(sent);
        return reply.has_value();
    });
    if (!answered) {
        PrintLine("reply timeout");
        return;
    }
    // The answer is read in the code page the request was written in.
    PrintLine("reply code=" + TextToUtf8(std::string(1, reply->ReplyCode), args.codePage) +
              " text=" + TextToUtf8(reply->AssistCommand, args.codePage));
}

void HostWindow::SetOwnTitle(const std::wstring& title) {
    // SetWindowTextW delivers WM_SETTEXT to OnMessage before it returns, so the flag marks just
    // our own change. It is cleared before CheckBool, which may throw and would otherwise leave it
    // set.
    settingOwnTitle_ = true;
    const BOOL ok = ::SetWindowTextW(hwnd(), title.c_str());
    settingOwnTitle_ = false;
    base::CheckBool(ok, L"SetWindowTextW");
}

void HostWindow::Quit() {
    if (quitting_) return;
    // Set before any other step, so that a second call returns at once and RunQueue stops after
    // the current line.
    quitting_ = true;
    // A closing record that cannot be written is reported, but the session still ends.
    try {
        StatusArgs closing;
        closing.cmd = std::string(1, vesp::kCommandClosing);
        const vesp::TSentinelData data = status_->Compose(closing);
        status_->WriteFile(HostStatus::Encode(data, false));
    } catch (const std::exception& e) {
        PrintLine("error " + Utf8OrMarker(base::DescribeException(e)));
    }
    if (pidFile_) pidFile_->Remove();
    // Lines that came after the end are never run.
    if (input_) input_->Close();
    queue_.clear();
    PrintLine("quit");
    Destroy();
}

bool HostWindow::PumpUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    while (true) {
        // Asked before the clock, so a result that arrives in the last wait still counts.
        if (done()) return true;
        const auto now = Clock::now();
        if (now >= end) return false;
        // Rounds down to 0 in the last millisecond, which the lower bound of 1 turns into a real
        // wait. The upper bound of 10 sets the polling rate, because a change to the file sends no
        // message that would wake us.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::clamp<long long>(left, 1, 10)),
                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageW has removed the message, so it is posted again for the outer message
            // loop, which would otherwise never end.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

void HostWindow::Paint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when nothing is drawn, because they mark the area as
    // painted; without them WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(hwnd(), &ps);
    if (!settings_.quiet && status_) {
        ::SetBkMode(dc, TRANSPARENT);
        // The screen character passes through unsigned char so that a byte such as 0xFC becomes
        // 0x00FC and not 0xFFFC.
        const std::wstring lines[] = {
            L"Path: " + status_->currentPath(),
            std::wstring(L"Screen: ") + static_cast<wchar_t>(static_cast<unsigned char>(status_->currentScreen())),
            L"Last command: " + lastCommand_,
        };
        int y = 8;
        for (const std::wstring& line : lines) {
            ::TextOutW(dc, 8, y, line.c_str(), static_cast<int>(line.size()));
            y += 20;
        }
    }
    ::EndPaint(hwnd(), &ps);
}

LRESULT HostWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgInputReady:
        if (input_) {
            // All lines are queued before any runs. If a command is already waiting, RunQueue
            // returns at once and the loop further up the stack takes them later.
            for (std::optional<std::string>& line : input_->TakeAll()) queue_.push_back(std::move(line));
            RunQueue();
        }
        return 0;
    case WM_SETTEXT: {
        // Reports only titles set from outside SetOwnTitle, such as by another process.
        if (!settingOwnTitle_) {
            const auto* text = reinterpret_cast<const wchar_t*>(lParam);
            PrintLine("title-set " + Utf8OrMarker(text ? text : L""));
        }
        // The default handling is what actually stores the title.
        const LRESULT result = Default(message, wParam, lParam);
        ::InvalidateRect(hwnd(), nullptr, TRUE);
        return result;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case WM_CLOSE:
        // Default handling would destroy the window at once. Queued like a command, the close lets
        // a running command finish and goes through Quit, which writes the closing record.
        Enqueue(std::nullopt);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return Default(message, wParam, lParam);
}

void HostWindow::OnError(const std::exception& error) noexcept {
    // A message box would stall the scripted session; the error goes out as a line like any other.
    PrintLine("error " + Utf8OrMarker(base::DescribeException(error)));
}

}  // namespace hostsim
