// Shared pieces of the status-access tests: the test process plays a host by owning a window of
// the host's console class, and every test leaves the unit's registries empty.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Handles.h"
#include "status/VespIntf.h"

namespace vesp_test {

// A top-level window of class "ConsoleWindowClass" owned by this thread; counts the text
// messages it receives so that tests can show that nothing was sent.
class FakeConsole {
public:
    FakeConsole() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &FakeConsole::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ConsoleWindowClass";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        window_.reset(CreateWindowExW(0, L"ConsoleWindowClass", L"Quandrel v3.70", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                      100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
        EXPECT_TRUE(window_);
    }
    HWND hwnd() const { return window_.get(); }
    static int TextMessages() { return textMessages_; }
    void Destroy() { window_.reset(); }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH) ++textMessages_;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static inline int textMessages_ = 0;
    base::UniqueHwnd window_;
};

// Empties the registries and their handlers after each test.
class RegistryFixture : public ::testing::Test {
protected:
    void TearDown() override {
        vesp::ClearRegistries();
        vesp::Sentinels().OnChange = nullptr;
        vesp::Sentinels().OnKeyPress = nullptr;
        vesp::Sentinels().OnError = nullptr;
        vesp::Sentinels().Interval = 50;
        vesp::Executables().OnChange = nullptr;
    }

    static size_t InstanceCount() {
        size_t count = 0;
        for (const auto& executable : vesp::Executables()) count += executable->Instances.size();
        return count;
    }

    static std::wstring OwnExePath() {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        return path;
    }
};

inline vesp::TSentinelData MakeStatus(std::uint16_t sequence, HWND window, char command = '@', char character = ' ',
                                      char reply = ' ', std::string file = "C:\\a.txt", std::string assist = "") {
    vesp::TSentinelData data;
    data.SequenceNumber = sequence;
    data.QuandHWND = static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(window));
    data.ReplyCode = reply;
    data.QuandScreenStatus = 'n';
    data.QuandCommand = command;
    data.QuandCommandChar = character;
    data.ItemKind = 'F';
    data.NewFilename = std::move(file);
    data.AssistCommand = std::move(assist);
    return data;
}

inline std::string Bytes(const vesp::TSentinelData& data) {
    const auto bytes = vesp::EncodeRecord(data);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace vesp_test
