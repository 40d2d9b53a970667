/*
 * Turns the field values a test has chosen into a status file: Data copies them into the record
 * structure, Bytes encodes that structure into a string, and Write stores the string on disk.
 */
#include "tests/support/StatusRecord.h"

#include "tests/support/TestSupport.h"

namespace testing_support {

vesp::TSentinelData StatusRecord::Data() const {
    vesp::TSentinelData data;
    data.SequenceNumber = sequence;
    // The record holds a window handle in 32 bits, as the system's handles fit.
    data.QuandHWND = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window));
    data.ReplyCode = reply;
    data.QuandScreenStatus = screen;
    data.QuandCommand = command;
    data.QuandCommandChar = character;
    data.ItemKind = kind;
    data.NewFilename = file;
    data.AssistCommand = assist;
    return data;
}

std::string StatusRecord::Bytes() const {
    const auto bytes = vesp::EncodeRecord(Data());
    return std::string(bytes.begin(), bytes.end());
}

// WriteFileBytes truncates first, so a longer earlier record leaves no tail behind.
void StatusRecord::Write(const std::filesystem::path& statusFile) const { WriteFileBytes(statusFile, Bytes()); }

}  // namespace testing_support
