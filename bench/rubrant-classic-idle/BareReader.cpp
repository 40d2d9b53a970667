// The floor for rubrant-classic's idle cost: the least a program must do to keep host windows titled from
// their status files. One 1000 ms timer for all folders; on each tick every "vesp.dat" is opened, its 523 bytes
// read and closed again (the file is not held, so a host can replace it and the next read sees the new one), and
// the show state of the window it names is read. A window is titled when its status or show state changes.
// A hidden window and a notification-area icon, as the program has. Arguments: the folders. Ends on WM_CLOSE.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kClass[] = L"RubrantClassicFloor";

struct Watched {
    std::wstring file;
    HWND window = nullptr;
    std::uint16_t sequence = 0;
    bool console = false;
    UINT showState = 0;
};
std::vector<Watched> watched;

void Tick() {
    for (Watched& w : watched) {
        char record[523] = {};
        DWORD got = 0;
        HANDLE h = CreateFileW(w.file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        ReadFile(h, record, sizeof record, &got, nullptr);
        CloseHandle(h);
        std::uint16_t sequence;
        std::int32_t handle;
        std::memcpy(&sequence, record, 2);
        std::memcpy(&handle, record + 2, 4);
        const HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle));
        bool changed = false;
        if (window != w.window || sequence != w.sequence) {
            wchar_t name[64] = L"";
            GetClassNameW(window, name, 64);
            w.window = window;
            w.sequence = sequence;
            w.console = std::wcscmp(name, L"ConsoleWindowClass") == 0;
            changed = true;
        }
        if (!w.console) continue;
        WINDOWPLACEMENT placement{sizeof placement};
        if (GetWindowPlacement(window, &placement) && placement.showCmd != w.showState) {
            w.showState = placement.showCmd;
            changed = true;
        }
        if (changed) {
            const std::wstring title = L"[:] " + std::wstring(record + 11, record + 11 + strnlen(record + 11, 512));
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()), SMTO_BLOCK, 1000, &result);
        }
    }
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER: Tick(); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) watched.push_back({std::wstring(argv[i]) + L"\\vesp.dat"});
    LocalFree(argv);

    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    const HWND window = CreateWindowExW(0, kClass, L"floor", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                        instance, nullptr);
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    icon.uCallbackMessage = WM_APP;
    icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wcscpy_s(icon.szTip, L"floor");
    Shell_NotifyIconW(NIM_ADD, &icon);

    Tick();
    SetTimer(window, 1, 1000, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    Shell_NotifyIconW(NIM_DELETE, &icon);
    return 0;
}
