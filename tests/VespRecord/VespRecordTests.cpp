// The status record codec: checksum, decoding with the change test, encoding, replies, limits.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "status/VespRecord.h"

using namespace vesp;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The worked example: sequence 1, window 16, "-", "n", "@", blank, "F", C:\a.txt, no assist text.
const Bytes kExample = {0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x2D, 0x6E, 0x40, 0x20, 0x46, 0x43, 0x3A,
                        0x5C, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x00, 0x40, 0x31, 0x00, 0x00};

// Fields not set here keep their defaults, among them the checksum, whose first two bytes
// EncodeRecord works out itself.
TSentinelData Record(std::uint16_t seq, std::uint32_t hwnd, std::string file = "C:\\a.txt", std::string assist = "") {
    TSentinelData d;
    d.SequenceNumber = seq;
    d.QuandHWND = hwnd;
    d.ReplyCode = '-';
    d.QuandScreenStatus = 'n';
    d.QuandCommand = '@';
    d.QuandCommandChar = ' ';
    d.ItemKind = 'F';
    d.NewFilename = std::move(file);
    d.AssistCommand = std::move(assist);
    return d;
}

Bytes Encoded(const TSentinelData& d) {
    return EncodeRecord(d);
}

Bytes WithBadChecksum(Bytes bytes) {
    // The checksum is the last four bytes, low byte first, so this flips bit 0 of the stored sum:
    // 0x3140 becomes 0x3141. The last two bytes of the file are not compared, so a change there
    // would go unnoticed.
    bytes[bytes.size() - 4] ^= 0x01;
    return bytes;
}

}  // namespace

// The sum starts at 0; for each byte it is rotated left by one bit within 16 bits and the byte is
// added. For "abc": 0x61; rotated 0xC2 plus 0x62 is 0x124; rotated 0x248 plus 0x63 is 0x2AB. For
// nine bytes 0xFF, eight of them give 0xFE01, which rotates to 0xFC03, and adding 0xFF gives
// 0xFD02.
TEST(VespChecksum, RotatesLeftThenAdds) {
    struct Case {
        Bytes bytes;
        std::uint16_t expected;
    } cases[] = {
        {{}, 0x0000},
        {ToBytes("abc"), 0x02AB},
        // Bit 15 must come round to bit 0, not fall off: 0x80 rotated nine times.
        {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x0001},
        // High bytes: rotation carries and the sum wraps modulo 65536.
        {Bytes(9, 0xFF), 0xFD02},
        {Bytes(kExample.begin(), kExample.end() - 4), 0x3140},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeChecksum(c.bytes), c.expected) << "size " << c.bytes.size();
        EXPECT_EQ(ComputeChecksum(c.bytes.data(), c.bytes.size()), c.expected);
    }
}

TEST(VespDecode, WorkedExampleDecodesAndEncodesByteForByte) {
    // A null pair pointer switches the change test off, so the record is judged by its content
    // alone.
    const DecodeOutcome out = DecodeRecord(kExample, nullptr);
    ASSERT_EQ(out.Result, DecodeResult::Valid) << DescribeOutcome(out);
    const TSentinelData& d = out.Data;
    EXPECT_EQ(d.SequenceNumber, 1);
    EXPECT_EQ(d.QuandHWND, 16u);
    EXPECT_EQ(d.ReplyCode, '-');
    EXPECT_EQ(d.QuandScreenStatus, 'n');
    EXPECT_EQ(d.QuandCommand, '@');
    EXPECT_EQ(d.QuandCommandChar, ' ');
    EXPECT_EQ(d.ItemKind, 'F');
    EXPECT_EQ(d.NewFilename, "C:\\a.txt");
    EXPECT_EQ(d.AssistCommand, "");
    // The bytes 0x40 0x31 are stored low byte first. The sum covers the 21 bytes before them, both
    // terminators included.
    EXPECT_EQ(d.StoredChecksum(), 0x3140);
    EXPECT_EQ(out.ComputedChecksum, 0x3140);
    EXPECT_EQ(out.RecordSize, 25u);
    EXPECT_EQ(ScreenIndex(d.QuandScreenStatus), 1);
    EXPECT_EQ(KindIndex(d.ItemKind), 2);

    EXPECT_EQ(EncodeRecord(d), kExample);
    EXPECT_EQ(EncodeRecord(Record(1, 16)), kExample);
    EXPECT_EQ(EncodedSize(d), 25u);
}

