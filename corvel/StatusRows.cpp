#include "corvel/StatusRows.h"

#include <cstdint>
#include <cwchar>

namespace corvel {
namespace {

// A character code as the one character it stands for; code 0 (no character) shows as nothing.
std::wstring CharText(long code) {
    const auto unit = static_cast<wchar_t>(static_cast<uint32_t>(code) & 0xFFFF);
    return unit ? std::wstring(1, unit) : std::wstring();
}

std::wstring Hex4(long value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%.4X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

}  // namespace

std::vector<std::pair<std::wstring, std::wstring>> StatusRows(const TStatusFields& status) {
    return {
        {L"hWnd", Hex4(status.QuandHWND)},
        {L"Sequence #", std::to_wstring(status.SequenceNumber)},
        {L"Command", CharText(status.QuandCommand)},
        {L"Char", CharText(status.QuandCommandChar)},
        {L"Screen", CharText(status.QuandScreenStatus)},
        {L"Page", CharText(status.QuandPage)},
        {L"Stats screen", CharText(status.QuandStatsScreen)},
        {L"Filename", status.NewFilename},
        {L"Other File", status.OtherFilename},
        {L"Assist Cmd", status.AssistCommand},
    };
}

}  // namespace corvel
