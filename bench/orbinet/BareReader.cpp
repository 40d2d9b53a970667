// The floor for Orbinet's idle cost: a window with the same 125 ms timer doing only what an unchanged status
// costs Orbinet per tick through the status component: two VespOpen, one ReadVesp and the two reads.
#include <windows.h>

#include "vespcom/VespCom.h"

namespace {
IYarv* g_yarv = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    LONG open = 0, valid = 0, window = 0;
    short sequence = 0;
    g_yarv->get_VespOpen(&open);
    if (open == 0) g_yarv->LogVesp(&valid);
    g_yarv->get_VespOpen(&open);
    if (open == 0) return;
    g_yarv->ReadVesp(&valid);
    g_yarv->get_SequenceNumber(&sequence);
    g_yarv->get_QuandHWND(&window);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"VespCom.Yarv", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IYarv, reinterpret_cast<void**>(&g_yarv))))
        return 2;
    LONG code = 0;
    g_yarv->LogVesp(&code);
    const HWND window = CreateWindowExW(0, L"STATIC", L"orbinet-idle-bare", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                        nullptr, nullptr, nullptr);
    SetTimer(window, 1, 125, &Tick);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    g_yarv->CloseVesp();
    g_yarv->Release();
    CoUninitialize();
    return 0;
}