TEST(VespDecode, RoundTripKeepsEveryByteValue) {
    // Bytes above 0x7F and below 0x20 would show a sign extension or a text conversion in the
    // codec. Zero is left out of the texts because it ends them.
    TSentinelData d = Record(0xFFFF, 0xFEDCBA98, "C:\\\xE4\xFF\x80\\x", "s\x01\xFE rest");
    d.ReplyCode = '\xFF';
    d.QuandScreenStatus = '\x80';
    d.QuandCommandChar = '\x01';
    d.Checksum[2] = 0x5A;
    const Bytes bytes = EncodeRecord(d);
    ASSERT_EQ(bytes.size(), EncodedSize(d));
    EXPECT_EQ(bytes[bytes.size() - 2], 0x5A);  // third checksum byte as last read
    EXPECT_EQ(bytes[bytes.size() - 1], 0x00);  // fourth always zero

    const DecodeOutcome out = DecodeRecord(bytes, nullptr);
    ASSERT_EQ(out.Result, DecodeResult::Valid) << DescribeOutcome(out);
    // Encoding works out the first two checksum bytes and leaves d alone, so they are copied in
    // before the whole records are compared.
    d.Checksum[0] = bytes[bytes.size() - 4];
    d.Checksum[1] = bytes[bytes.size() - 3];
    EXPECT_EQ(out.Data, d);
}

TEST(VespDecode, ChangeTestOnSequenceAndWindow) {
    TSeenPair seen;  // a fresh reader: zero and zero

    // A status with pair (0, 0) is never new to a fresh reader, but decodes once without the test.
    const Bytes zero = Encoded(Record(0, 0));
    EXPECT_EQ(DecodeRecord(zero, &seen).Result, DecodeResult::Unchanged);
    EXPECT_EQ(DecodeRecord(zero, nullptr).Result, DecodeResult::Valid);

    EXPECT_EQ(DecodeRecord(Encoded(Record(5, 0x100)), &seen).Result, DecodeResult::Valid);
    EXPECT_EQ(seen, (TSeenPair{5, 0x100}));
    // Same pair with other texts: not decoded again.
    const DecodeOutcome again = DecodeRecord(Encoded(Record(5, 0x100, "C:\\other")), &seen);
    EXPECT_EQ(again.Result, DecodeResult::Unchanged);
    // The outcome carries the sequence number from the file even though the result is Unchanged
    // and the texts were not decoded.
    EXPECT_EQ(again.Data.SequenceNumber, 5);

    // Either half of the pair changing makes it new.
    EXPECT_EQ(DecodeRecord(Encoded(Record(5, 0x200)), &seen).Result, DecodeResult::Valid);
    EXPECT_EQ(DecodeRecord(Encoded(Record(6, 0x200)), &seen).Result, DecodeResult::Valid);
}

TEST(VespDecode, PairIsTakenBeforeTheChecksumTest) {
    TSeenPair seen{1, 0x10};
    const DecodeOutcome bad = DecodeRecord(WithBadChecksum(Encoded(Record(2, 0x10))), &seen);
    EXPECT_EQ(bad.Result, DecodeResult::ChecksumMismatch);
    EXPECT_EQ(seen, (TSeenPair{2, 0x10}));
    // The host fixes the file but keeps the pair: still ignored.
    EXPECT_EQ(DecodeRecord(Encoded(Record(2, 0x10)), &seen).Result, DecodeResult::Unchanged);
    EXPECT_EQ(DecodeRecord(Encoded(Record(3, 0x10)), &seen).Result, DecodeResult::Valid);

    // Likewise a missing terminator; but a file too short for a header leaves the pair alone.
    Bytes noTerminator = Encoded(Record(4, 0x10));
    std::fill(noTerminator.begin() + kHeaderSize, noTerminator.end(), 'x');
    EXPECT_EQ(DecodeRecord(noTerminator, &seen).Result, DecodeResult::NoTerminator);
    EXPECT_EQ(seen, (TSeenPair{4, 0x10}));
    Bytes shortFile = Encoded(Record(9, 0x10));
    // 16 is one below the smallest record, 11 + 2 + 4 = 17 bytes. Number 9 must not reach seen, or
    // a file caught half written would make the reader skip the finished status.
    shortFile.resize(16);
    EXPECT_EQ(DecodeRecord(shortFile, &seen).Result, DecodeResult::TooShort);
    EXPECT_EQ(seen, (TSeenPair{4, 0x10}));
}

