// Text with options, a rectangle and a width table, and text in a frame.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "support/text_capture.h"

using namespace wmfs;
using namespace wmfs::test;
using namespace std::string_literals;

namespace {

// Most tests put this rectangle record behind the text record. Its call comes out with these four
// values only if the reader stands on the record's first byte; a reader even one word off would
// take the wrong words for its size and function.
const std::string kRectangleAfter = "DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}";
// GO_TEXT of "abc" at (10, 20), alignment 0.
const std::string kTextAbc =
    "DrawTextObject GO_TEXT 19 {0A 00 00 00 14 00 00 00 00 00 00 00 03 00 00 00 61 62 63}";

// The preprocessor splits a bare braced list at its commas, so EXPECT_EQ could not take one as an
// argument; the parentheses of this call hold the list together.
std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }

// Letters running from A to Z and round again, so 28 characters end in "ZAB". Neighbouring
// characters differ, which makes a dropped, doubled or shifted byte show up in a comparison, as a
// run of one letter would not.
std::string Repeat(size_t count) {
    std::string text(count, '\0');
    for (size_t i = 0; i < count; ++i)
        text[i] = static_cast<char>('A' + i % 26);
    return text;
}

// Keeps the calls of the one routine that carries both plain text and frames: a META_EXTTEXTOUT
// leaves a single call here, a META_DRAWTEXT four (frame start, text, text end, frame end).
std::vector<HostCall> TextCalls(const std::vector<HostCall> &calls) {
    return Only(calls, RTN_DRAW_TEXT_OBJECT);
}

} // namespace

// ---------------------------------------------------------------------------
// META_EXTTEXTOUT: what each option sequence sends

struct OptionsCase {
    const char *label;
    // Bit 2 asks for an opaque background and bit 4 for clipping; either one makes the record
    // carry a rectangle.
    uint16_t options;
    std::vector<std::string> calls; // between the background mode and the next record
};

// Stands for the GA_BKMODE that restores the background mode in force.
const std::string kRestoreMode = "restore";

// Runs one option word against two background modes. Expected calls are written once per case,
// with kRestoreMode as a placeholder, because the restoring call differs between the two runs.
class ExtTextOutOptions : public ::testing::TestWithParam<OptionsCase> {};

// The background mode in force is sent back after opaque text: 0 as open
// leaves it, then 1 after a META_SETBKMODE.
TEST_P(ExtTextOutOptions, SendInOrder) {
    const OptionsCase &c = GetParam();
    // One run alone could not tell a restored mode from a fixed one: a filter that sent 0 after
    // opaque text whatever came before would pass the first run and fail the second.
    for (const bool setMode : {false, true}) {
        SCOPED_TRACE(setMode ? "after SETBKMODE 1" : "background mode as opened");
        build::MetafileBuilder b;
        std::vector<std::string> expected;
        if (setMode) {
            // This record sends a GA_BKMODE of its own, ahead of the text. With options 2 the
            // modes sent are therefore 1, 2 and 1 again, against 2 and 0 in the run without it.
            b.SetBkMode(1);
            expected.push_back("SetGraphicAttribute GA_BKMODE 4 {1}");
        }
        // The widths 7, 8 and 9 appear in none of the expected calls: the table is passed over,
        // not sent to the host.
        b.ExtTextOut(10, 20, c.options, {0, 0, 100, 50}, "abc", {7, 8, 9});
        b.Rectangle({1, 2, 3, 4}).Eof();
        for (const std::string &call : c.calls)
            expected.push_back(call == kRestoreMode ? "SetGraphicAttribute GA_BKMODE 4 {" +
                                                          std::to_string(setMode ? 1 : 0) + "}"
                                                    : call);
        expected.push_back(kRectangleAfter);
        EXPECT_EQ(DrawingSummaries(Drive(b)), expected);
    }
}

// The text rectangle goes out as a group of three calls. The group's start is six 32-bit values,
// 24 bytes: its own size, the four sides and a zero. The sides come again as the rectangle's 16
// bytes.
const std::string kGroup[] = {"DrawGraphicObject GO_GROUPSTART 24 {24,0,0,100,50,0}",
                              "DrawGraphicObject GO_RECTANGLE 16 {0,0,100,50}",
                              "DrawGraphicObject GO_GROUPEND 0"};

