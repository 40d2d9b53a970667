// Watches the host's status through the status component on a multimedia timer and raises
// OnUpdate once for every new status.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "L_MMTimer.h"
#include "U_LogEmitter.h"
#include "base/Automation.h"

namespace scripting {

inline constexpr wchar_t kStatusProgID[] = L"VespCom.Yarv";
// The component's file, found beside the program by its manifest.
inline constexpr wchar_t kStatusFile[] = L"vespcom.dll";

class TVespPoller : public TLogEmitter {
public:
    using TNotifyEvent = std::function<void(TVespPoller* Sender)>;

    static constexpr wchar_t ReplyTrue = L't';
    static constexpr wchar_t ReplyFalse = L'u';
    static constexpr wchar_t ReplyDone = L'k';

    // Creates the status component by its ProgID; a failure raises AutomationError naming the ProgID.
    TVespPoller();
    // Uses the given status object instead (tests hand in a stand-in).
    explicit TVespPoller(base::Dispatch statusObject);
    // Stops the timer, then closes the status component.
    ~TVespPoller() override;

    bool Active();
    void SetActive(bool Value);
    bool CheckStatus();
    // One tick; the timer's OnTimer. Failures are logged, never raised.
    void Poll();
    // Answers the host with the reply letter for a value and returns the letter written.
    wchar_t WriteReply(const VARIANT& Value, bool Invert);

    const base::Dispatch& StatusObject() const noexcept { return FStatusObject; }
    TMMTimer& Timer() noexcept { return *FTimer; }

    TNotifyEvent OnUpdate;
    const uint32_t NormalInterval = 250;
    const uint32_t FastInterval = 3;
    int32_t LastStatus = 0x1000000;
    int32_t LastSequence = 0;
    int32_t LastWindow = 0;

private:
    bool IsOpen() const;

    base::Dispatch FStatusObject;
    std::unique_ptr<TMMTimer> FTimer;
};

// The text CheckStatus logs for a code of LogVesp.
const wchar_t* StatusText(int32_t Code);

}  // namespace scripting