TEST(VespDecode, InvalidFiles) {
    // The checksum lies at 17 to 20 and only 17 and 18 are compared. That is why a cut to 18 bytes
    // is too short, a cut to 19 is valid, and changes at 19 and 20 make no difference.
    const Bytes valid = Encoded(Record(1, 16, "abcd", ""));  // 21 bytes: NULs at 15 and 16
    struct Case {
        const char* name;
        Bytes bytes;
        DecodeResult expected;
    } cases[] = {
        {"empty", {}, DecodeResult::TooShort},
        {"16 bytes", Bytes(16, 'x'), DecodeResult::TooShort},
        {"no terminator at all", Bytes(100, 'x'), DecodeResult::NoTerminator},
        {"no second terminator",
         [] {
             Bytes b(20, 'x');
             b[12] = 0;
             return b;
         }(),
         DecodeResult::NoTerminator},
        // Both NULs are there but the file ends inside the two compared checksum bytes.
        {"cut inside the checksum", Bytes(valid.begin(), valid.begin() + 18), DecodeResult::TooShort},
        {"cut after the compared bytes", Bytes(valid.begin(), valid.begin() + 19), DecodeResult::Valid},
        {"wrong checksum", WithBadChecksum(valid), DecodeResult::ChecksumMismatch},
        {"bytes 2 and 3 of the checksum differ",
         [&] {
             Bytes b = valid;
             b[19] = 0xAA;
             b[20] = 0xBB;
             return b;
         }(),
         DecodeResult::Valid},
        {"trailing bytes ignored",
         [&] {
             Bytes b = valid;
             b.insert(b.end(), 50, 'z');
             return b;
         }(),
         DecodeResult::Valid},
    };
    for (const Case& c : cases) {
        // A fresh pair for each row, since a shared one would answer Unchanged for the rows that
        // repeat sequence 1 and window 16.
        TSeenPair seen;
        EXPECT_EQ(DecodeRecord(c.bytes, &seen).Result, c.expected) << c.name;
        EXPECT_EQ(DecodeRecord(c.bytes, nullptr).Result, c.expected) << c.name;
    }
}

TEST(VespDecode, DescribesWhyAFileHoldsNoStatus) {
    const DecodeOutcome mismatch = DecodeRecord(WithBadChecksum(kExample), nullptr);
    EXPECT_EQ(mismatch.StoredChecksum, 0x3141);
    EXPECT_EQ(mismatch.ComputedChecksum, 0x3140);
    EXPECT_EQ(DescribeOutcome(mismatch), "checksum mismatch: stored 0x3141, computed 0x3140");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the wording free.
    EXPECT_EQ(DescribeOutcome(DecodeRecord(Bytes(3, 0), nullptr)).rfind("too short", 0), 0u);
    EXPECT_EQ(DescribeOutcome(DecodeRecord(Bytes(30, 'x'), nullptr)).rfind("no terminator", 0), 0u);
    EXPECT_EQ(DescribeOutcome(DecodeRecord(Bytes(kMaxReadSize, 'x'), nullptr)).rfind("too large", 0), 0u);
}