// With both bits set the group is still sent once. The order nests: background mode 2 comes before
// the rectangle, clipping is switched on only after it, and clipping is switched off before the
// mode is restored. 0xFFF9 is 0xFFFF without bits 2 and 4.
INSTANTIATE_TEST_SUITE_P(
    Options, ExtTextOutOptions,
    ::testing::Values(OptionsCase{"Plain", 0, {kTextAbc}},
                      OptionsCase{"Opaque",
                                  2,
                                  {"SetGraphicAttribute GA_BKMODE 4 {2}", kGroup[0], kGroup[1],
                                   kGroup[2], kTextAbc, kRestoreMode}},
                      OptionsCase{"Clipped",
                                  4,
                                  {kGroup[0], kGroup[1], kGroup[2],
                                   "SetGraphicAttribute GA_TEXTCLIP 4 {1}", kTextAbc,
                                   "SetGraphicAttribute GA_TEXTCLIP 4 {0}"}},
                      OptionsCase{"OpaqueClipped",
                                  6,
                                  {"SetGraphicAttribute GA_BKMODE 4 {2}", kGroup[0], kGroup[1],
                                   kGroup[2], "SetGraphicAttribute GA_TEXTCLIP 4 {1}", kTextAbc,
                                   "SetGraphicAttribute GA_TEXTCLIP 4 {0}", kRestoreMode}},
                      // Bits other than 2 and 4 neither add a rectangle nor take one away.
                      OptionsCase{"OtherBitsIgnored", 0xFFF9, {kTextAbc}},
                      OptionsCase{"AllBits",
                                  0xFFFF,
                                  {"SetGraphicAttribute GA_BKMODE 4 {2}", kGroup[0], kGroup[1],
                                   kGroup[2], "SetGraphicAttribute GA_TEXTCLIP 4 {1}", kTextAbc,
                                   "SetGraphicAttribute GA_TEXTCLIP 4 {0}", kRestoreMode}}),
    ByLabel{});

TEST(ExtTextOut, AtTheCurrentPositionDropsThePointAndUsesTheAlignment) {
    build::MetafileBuilder b;
    // 25 is 0x19. Its lowest bit selects the current position and is not passed on, so the
    // alignment goes out as 0x18. Without the point the header is two values, and the call is 4 +
    // 4 + 3 = 11 bytes.
    b.SetTextAlign(25).ExtTextOut(10, 20, 0, {}, "abc").Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              Lines({"DrawTextObject GO_TEXTCP 11 {18 00 00 00 03 00 00 00 61 62 63}"}));
}

TEST(ExtTextOut, NegativeRectangleAndPointAreSignExtended) {
    build::MetafileBuilder b;
    // Alignment 6 has its lowest bit clear, so the point is sent. Stored as the word FFF6, -10
    // must go out as F6 FF FF FF; widened without its sign it would be F6 FF 00 00, or 65526. The
    // rectangle's sides are not sorted either: left -1 stays ahead of right -300.
    b.SetTextAlign(6).ExtTextOut(-10, -20, 4, {-1, -2, -300, -4}, "ab").Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              Lines({"DrawGraphicObject GO_GROUPSTART 24 {24,-1,-2,-300,-4,0}",
                     "DrawGraphicObject GO_RECTANGLE 16 {-1,-2,-300,-4}",
                     "DrawGraphicObject GO_GROUPEND 0", "SetGraphicAttribute GA_TEXTCLIP 4 {1}",
                     "DrawTextObject GO_TEXT 18 {F6 FF FF FF EC FF FF FF 06 00 00 00 02 00 00 00 "
                     "61 62}",
                     "SetGraphicAttribute GA_TEXTCLIP 4 {0}"}));
}

TEST(ExtTextOut, ZeroByteDirectlyAfterTheCharactersNotThePaddingByte) {
    build::MetafileBuilder b;
    // Parameters are stored with y before x: 20, then 10, then the count and the options. The
    // count is 3, so the Z sits where the padding byte belongs and three widths follow it.
    b.RecordBytes(META_EXTTEXTOUT,
                  Params{}.U16(20).U16(10).U16(3).U16(0).Str("abcZ").U16(5).U16(5).U16(5).bytes);
    b.Eof();
    const auto text = TextCalls(RunKeepingTails(b.Bytes()).calls);
    ASSERT_EQ(text.size(), 1u);
    // Compares 20 bytes, 16 of header, three characters and the zero, so a Z left in place or a
    // zero put behind it would fail. The s suffix keeps the zero in the expected string, which a
    // plain literal would end at.
    EXPECT_EQ(Head(text[0], 20), Layout({10, 20, 0, 3}, "abc\0"s));
}

