// Stand-ins for the status component and the window, so that the script model and the loop run in-process.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/DispatchTable.h"
#include "orbinet/StatusComponent.h"
#include "orbinet/StatusLoop.h"
#include "orbinet/frmMain.h"
#include <commctrl.h>

namespace orbinet_test {

// What scripts see as "vesp": the current item's path, readable by name.
struct FakeVespObject {
    const std::wstring* file;
};
inline const base::DispatchMember<FakeVespObject> kFakeVespMembers[] = {
    {L"NewFilename", base::MemberKind::Property, 0,
     [](FakeVespObject& v, base::DispatchArgs) { return base::Variant::FromString(*v.file); }, nullptr},
};

// A recorded status; replies are collected in order as letter and text.
class FakeStatus final : public orbinet::StatusComponent {
public:
    long logCode = 0;
    short sequence = 1, screen = 'n', commandChar = ' ', command = '@', page = 'p', stats = 0;
    std::wstring file = L"C:\\work\\a.txt", other, assist;
    long window = 0x1234;
    bool closed = false;
    int logVespCalls = 0, readVespCalls = 0;
    std::vector<std::pair<char, std::wstring>> replies;

    // A new status: the next sequence number with the given command and assist text.
    void Publish(short newCommand, std::wstring newAssist = L"") {
        ++sequence;
        command = newCommand;
        assist = std::move(newAssist);
    }

    short SequenceNumber() override { return sequence; }
    short QuandScreenStatus() override { return screen; }
    short QuandCommandChar() override { return commandChar; }
    short QuandCommand() override { return command; }
    short QuandPage() override { return page; }
    short QuandStatsScreen() override { return stats; }
    std::wstring NewFilename() override { return file; }
    std::wstring OtherFilename() override { return other; }
    std::wstring AssistCommand() override { return assist; }
    long QuandHWND() override { return window; }
    long LogVesp() override {
        ++logVespCalls;
        return logCode;
    }
    void ReadVesp() override { ++readVespCalls; }
    void CloseVesp() override { closed = true; }
    long VespOpen() override { return logCode == 0 ? 1 : 0; }
    void WriteVesp(short code) override { replies.emplace_back(static_cast<char>(code), L""); }
    void WriteVespError(short code, const std::wstring& text) override {
        replies.emplace_back(static_cast<char>(code), text);
    }
    IDispatch* Object() override { return object_.get(); }

private:
    base::ComPtr<IDispatch> object_ = base::MakeDispatch<FakeVespObject>(
        kFakeVespMembers, std::make_unique<FakeVespObject>(FakeVespObject{&file}), L"vesp");
};

// The window's operations, recorded.
class FakeView final : public orbinet::LoopView {
public:
    std::vector<std::wstring> log;  // lines with their indent as leading TABs
    std::vector<std::pair<std::wstring, int>> entries;
    std::vector<orbinet::ScriptErrorInfo> scriptErrors;
    std::vector<orbinet::CallFailure> callErrors;
    std::wstring console;
    bool consoleEnabled = true, pauseEnabled = false, consoleTab = true, onTop = false, tickEnabled = true;
    std::wstring pauseCaption = L"&Pause";
    UINT period = orbinet::kTickPeriod;
    int currentShown = 0;

    void AddLog(const std::wstring& text, int indent) override { log.push_back(std::wstring(indent, L'\t') + text); }
    void ShowCurrent(orbinet::StatusComponent&) override { ++currentShown; }
    void ShowScriptError(const orbinet::ScriptErrorInfo& error) override { scriptErrors.push_back(error); }
    void ShowCallError(const orbinet::CallFailure& error) override { callErrors.push_back(error); }
    void ClearScriptList() override { entries.clear(); }
    void AddScriptEntry(const std::wstring& caption, int index) override { entries.emplace_back(caption, index); }
    void SetConsoleText(const std::wstring& text) override { console = text; }
    void ShowOutput(const orbinet::clsScript& script) override { console = script.Output(); }
    void DisableConsole() override { consoleEnabled = false; }
    void EnablePause(bool enabled) override { pauseEnabled = enabled; }
    void SetPauseCaption(const std::wstring& caption) override { pauseCaption = caption; }
    bool ConsoleTabSelected() override { return consoleTab; }
    void KeepOnTop() override { onTop = true; }
    bool TickEnabled() override { return tickEnabled; }
    void EnableTick(bool enabled) override { tickEnabled = enabled; }
    UINT TickPeriod() override { return period; }
    void SetTickPeriod(UINT milliseconds) override { period = milliseconds; }
};

// The main window with its controls, not shown and without its loop, as tests drive it.
inline void CreateForm(orbinet::frmMain& form) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    form.Create();
}

}  // namespace orbinet_test