TEST(VespSizeLimits, RecordMustStayBelow32768Bytes) {
    // 17 + L1 + L2 = 32,767: the largest record there is.
    const TSentinelData largest = Record(1, 2, std::string(30000, 'a'), std::string(2750, 'b'));
    ASSERT_EQ(EncodedSize(largest), kMaxRecordSize);
    const Bytes bytes = EncodeRecord(largest);
    ASSERT_EQ(bytes.size(), 32767u);
    EXPECT_EQ(DecodeRecord(bytes, nullptr).Result, DecodeResult::Valid);

    // One byte more: refused both ways, with its size in the reason.
    TSentinelData tooLarge = largest;
    tooLarge.AssistCommand += 'b';
    EXPECT_THROW(EncodeRecord(tooLarge), std::length_error);
    Bytes over = bytes;
    // Inserting an 'a' behind the header makes the path 30,001 long and shifts the terminators and
    // checksum by one, so the record takes 17 + 30,001 + 2,750 = 32,768 bytes.
    over.insert(over.begin() + kHeaderSize, 'a');
    const DecodeOutcome out = DecodeRecord(over, nullptr);
    EXPECT_EQ(out.Result, DecodeResult::TooLarge);
    EXPECT_EQ(out.RecordSize, 32768u);
    EXPECT_NE(DescribeOutcome(out).find("32768 bytes"), std::string::npos);

    // What a reader with a kMaxReadSize buffer sees of these files.
    Bytes readOfOver(over.begin(), over.begin() + kMaxReadSize);
    EXPECT_EQ(DecodeRecord(readOfOver, nullptr).Result, DecodeResult::TooLarge);
    Bytes readOfLargest = bytes;
    // The buffer holds one byte more than the largest record, so the full record still fits with a
    // stray byte behind it, while a record of 32,768 bytes fills it and is recognized as too
    // large.
    readOfLargest.push_back('z');
    EXPECT_EQ(DecodeRecord(readOfLargest, nullptr).Result, DecodeResult::Valid);
}

// The length of the file does not decide, only where the second terminator can still lie. After
// 32,761 bytes without a NUL, two terminators and 4 checksum bytes would make 32,767, the largest
// size allowed, so that file is merely unterminated.
TEST(VespSizeLimits, BigFiles) {
    struct Case {
        const char* name;
        Bytes bytes;
        DecodeResult expected;
    } cases[] = {
        {"32,768 bytes without a NUL", Bytes(kMaxReadSize, 'x'), DecodeResult::TooLarge},
        {"100,000 bytes without a NUL", Bytes(100000, 'x'), DecodeResult::TooLarge},
        {"second NUL too far",
         [] {
             Bytes b(40000, 'x');
             b[20] = 0;
             return b;
         }(),
         DecodeResult::TooLarge},
        // A short file without terminators could still have been a valid record: not TooLarge.
        {"32,761 bytes without a NUL", Bytes(32761, 'x'), DecodeResult::NoTerminator},
        {"small record in a big file",
         [] {
             Bytes b = Encoded(Record(1, 2));
             b.resize(200000, 'y');
             return b;
         }(),
         DecodeResult::Valid},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeRecord(c.bytes, nullptr).Result, c.expected) << c.name;
}

// A NUL ends a text in the record, so one inside would make the decoder split the texts in the
// wrong place. The explicit lengths 3 and 2 keep the NUL in the string, which a plain literal
// would cut off.
TEST(VespEncode, RefusesANulInsideAText) {
    EXPECT_THROW(EncodeRecord(Record(1, 2, std::string("a\0b", 3))), std::invalid_argument);
    EXPECT_THROW(EncodeRecord(Record(1, 2, "a", std::string("s\0", 2))), std::invalid_argument);
}