// ---------------------------------------------------------------------------
// META_EXTTEXTOUT ends at the end of its record whatever follows the
// characters: padding byte, width table of any length, or nothing.

struct SkipCase {
    const char *label;
    uint16_t alignMode;
    uint16_t options;
    size_t count;
    // Number of widths in the record, set apart from the character count so that the table can be
    // shorter, longer or absent.
    size_t widths;
};

class ExtTextOutSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(ExtTextOutSkip, NextRecordReadFromItsStart) {
    const SkipCase &c = GetParam();
    const std::string text = Repeat(c.count);
    build::MetafileBuilder b;
    b.SetTextAlign(c.alignMode);
    b.ExtTextOut(10, 20, c.options, {0, 0, 100, 50}, text, std::vector<int16_t>(c.widths, 9));
    b.Rectangle({1, 2, 3, 4}).Eof();
    // Keeps the bytes behind each call's stated size as well, since the zero that ends the string
    // lies there.
    const TailRun run = RunKeepingTails(b.Bytes());

    const auto drawn = TextCalls(run.calls);
    ASSERT_EQ(drawn.size(), 1u);
    // The lowest alignment bit picks the header: clear gives x, y, alignment and count in 16
    // bytes, set gives alignment and count in 8.
    const bool atPoint = (c.alignMode & 1) == 0;
    std::vector<uint8_t> expected = atPoint ? Layout({10, 20, 0, static_cast<int32_t>(c.count)})
                                            : Layout({0, static_cast<int32_t>(c.count)});
    // The size leaves the terminating zero out, although it has to be in memory: three characters
    // at a point make 19 bytes of size and 20 bytes compared.
    EXPECT_EQ(drawn[0].size(), expected.size() + c.count);
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(Head(drawn[0], expected.size()), expected);

    const auto summaries = Summaries(run.calls);
    const auto rectangle = std::find(summaries.begin(), summaries.end(), kRectangleAfter);
    ASSERT_NE(rectangle, summaries.end());
    EXPECT_EQ(*std::prev(rectangle), "SetGraphicAttribute GA_BKMODE 4 {0}"); // a new slice
}

// The two "PastStateBuffer" cases reach the same length by different headers: 16 + 136 and 8 + 144
// are both 152 bytes, 153 with the zero. For 32760 characters the widths alone take 65520 bytes,
// and string and widths 98280, so the distance to the record's end does not fit 16 bits. 32767 is
// the largest count that is not negative.
INSTANTIATE_TEST_SUITE_P(
    Records, ExtTextOutSkip,
    ::testing::Values(SkipCase{"OddWithWidths", 0, 0, 3, 3},
                      SkipCase{"OddWithWidthsAndRectangle", 0, 6, 3, 3},
                      SkipCase{"EvenWithWidths", 0, 2, 4, 4},
                      SkipCase{"OddWithoutWidths", 0, 4, 5, 0},
                      SkipCase{"EmptyWithoutWidths", 0, 0, 0, 0},
                      SkipCase{"WidthTableShorterThanString", 0, 0, 7, 2},
                      SkipCase{"WidthTableLongerThanString", 1, 0, 2, 40},
                      SkipCase{"PastStateBufferAtPoint", 0, 6, 136, 136},
                      SkipCase{"PastStateBufferAtCurrentPosition", 1, 0, 144, 144},
                      SkipCase{"CountBeyondSixteenBitsOfBytes", 0, 0, 32760, 32760},
                      SkipCase{"MaximumWithRectangle", 0, 6, 32767, 32767},
                      SkipCase{"MaximumAtCurrentPosition", 1, 4, 32767, 32767}),
    ByLabel{});

