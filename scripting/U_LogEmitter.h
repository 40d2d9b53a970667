// The base of every engine object that reports progress and errors: one event carries all messages out.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace scripting {

class TLogEmitter;

// Sender, Text, Level (0 error, 1 script disabled, 3 progress and results), Indent (0 to 2).
using TLogEvent = std::function<void(TLogEmitter* Sender, const std::wstring& Text, uint8_t Level, int32_t Indent)>;

class TLogEmitter {
public:
    TLogEmitter() = default;
    TLogEmitter(const TLogEmitter&) = delete;
    TLogEmitter& operator=(const TLogEmitter&) = delete;
    virtual ~TLogEmitter() = default;

    virtual void Log(const std::wstring& Text, uint8_t Level, int32_t Indent);
    virtual void DoLog(TLogEmitter* Sender, const std::wstring& Text, uint8_t Level, int32_t Indent);

    // An owner hands this to a child as the child's OnLog: the child's messages then leave through
    // the owner's OnLog with the child as Sender.
    TLogEvent Forwarder();

    TLogEvent OnLog;
};

}  // namespace scripting