TEST(VespReply, TrueToAnAssistCommandIs18PlusL1Bytes) {
    TSentinelData read = Record(7, 0x10, "C:\\dir\\file.txt", "stag *.txt");
    read.QuandCommand = kCommandAssist;
    read.ReplyCode = kReplyPending;
    // Four different marks show what becomes of each byte: the first two are worked out anew, the
    // third goes into the reply as 0x33, and the fourth is written as zero.
    read.Checksum = {0x11, 0x22, 0x33, 0x44};

    const Bytes bytes = EncodeReply(read, kReplyTrue);
    // 17 bytes plus the path plus the one character of "I"; the request's own text is gone.
    ASSERT_EQ(bytes.size(), 18 + read.NewFilename.size());
    const DecodeOutcome out = DecodeRecord(bytes, nullptr);
    ASSERT_EQ(out.Result, DecodeResult::Valid) << DescribeOutcome(out);
    EXPECT_EQ(out.Data.ReplyCode, 't');
    EXPECT_EQ(out.Data.AssistCommand, "I");
    EXPECT_EQ(out.Data.NewFilename, read.NewFilename);
    EXPECT_EQ(out.Data.SequenceNumber, 7);
    EXPECT_EQ(out.Data.QuandHWND, 0x10u);
    EXPECT_EQ(out.Data.QuandCommand, 'Y');
    EXPECT_EQ(bytes[bytes.size() - 2], 0x33);
    EXPECT_EQ(bytes[bytes.size() - 1], 0x00);
}

TEST(VespReply, LettersAndTexts) {
    const TSentinelData read = Record(7, 0x10, "C:\\x", "seval 1+1");
    struct Case {
        char letter;
        const char* text;
        const char* expected;
    } cases[] = {
        {'k', "ignored", "I"}, {'t', "", "I"}, {'u', "ignored", "I"},
        {'s', "2", "2"},       {'s', "", ""},  {'e', "Division by zero", "Division by zero"},
    };
    for (const Case& c : cases) {
        const TSentinelData reply = MakeReply(read, c.letter, c.text);
        EXPECT_EQ(reply.ReplyCode, c.letter);
        EXPECT_EQ(reply.AssistCommand, c.expected) << c.letter;
        // With the reply letter and the assist text put back, the copy must equal the request, so
        // MakeReply changes nothing else.
        TSentinelData rest = reply;
        rest.ReplyCode = read.ReplyCode;
        rest.AssistCommand = read.AssistCommand;
        EXPECT_EQ(rest, read) << c.letter;
        EXPECT_EQ(EncodeReply(read, c.letter, c.text), EncodeRecord(reply));
    }
}

// The letters are matched by exact case and 0 means no match: 'n' gives 1, 'N' gives 0. The byte
// 0xFF is negative where char is signed and must still give 0.
TEST(VespIndexes, ScreenAndKindLetters) {
    const std::pair<char, int> screens[] = {{'n', 1}, {'l', 2}, {'r', 3}, {'7', 4}, {'v', 5},  {'x', 6},
                                            {'m', 7}, {'s', 8}, {'N', 0}, {'a', 0}, {'\0', 0}, {'\xFF', 0}};
    for (auto [letter, index] : screens) EXPECT_EQ(ScreenIndex(letter), index) << int(letter);
    const std::pair<char, int> kinds[] = {{'D', 1}, {'F', 2}, {'d', 0}, {'f', 0}, {'\0', 0}, {'X', 0}};
    for (auto [letter, index] : kinds) EXPECT_EQ(KindIndex(letter), index) << int(letter);
}

// What follows the last backslash, slash or drive colon is replaced by vesp.dat; with none of them
// the name stands alone, and a path ending in a backslash is just extended.
TEST(VespStatusFilePath, FolderOfTheHostPlusFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Quandrel\\QDL.EXE", "C:\\Quandrel\\vesp.dat"},
        {"C:\\QDL.EXE", "C:\\vesp.dat"},
        {"\\\\server\\share\\q\\QDL.EXE", "\\\\server\\share\\q\\vesp.dat"},
        {"C:/tools/qdl.exe", "C:/tools/vesp.dat"},
        {"C:QDL.EXE", "C:vesp.dat"},
        {"QDL.EXE", "vesp.dat"},
        {"C:\\Quandrel\\", "C:\\Quandrel\\vesp.dat"},
    };
    for (auto [exe, expected] : cases) {
        EXPECT_EQ(StatusFilePath(std::string(exe)), expected);
        const std::wstring wideExe(exe, exe + std::char_traits<char>::length(exe));
        const std::string expectedText(expected);
        EXPECT_EQ(StatusFilePath(wideExe), std::wstring(expectedText.begin(), expectedText.end()));
    }
}