TEST(ExtTextOut, RectangleReadWheneverTheOptionsSayDespiteTheSize) {
    // Options 4 but no rectangle in the record: the rectangle is read on into
    // the next record, no character lies within the record behind it, and
    // the next record is read from its start.
    build::MetafileBuilder b;
    // The record is 16 bytes: six of header, eight of parameters and "ab". Reading a rectangle
    // takes the position to byte 22, six past the end, so the count of 2 goes out as 0 and the
    // reader has to go back six bytes for the next record.
    b.RecordBytes(META_EXTTEXTOUT, Params{}.U16(20).U16(10).U16(2).U16(4).Str("ab").bytes);
    b.Rectangle({1, 2, 3, 4}).Eof();
    // left 'ab', then the next record's size (7, 0) and function (0x041B).
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              Lines({"DrawGraphicObject GO_GROUPSTART 24 {24,25185,7,0,1051,0}",
                     "DrawGraphicObject GO_RECTANGLE 16 {25185,7,0,1051}",
                     "DrawGraphicObject GO_GROUPEND 0", "SetGraphicAttribute GA_TEXTCLIP 4 {1}",
                     "DrawTextObject GO_TEXT 16 {10,20,0,0}",
                     "SetGraphicAttribute GA_TEXTCLIP 4 {0}", kRectangleAfter}));
}

// ---------------------------------------------------------------------------
// META_EXTTEXTOUT with counts the record does not hold

TEST(ExtTextOutBadInput, CountLargerThanTheRecordKeepsWhatTheRecordHolds) {
    build::MetafileBuilder b;
    // Ten characters are announced, but the record ends four bytes after its parameters. The count
    // sent has to shrink with the characters, or the host would read past what was delivered.
    b.RecordBytes(META_EXTTEXTOUT, Params{}.U16(20).U16(10).U16(10).U16(0).Str("abc").bytes);
    b.Rectangle({1, 2, 3, 4}).Eof();
    const TailRun run = RunKeepingTails(b.Bytes());
    const auto text = TextCalls(run.calls);
    ASSERT_EQ(text.size(), 1u);
    // "abc" and the padding byte are the record's four bytes of string.
    EXPECT_EQ(text[0].size(), 20u);
    EXPECT_EQ(Head(text[0], 21), Layout({10, 20, 0, 4}, "abc\0\0"s));
    // Three calls follow the last drawing when the picture ends. Counting from the back thus also
    // shows that nothing was drawn between the rectangle and the end, as leftovers of the text
    // record misread as records might be.
    EXPECT_EQ(Summaries(run.calls).end()[-4], kRectangleAfter);
}

TEST(ExtTextOutBadInput, FileCutShortInsideTheStringSendsWhatWasRead) {
    // The record's size holds the 300 characters, the file only two.
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4});
    // 157 words are 314 bytes, exactly 6 + 8 + 300, so limiting the count to the record does not
    // help here; only the end of the data stops the reading, after two characters.
    b.RecordWithSize(157, META_EXTTEXTOUT,
                     Params{}.U16(20).U16(10).U16(300).U16(0).Str("ab").bytes);
    const TailRun run = RunKeepingTails(b.Bytes());
    const auto text = TextCalls(run.calls);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].size(), 18u);
    EXPECT_EQ(Head(text[0], 19), Layout({10, 20, 0, 2}, "ab\0"s));
    // The picture has no closing record, yet the host must still be told that it ended.
    EXPECT_EQ(Summaries(run.calls).back(), "NotifyBreak BREAK_END 0");
}

// A negative count reads no characters and sizes the call at h + n, or h
// below −h; the next record is read from the record's end.
struct NegativeCase {
    const char *label;
    uint16_t alignMode;
    int16_t count;
    // Expected call size in bytes. With a 16-byte header, -2 gives 14 and -16 gives 0, while -20
    // would fall below zero and gives the full 16; with the 8-byte header, -3 gives 5 and -9 gives
    // 8.
    uint32_t size;
};

class ExtTextOutNegativeCounts : public ::testing::TestWithParam<NegativeCase> {};

TEST_P(ExtTextOutNegativeCounts, SizeAndSkip) {
    const NegativeCase &c = GetParam();
    build::MetafileBuilder b;
    b.SetTextAlign(c.alignMode);
    b.RecordBytes(META_EXTTEXTOUT, Params{}.U16(20).U16(10).U16(c.count).U16(0).bytes);
    b.Rectangle({1, 2, 3, 4}).Eof();
    const TailRun run = RunKeepingTails(b.Bytes());
    const auto text = TextCalls(run.calls);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].size(), c.size);
    const bool atPoint = (c.alignMode & 1) == 0;
    // At size 0 the contents are not compared, only the size and the record that follows.
    if (c.size != 0) {
        // The header is written whole even where the size covers just part of it, with the count
        // sign-extended (-2 is FE FF FF FF) and the zero directly behind it. Reading it back
        // therefore goes beyond the stated size.
        const std::vector<uint8_t> expected =
            atPoint ? Layout({10, 20, 0, c.count}, "\0"s) : Layout({0, c.count}, "\0"s);
        EXPECT_EQ(Head(text[0], expected.size()), expected);
    }
    EXPECT_EQ(Summaries(run.calls).end()[-4], kRectangleAfter);
}

