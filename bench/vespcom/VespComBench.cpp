// The status component's cost per poller tick, side by side with the least the same work costs.
// A tick is what the engine does for an unchanged status: VespOpen, ReadVesp and the four
// values it compares (SequenceNumber, QuandHWND, QuandCommand, QuandCommandChar), once through
// the typed interface and once late-bound through IDispatch with the ids looked up beforehand.
// The floor is the bare seek and read on a kept-open handle.
//   vespcom_bench.exe        (run with ./run env wine build/win64/bin/vespcom_bench.exe)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/BareRead.h"
#include "tests/support/HostSim.h"
#include "tests/support/TestSupport.h"
#include "base/Com.h"
#include "vespcom/VespCom.h"

using namespace testing_support;
using BenchClock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using bench::BareRead;

void TypedTick(IYarv* vesp) {
    LONG open = 0, valid = 0, window = 0;
    short sequence = 0, command = 0, character = 0;
    vesp->get_VespOpen(&open);
    vesp->ReadVesp(&valid);
    vesp->get_SequenceNumber(&sequence);
    vesp->get_QuandHWND(&window);
    vesp->get_QuandCommand(&command);
    vesp->get_QuandCommandChar(&character);
}

struct LateBound {
    IDispatch* object;
    std::vector<DISPID> ids;  // VespOpen, ReadVesp, then the four values

    void Tick() const {
        DISPPARAMS none{};
        for (DISPID id : ids) {
            base::Variant result;
            object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                           result.put(), nullptr, nullptr);
        }
    }
};

int Run() {
    base::ComInit com(COINIT_APARTMENTTHREADED);
    TempFolder temp;
    HostSimOptions quiet;
    quiet.extraArguments = L"--quiet";
    HostSim host(temp / L"host", quiet);
    host.Status("file=C:\\work\\projects\\readme.txt");

    base::ComPtr<IYarv> vesp;
    base::CheckHr(CoCreateInstance(CLSID_Yarv, nullptr, CLSCTX_INPROC_SERVER, IID_IYarv, vesp.put_void()),
                  L"CoCreateInstance");
    LONG code = 1;
    vesp->LogVesp(&code);
    if (code != 0) {
        std::printf("LogVesp gave %ld\n", static_cast<long>(code));
        return 1;
    }
    LateBound late{vesp.get(), {}};
    for (const wchar_t* name : {L"VespOpen", L"ReadVesp", L"SequenceNumber", L"QuandHWND", L"QuandCommand",
                                L"QuandCommandChar"}) {
        DISPID id = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        base::CheckHr(vesp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), name);
        late.ids.push_back(id);
    }
    base::UniqueFile bare(CreateFileW(host.statusPath().c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    std::vector<std::uint8_t> buffer;

    constexpr int kRounds = 21, kCalls = 2000;
    std::vector<double> typed, dispatched, reads;
    auto perCall = [](auto from, auto to) { return std::chrono::duration<double, std::micro>(to - from).count() / kCalls; };
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = BenchClock::now();
        for (int i = 0; i < kCalls; ++i) TypedTick(vesp.get());
        const auto t1 = BenchClock::now();
        for (int i = 0; i < kCalls; ++i) late.Tick();
        const auto t2 = BenchClock::now();
        for (int i = 0; i < kCalls; ++i) BareRead(bare.get(), buffer);
        const auto t3 = BenchClock::now();
        typed.push_back(perCall(t0, t1));
        dispatched.push_back(perCall(t1, t2));
        reads.push_back(perCall(t2, t3));
    }
    const double t = Median(typed), d = Median(dispatched), r = Median(reads);
    std::printf("tick: typed %.2f us, late-bound %.2f us, bare seek+read %.2f us; ratios %.2f and %.2f; "
                "late-bound tick %.3f of the 3 ms fast period\n",
                t, d, r, t / r, d / r, d / 3000.0);
    return 0;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        return 1;
    }
}
