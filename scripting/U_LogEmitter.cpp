#include "U_LogEmitter.h"

namespace scripting {

void TLogEmitter::Log(const std::wstring& Text, uint8_t Level, int32_t Indent) { DoLog(this, Text, Level, Indent); }

void TLogEmitter::DoLog(TLogEmitter* Sender, const std::wstring& Text, uint8_t Level, int32_t Indent) {
    if (OnLog) OnLog(Sender, Text, Level, Indent);
}

TLogEvent TLogEmitter::Forwarder() {
    return [this](TLogEmitter* Sender, const std::wstring& Text, uint8_t Level, int32_t Indent) {
        DoLog(Sender, Text, Level, Indent);
    };
}

}  // namespace scripting
