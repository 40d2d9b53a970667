// The least a program can do for three tracked folders: read each "vesp.dat" every 1000 ms with a thread
// timer, opening and closing it as rubrant-classic does. Arguments: the three folders. Runs until killed.
#include <windows.h>

#include <string>
#include <vector>

namespace {
std::vector<std::wstring> files;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    for (const std::wstring& file : files) {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        char record[523] = {};
        DWORD read = 0;
        ReadFile(h, record, sizeof(record), &read, nullptr);
        CloseHandle(h);
    }
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) files.push_back(std::wstring(argv[i]) + L"\\vesp.dat");
    LocalFree(argv);
    SetTimer(nullptr, 0, 1000, &Tick);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
