// libFuzzer target: decoding arbitrary bytes never reads outside them, and every valid record
// survives encode and decode unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "status/VespRecord.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "vesp_record_fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    const vesp::DecodeOutcome once = vesp::DecodeRecord(bytes, nullptr);
    (void)vesp::DescribeOutcome(once);

    // The change test: a fresh reader, then the same file again.
    vesp::TSeenPair seen;
    const vesp::DecodeOutcome first = vesp::DecodeRecord(bytes, &seen);
    if (size >= vesp::kMinRecordSize) {
        Check(seen == (vesp::TSeenPair{once.Data.SequenceNumber, once.Data.QuandHWND}),
              "last seen pair not taken from the header");
        Check(vesp::DecodeRecord(bytes, &seen).Result == vesp::DecodeResult::Unchanged, "same pair decoded twice");
        Check(first.Result == (once.Data.SequenceNumber == 0 && once.Data.QuandHWND == 0 ? vesp::DecodeResult::Unchanged
                                                                                         : once.Result),
              "change test altered the result");
    } else {
        Check(once.Result == vesp::DecodeResult::TooShort && seen == vesp::TSeenPair{}, "short file not refused");
    }

    if (!once.IsValid()) return 0;
    Check(once.RecordSize <= vesp::kMaxRecordSize && once.RecordSize <= size + 2, "valid record beyond the limits");
    Check(vesp::EncodedSize(once.Data) == once.RecordSize, "record size disagrees");

    const std::vector<std::uint8_t> encoded = vesp::EncodeRecord(once.Data);
    Check(encoded.size() == once.RecordSize, "encoded size disagrees");
    // Everything up to the fourth checksum byte is what was read.
    for (std::size_t i = 0; i + 1 < encoded.size() && i < size; ++i)
        Check(encoded[i] == data[i], "encoding differs from the bytes read");

    const vesp::DecodeOutcome again = vesp::DecodeRecord(encoded, nullptr);
    Check(again.IsValid(), "encoded record does not decode");
    vesp::TSentinelData expected = once.Data;
    expected.Checksum[3] = 0;
    Check(again.Data == expected, "decode(encode(x)) != x");

    // A reply to it is valid too, unless its text would make it too large.
    const vesp::TSentinelData reply = vesp::MakeReply(once.Data, vesp::kReplyText, once.Data.NewFilename);
    if (vesp::EncodedSize(reply) <= vesp::kMaxRecordSize)
        Check(vesp::DecodeRecord(vesp::EncodeRecord(reply), nullptr).Data.AssistCommand == once.Data.NewFilename,
              "reply does not decode");
    return 0;
}