INSTANTIATE_TEST_SUITE_P(Counts, ExtTextOutNegativeCounts,
                         ::testing::Values(NegativeCase{"MinusTwo", 0, -2, 14},
                                           NegativeCase{"MinusHeader", 0, -16, 0},
                                           NegativeCase{"BelowHeader", 0, -20, 16},
                                           NegativeCase{"CpMinusThree", 1, -3, 5},
                                           NegativeCase{"CpBelowHeader", 1, -9, 8}),
                         ByLabel{});

// ---------------------------------------------------------------------------
// META_DRAWTEXT

TEST(DrawText, FrameObjectsInOrderAndReaderAfterThePaddingByte) {
    build::MetafileBuilder b;
    // Text alignment does not reach a frame.
    b.SetTextAlign(7).DrawText(1, {10, -20, 300, 40}, "hello").Rectangle({1, 2, 3, 4}).Eof();
    // The frame's start is nine 32-bit values, the rectangle and five zeros. Format 1 becomes
    // alignment 3, and nothing carries the 7 set before. The text is a 16-bit count and five
    // characters, 7 bytes, without the padding byte.
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              Lines({"DrawTextObject GO_FRAMESTART 36 {10,-20,300,40,0,0,0,0,0}",
                     "SetTextAttribute GA_FRAMEALIGN 4 {3}",
                     "DrawTextObject GO_FRAMETEXT 7 {05 00 68 65 6C 6C 6F}",
                     "DrawTextObject GO_FRAMETEXTEND 0", "DrawTextObject GO_FRAMEEND 0",
                     kRectangleAfter}));
}

TEST(DrawText, RectangleWordsPassInStoredOrder) {
    // Whatever order the words mean, they go out as stored.
    build::MetafileBuilder b;
    // Format 0 and count 0 come first, then the four rectangle words. Their falling values would
    // come out as 1, 2, 3, 4 if the order were reversed on the way, as it is for the stored y and
    // x of META_EXTTEXTOUT.
    b.Record(META_DRAWTEXT, {0, 0, 4, 3, 2, 1}).Eof();
    const auto text = TextCalls(Drive(b).calls);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(Summary(text[0]), "DrawTextObject GO_FRAMESTART 36 {4,3,2,1,0,0,0,0,0}");
}

struct FrameAlignCase {
    const char *label;
    uint16_t format;
    uint32_t alignment;
};

class DrawTextAlignment : public ::testing::TestWithParam<FrameAlignCase> {};

// The format's values do not map in order: 0 gives 1, 1 gives 3, 2 gives 2, and 3 falls back to 1.
// Only these two bits count, so 0xFFFD acts as 1 and 0x8012 as 2.
TEST_P(DrawTextAlignment, FromTheTwoLowestFormatBits) {
    build::MetafileBuilder b;
    b.DrawText(GetParam().format, {0, 0, 10, 10}, "a").Eof();
    const auto attributes = Only(Drive(b).calls, RTN_SET_TEXT_ATTRIBUTE);
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(Summary(attributes[0]),
              "SetTextAttribute GA_FRAMEALIGN 4 {" + std::to_string(GetParam().alignment) + "}");
}

INSTANTIATE_TEST_SUITE_P(Formats, DrawTextAlignment,
                         ::testing::Values(FrameAlignCase{"Left", 0, 1},
                                           FrameAlignCase{"Centre", 1, 3},
                                           FrameAlignCase{"Right", 2, 2},
                                           FrameAlignCase{"BothBitsIsLeft", 3, 1},
                                           FrameAlignCase{"HigherBitsIgnored", 0x0124, 1},
                                           FrameAlignCase{"HighCentre", 0xFFFD, 3},
                                           FrameAlignCase{"HighRight", 0x8012, 2}),
                         ByLabel{});

// The count, then the characters without a zero; the padding byte of an
// odd count is read and dropped.
class DrawTextCounts : public ::testing::TestWithParam<size_t> {};

