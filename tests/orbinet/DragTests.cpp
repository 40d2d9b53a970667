// Dragging the main window's lists out with the real mouse onto a drop target of the test. The mouse is the
// desktop's: CTest runs this program alone (RUN_SERIAL), so no other test moves it meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <optional>
#include <thread>

#include "base/Ole.h"
#include "base/Window.h"
#include "orbinet/frmMain.h"
#include "tests/orbinet/Fakes.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class OrbinetDrag : public ::testing::Test {
protected:
    base::OleInit ole;
    orbinet::frmMain form{false};  // in-process: its end must not end the test's loop

    void SetUp() override { orbinet_test::CreateForm(form); }
    HWND Log() const { return form.Control(orbinet::kIdLog); }
};

}  // namespace

namespace {

// A window that takes text dropped on it.
class TextTarget final : public IDropTarget {
public:
    std::wstring text;
    DWORD effect = DROPEFFECT_NONE;
    int drops = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *object = static_cast<IDropTarget*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* allowed) override {
        *allowed &= DROPEFFECT_COPY | DROPEFFECT_MOVE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* allowed) override {
        // Asks for a move where it may: the source must still allow only copying.
        *allowed = (*allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : (*allowed & DROPEFFECT_COPY);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* allowed) override {
        ++drops;
        effect = *allowed;
        FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            text = static_cast<const wchar_t*>(::GlobalLock(medium.hGlobal));
            ::GlobalUnlock(medium.hGlobal);
            ::ReleaseStgMedium(&medium);
        }
        *allowed &= DROPEFFECT_COPY;
        return S_OK;
    }
};

void MouseTo(POINT screen, DWORD flags = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = ::MulDiv(screen.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = ::MulDiv(screen.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    ::SendInput(1, &input, sizeof(input));
}

// Drags from a point of one of the window's controls onto a drop target of the test with the real mouse;
// the text dropped and the effect, or nothing when no drop arrived.
std::optional<std::pair<std::wstring, DWORD>> DragFrom(orbinet::frmMain& form, HWND control, POINT from) {
    base::Window::RegisterClass(L"OrbinetTestDropTarget");
    base::Owned<base::Window> target;
    // Neither window takes the activation from the windows of tests running beside this one.
    target.Create(L"OrbinetTestDropTarget", L"drop here", WS_POPUP, WS_EX_TOPMOST | WS_EX_NOACTIVATE, nullptr, nullptr,
                  60, 860, 200, 120);
    ::SetWindowLongPtrW(form.hwnd(), GWL_EXSTYLE, ::GetWindowLongPtrW(form.hwnd(), GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    TextTarget sink;
    if (::RegisterDragDrop(target.hwnd(), &sink) != S_OK) return std::nullopt;
    const POINT drop{160, 920};
    bool dropped = false;
    // Tests running beside this one may open windows over these two: the gesture is tried again then.
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        ::SetWindowPos(form.hwnd(), HWND_TOPMOST, 540, 520, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        ::SetWindowPos(target.hwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        PumpFor(200ms);
        POINT start = from;
        ::ClientToScreen(control, &start);
        if (::WindowFromPoint(start) != control || ::WindowFromPoint(drop) != target.hwnd()) continue;
        // Another thread plays the mouse while this one runs the drag's own loop.
        std::thread mouse([&] {
            MouseTo(start);
            std::this_thread::sleep_for(100ms);
            MouseTo(start, MOUSEEVENTF_LEFTDOWN);
            // A few small moves inside the control first, as a hand does: a control that does not capture
            // the mouse sees only the moves over itself.
            for (int step = 1; step <= 3; ++step) {
                std::this_thread::sleep_for(30ms);
                MouseTo({start.x + 4 * step, start.y});
            }
            for (int step = 1; step <= 10; ++step) {
                std::this_thread::sleep_for(30ms);
                MouseTo({start.x + (drop.x - start.x) * step / 10, start.y + (drop.y - start.y) * step / 10});
            }
            std::this_thread::sleep_for(200ms);
            MouseTo(drop, MOUSEEVENTF_LEFTUP);
        });
        dropped = WaitUntil([&] { return sink.drops > 0; }, 5s);
        mouse.join();
        PumpFor(100ms);
    }
    ::RevokeDragDrop(target.hwnd());
    if (!dropped) return std::nullopt;
    return std::make_pair(sink.text, sink.effect);
}

TEST_F(OrbinetDrag, TheListsDropTheirLinesAsTextForCopying) {
    form.AddLog(L"first", 0);
    form.AddLog(L"second\r\nthird", 1);
    RECT item{};
    ::SendMessageW(Log(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const auto log = DragFrom(form, Log(), {item.left + 10, (item.top + item.bottom) / 2});
    ASSERT_TRUE(log);
    EXPECT_EQ(log->first, L"first\r\n\tsecond\r\n\tthird");
    EXPECT_EQ(log->second, static_cast<DWORD>(DROPEFFECT_COPY));

    orbinet_test::FakeStatus status;
    form.ShowCurrent(status);
    const HWND current = form.Control(orbinet::kIdCurrent);
    ListView_GetItemRect(current, 0, &item, LVIR_LABEL);
    const auto rows = DragFrom(form, current, {item.left + 5, (item.top + item.bottom) / 2});
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->first, form.CurrentText());
    EXPECT_THAT(rows->first, ::testing::StartsWith(L"hWnd\t1234\r\nSequence #\t1\r\n"));
    EXPECT_EQ(rows->second, static_cast<DWORD>(DROPEFFECT_COPY));
}

}  // namespace
