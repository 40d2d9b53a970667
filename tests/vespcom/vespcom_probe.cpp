// Creates the status component the way a program without our manifest does: through the
// registry alone. Prints one line per way of creation and exits with 0 when both worked.
#include <windows.h>

#include <cstdio>

#include "base/Com.h"
#include "vespcom/VespCom.h"

namespace {

HRESULT Probe(const CLSID& clsid, const char* how) {
    base::ComPtr<IYarv> vesp;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IYarv, vesp.put_void());
    LONG code = 1;
    if (SUCCEEDED(hr)) hr = vesp->LogVesp(&code);
    std::printf("%s hr=0x%08lX logvesp=%ld\n", how, static_cast<unsigned long>(hr), static_cast<long>(code));
    return hr;
}

}  // namespace

int main() {
    try {
        base::ComInit com(COINIT_APARTMENTTHREADED);
        CLSID fromProgId{};
        HRESULT byProgId = CLSIDFromProgID(L"VespCom.Yarv", &fromProgId);
        if (SUCCEEDED(byProgId)) byProgId = Probe(fromProgId, "progid");
        else std::printf("progid hr=0x%08lX\n", static_cast<unsigned long>(byProgId));
        const HRESULT byClsid = Probe(CLSID_Yarv, "clsid");
        std::fflush(stdout);
        return SUCCEEDED(byProgId) && SUCCEEDED(byClsid) ? 0 : 1;
    } catch (...) {
        return 2;
    }
}