TEST_P(DrawTextCounts, WholeStringAndReaderAtTheNextRecord) {
    const size_t count = GetParam();
    const std::string text = Repeat(count);
    build::MetafileBuilder b;
    b.DrawText(0, {0, 0, 10, 10}, text).Rectangle({1, 2, 3, 4}).Eof();
    const auto calls = Drive(b).calls;
    const auto drawn = TextCalls(calls);
    // A count of 0 still sends all four calls, so the text is at index 1 for every count.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].code(), uint32_t{GO_FRAMETEXT});
    EXPECT_EQ(drawn[1].size(), 2 + count);
    // The count goes out as two bytes, low byte first: 32767 is FF 7F.
    std::vector<uint8_t> expected{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(drawn[1].record, expected);
    EXPECT_EQ(Summaries(calls).end()[-4], kRectangleAfter);
}

// Even and odd counts are mixed because only odd ones have a padding byte. With the two count
// bytes in front, 150, 151 and 152 characters make calls of 152, 153 and 154 bytes.
INSTANTIATE_TEST_SUITE_P(Counts, DrawTextCounts,
                         ::testing::Values(0, 1, 2, 5, 150, 151, 152, 32766, 32767),
                         [](const ::testing::TestParamInfo<size_t> &param) {
                             return "N" + std::to_string(param.param);
                         });

// Negative counts: no characters, size 2, the count as read. An odd count
// still reads a padding byte, and the next record is read from its start.
TEST(DrawTextBadInput, NegativeCountsSendTheCountAlone) {
    // -1, -3 and -32767 have their lowest bit set and so count as odd. -32768 is the one value
    // whose negation does not fit 16 bits.
    for (const int count : {-1, -2, -3, -32767, -32768}) {
        SCOPED_TRACE(count);
        build::MetafileBuilder b;
        Params params;
        params.U16(0).U16(count).U16(0).U16(0).U16(10).U16(10);
        // The record ends right after its parameters, so the padding byte read for an odd count is
        // the first byte of the next record. The reader must return to the record's end before it
        // goes on.
        b.RecordBytes(META_DRAWTEXT, params.bytes);
        b.Rectangle({1, 2, 3, 4}).Eof();
        const auto calls = Drive(b).calls;
        const auto drawn = TextCalls(calls);
        ASSERT_EQ(drawn.size(), 4u);
        EXPECT_EQ(drawn[1].size(), 2u);
        EXPECT_EQ(drawn[1].record, (std::vector<uint8_t>{static_cast<uint8_t>(count),
                                                         static_cast<uint8_t>(count >> 8)}));
        EXPECT_EQ(Summaries(calls).end()[-4], kRectangleAfter);
    }
}

TEST(DrawTextBadInput, CountLargerThanTheRecordKeepsWhatTheRecordHolds) {
    build::MetafileBuilder b;
    // Eleven words are 22 bytes: 6 of header, 12 of parameters and four characters. The announced
    // 7 is cut to 4, and the count in front of the characters is the cut one.
    b.RecordWithSize(11, META_DRAWTEXT,
                     Params{}.U16(2).U16(7).U16(0).U16(0).U16(9).U16(9).Str("wxyz").bytes);
    b.Rectangle({1, 2, 3, 4}).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              Lines({"DrawTextObject GO_FRAMESTART 36 {0,0,9,9,0,0,0,0,0}",
                     "SetTextAttribute GA_FRAMEALIGN 4 {2}",
                     "DrawTextObject GO_FRAMETEXT 6 {04 00 77 78 79 7A}",
                     "DrawTextObject GO_FRAMETEXTEND 0", "DrawTextObject GO_FRAMEEND 0",
                     kRectangleAfter}));
}

TEST(DrawTextBadInput, FileCutShortInsideTheStringSendsWhatWasRead) {
    build::MetafileBuilder b;
    // 160 words are 320 bytes, 6 + 12 + 301 characters and a padding byte, so the record's size
    // agrees with the count and the data simply ends early.
    b.RecordWithSize(160, META_DRAWTEXT,
                     Params{}.U16(0).U16(301).U16(0).U16(0).U16(9).U16(9).Str("hi").bytes);
    const auto calls = Drive(b).calls;
    const auto drawn = TextCalls(calls);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].size(), 4u);
    // The count is that of the characters read, 2, not the 301 stored in the record.
    EXPECT_EQ(drawn[1].record, (std::vector<uint8_t>{2, 0, 'h', 'i'}));
    EXPECT_EQ(Summaries(calls).back(), "NotifyBreak BREAK_END 0");
}
