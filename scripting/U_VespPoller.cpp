/*
 * Polls the status component on a timer, raises OnUpdate when the sequence number or window
 * differs from the last pair seen, and writes reply letters back. SetActive starts the ticks; each
 * runs Poll, which checks the component if needed, reads, compares, notifies and then stores the
 * new pair.
 */
#include "U_VespPoller.h"

#include "base/ComponentFile.h"

namespace scripting {

using base::Variant;

namespace {
constexpr LONG kCommandAssist = 'Y';
constexpr LONG kCommandAssistLower = 'y';
constexpr LONG kCharFast = 't';
}  // namespace

const wchar_t* StatusText(int32_t Code) {
    switch (Code) {
    case 0: return L"OK";
    case -1: return L"Vesp.dat not found!";
    case -2: return L"Quandrel not found!";
    case -3: return L"Quandrel not running!";
    case -8: return L"Unable to load PSAPI libraries.";
    default: return L"Unexpected error";
    }
}

TVespPoller::TVespPoller() : TVespPoller(base::CreateObjectBeside(kStatusProgID, kStatusFile)) {}

TVespPoller::TVespPoller(base::Dispatch statusObject) : FStatusObject(std::move(statusObject)) {
    FTimer = std::make_unique<TMMTimer>();
    FTimer->SetInterval(NormalInterval);
    FTimer->OnTimer = [this](TMMTimer*) { Poll(); };
}

TVespPoller::~TVespPoller() {
    // The timer goes first because its callback uses this object and the component.
    FTimer.reset();
    try {
        FStatusObject.Call(L"CloseVesp");
    } catch (...) {
        // Closing is best effort: the component may already be unusable.
    }
}

bool TVespPoller::IsOpen() const { return FStatusObject.Get(L"VespOpen").ToInt() != 0; }

bool TVespPoller::Active() { return FTimer->Enabled() && IsOpen(); }

void TVespPoller::SetActive(bool Value) {
    if (!Value) {
        FTimer->SetEnabled(false);
        return;
    }
    if (Active()) return;
    // A failed check still starts the timer, since Poll repeats the check on each tick. A restart
    // with the component open and status 0 keeps the old pair, so a status that came meanwhile is
    // raised on the first tick.
    if (!IsOpen() || LastStatus != 0) {
        if (CheckStatus()) {
            FStatusObject.Call(L"ReadVesp");
            LastSequence = FStatusObject.Get(L"SequenceNumber").ToInt();
            LastWindow = FStatusObject.Get(L"QuandHWND").ToInt();
        }
    }
    FTimer->SetEnabled(true);
}

bool TVespPoller::CheckStatus() {
    const int32_t Code = FStatusObject.Call(L"LogVesp").ToInt();
    // Only a changed code is logged, so checks repeated on every tick do not fill the log.
    if (Code != LastStatus) {
        Log(L"Reading Vesp.dat...", 3, 0);
        Log(StatusText(Code), 3, 1);
        LastStatus = Code;
    }
    return Code == 0;
}

void TVespPoller::Poll() {
    try {
        if (!IsOpen() || LastStatus != 0) CheckStatus();
        if (!IsOpen()) return;
        FStatusObject.Call(L"ReadVesp");
        if (FStatusObject.Get(L"SequenceNumber").ToInt() == LastSequence &&
            FStatusObject.Get(L"QuandHWND").ToInt() == LastWindow)
            return;
        const LONG command = FStatusObject.Get(L"QuandCommand").ToInt();
        const bool assist = command == kCommandAssist || command == kCommandAssistLower;
        // An assist command with 't' speeds up the ticks until a different command comes; an
        // assist command with another character leaves the interval as it is.
        if (assist && FStatusObject.Get(L"QuandCommandChar").ToInt() == kCharFast)
            FTimer->SetInterval(FastInterval);
        else if (FTimer->Interval() == FastInterval && !assist)
            FTimer->SetInterval(NormalInterval);
        if (OnUpdate) OnUpdate(this);
        // Stored after the handler: if OnUpdate throws, the old pair stays and the next tick
        // raises the status again.
        LastSequence = FStatusObject.Get(L"SequenceNumber").ToInt();
        LastWindow = FStatusObject.Get(L"QuandHWND").ToInt();
    } catch (const std::exception& e) {
        Log(base::ErrorClassName(e) + L" while polling Vesp: " + base::ErrorMessage(e), 3, 0);
    }
}

wchar_t TVespPoller::WriteReply(const VARIANT& Value, bool Invert) {
    const wchar_t A = Invert ? ReplyFalse : ReplyTrue;
    const wchar_t B = Invert ? ReplyTrue : ReplyFalse;
    const Variant value = Variant::Copy(Value);
    const VARTYPE type = value.type();
    // VT_BOOL (11), dates and strings lie outside both ranges and get ReplyDone. Without Invert, 0
    // gives 't' and 0.5 or 5 gives 'u'; Invert swaps them.
    const bool number = (type >= VT_I2 && type <= VT_CY) || (type >= VT_I1 && type <= VT_UI8);
    wchar_t Reply = ReplyDone;
    if (number) {
        Variant asDouble;
        base::CheckHr(::VariantChangeType(asDouble.get(), const_cast<VARIANT*>(value.get()), 0, VT_R8),
                      L"VariantChangeType");
        Reply = asDouble.get()->dblVal == 0 ? A : B;
    }
    FStatusObject.Call(L"WriteVesp", {Variant::FromInt(Reply)});
    return Reply;
}

}  // namespace scripting
