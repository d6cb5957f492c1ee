// Text alignment, text colour and text at a point or at the current position.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/global_heap.h"
#include "support/harness.h"
#include "support/text_capture.h"

using namespace wmfs;
using namespace wmfs::test;
using namespace std::string_literals;

namespace {

// The summary of a Rectangle({1, 2, 3, 4}) record, 16 bytes for four 32-bit numbers. Tests put
// such a record after the one they examine: if too few or too many bytes were taken before it, the
// reader would start in the wrong place and this line would not turn up.
const std::string kRectangleAfter = "DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}";

// A META_TEXTOUT with the count and the stored string as given (the padding
// byte included), then y and x.
build::MetafileBuilder &TextOutRecord(build::MetafileBuilder &b, int16_t count,
                                      const std::string &stored, int16_t y, int16_t x) {
    // The count is written as it stands and is not checked against the string, so a caller can
    // state a length the string does not have. A negative count goes in as its 16-bit pattern, -1
    // as 0xFFFF.
    return b.RecordBytes(META_TEXTOUT, Params{}.U16(count).Str(stored).U16(y).U16(x).bytes);
}

std::vector<HostCall> TextCalls(const std::vector<HostCall> &calls) {
    return Only(calls, RTN_DRAW_TEXT_OBJECT);
}

bool Contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The alignment fields of the saved state after the records of b have been
// read up to the first break notice.
struct SavedAlignment {
    uint16_t horizontal;
    uint16_t flags;
    uint32_t updateCurrentPosition;
};

// One Read carries the session to its first break notice, which a text record causes, so an
// alignment set before the first text is in force by the time of Save. The fields are then copied
// out of the save area at fixed offsets, 8, 10 and 16; if the state's layout moves, these offsets
// must move with it.
SavedAlignment SavedAfterFirstSlice(const build::MetafileBuilder &b) {
    host::MemoryHostFile file(b.Bytes());
    host::Session session(file.file());
    EXPECT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    session.Read();
    const host::Checkpoint at = session.Save();
    SavedAlignment saved{};
    // memcpy, because the save area is plain bytes and reading it through a wider pointer would
    // break the aliasing and alignment rules.
    std::memcpy(&saved.horizontal, at.saveArea.data() + 8, 2);
    std::memcpy(&saved.flags, at.saveArea.data() + 10, 2);
    std::memcpy(&saved.updateCurrentPosition, at.saveArea.data() + 16, 4);
    return saved;
}

} // namespace

// ---------------------------------------------------------------------------
// META_SETTEXTALIGN

struct AlignCase {
    const char *label;
    // The mode is the word as the record holds it, and the three fields after it are what the
    // reader should make of it: horizontal is 1 for left, 2 for right and 3 for centre, and flags
    // keeps the recognised alignment bits without the update bit.
    uint16_t mode;
    uint16_t horizontal;
    uint16_t flags;
    uint32_t updateCurrentPosition;
};

class TextAlignModes : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignModes, SetStateAndTheAlignmentOfTheNextText) {
    const AlignCase &c = GetParam();
    build::MetafileBuilder b;
    b.SetTextAlign(c.mode).TextOut(10, 20, "ab").Eof();

    const SavedAlignment saved = SavedAfterFirstSlice(b);
    EXPECT_EQ(saved.horizontal, c.horizontal);
    EXPECT_EQ(saved.flags, c.flags);
    EXPECT_EQ(saved.updateCurrentPosition, c.updateCurrentPosition);

    const auto text = TextCalls(Drive(b).calls);
    ASSERT_EQ(text.size(), 1u);
    // The update bit chooses the kind of record. GO_TEXT starts with x, y, flags and count, so the
    // flags are field 2. GO_TEXTCP has no point and starts with the flags, field 0.
    if (c.updateCurrentPosition) {
        EXPECT_EQ(text[0].code(), uint32_t{GO_TEXTCP});
        EXPECT_EQ(text[0].field(0), c.flags);
    } else {
        EXPECT_EQ(text[0].code(), uint32_t{GO_TEXT});
        EXPECT_EQ(text[0].field(2), c.flags);
    }
}

// Bits 4 and 16 count only together with their partners: 4 needs 2 to mean centre and 16 needs 8
// to mean baseline. So 22, which is 16 + 4 + 2, loses the 16 and leaves flags 6, while 11, which
// is 8 + 2 + 1, gives flags 10 with the update bit split off. In 257 everything above the low five
// bits is dropped and just the update bit remains.
INSTANTIATE_TEST_SUITE_P(
    Modes, TextAlignModes,
    ::testing::Values(
        AlignCase{"LeftTop", 0, 1, 0, 0}, AlignCase{"Update", 1, 1, 0, 1},
        AlignCase{"Right", 2, 2, 2, 0}, AlignCase{"BitFourAloneIsLeft", 4, 1, 0, 0},
        AlignCase{"Centre", 6, 3, 6, 0}, AlignCase{"Bottom", 8, 1, 8, 0},
        AlignCase{"SixteenAloneIsTop", 16, 1, 0, 0}, AlignCase{"Baseline", 24, 1, 24, 0},
        AlignCase{"CentreBaseline", 30, 3, 30, 0}, AlignCase{"RightBottomUpdate", 11, 2, 10, 1},
        AlignCase{"CentreWithSixteenIsTop", 22, 3, 6, 0},
        AlignCase{"HighBitsIgnored", 257, 1, 0, 1}, AlignCase{"AllBits", 0xFFFF, 3, 30, 1}),
    ByLabel{});

TEST(TextAlign, EachModeReplacesTheWholeAlignment) {
    build::MetafileBuilder b;
    b.SetTextAlign(30).TextOut(0, 0, "a").SetTextAlign(2).TextOut(0, 0, "a");
    b.SetTextAlign(1).TextOut(0, 0, "a").SetTextAlign(0).TextOut(0, 0, "a").Eof();
    const auto text = TextCalls(Drive(b).calls);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0].field(2), 30);
    // 2 is contained in 30, so a reader that merged the new mode into the old one would still show
    // 30 here.
    EXPECT_EQ(text[1].field(2), 2);
    EXPECT_EQ(text[2].code(), uint32_t{GO_TEXTCP});
    EXPECT_EQ(text[2].field(0), 0);
    EXPECT_EQ(text[3].code(), uint32_t{GO_TEXT}); // the update bit is cleared again
}

TEST(TextAlign, RecordOfAnyLengthEndsAtItsSize) {
    for (const std::vector<uint16_t> &words :
         {std::vector<uint16_t>{24}, std::vector<uint16_t>{24, 0},
          std::vector<uint16_t>{24, 0x0521, 0x0521}}) {
        // A record's size counts three words before its parameters, two for the size itself and
        // one for the function, so these records are 4, 5 and 6 words long.
        SCOPED_TRACE(words.size() + 3);
        build::MetafileBuilder b;
        // Should the reader stop after the mode word, it would take the surplus words for the
        // start of another record and the Rectangle would be lost.
        b.Record(META_SETTEXTALIGN, words).Rectangle({1, 2, 3, 4}).Eof();
        EXPECT_EQ(DrawingSummaries(Drive(b)), std::vector<std::string>{kRectangleAfter});
    }
}

// ---------------------------------------------------------------------------
// META_SETTEXTCOLOR, and which records give a break notice

TEST(TextColour, SentAsColourValueWithoutBreakNotice) {
    build::MetafileBuilder b;
    b.SetTextAlign(24).SetTextColor({0x10, 0x20, 0x30, 0}).TextOut(10, 20, "ab").Eof();
    // The whole sequence of calls is compared, so an extra notice after the alignment or colour
    // record would fail. The colour has red in its lowest byte: 0x10, 0x20, 0x30 make 0x302010,
    // which is 3153936. The text record is 16 bytes of x, y, flags and count plus two characters,
    // 18 in all.
    EXPECT_EQ(Summaries(Drive(b).calls),
              (std::vector<std::string>{
                  "StartSection 6 0 0",
                  "SetPictureHeader {48,0,0,100,100,72,72,1,50331647,0,0,0}",
                  "SetGraphicAttribute GA_RELABS 4 {0}",
                  "SetGraphicAttribute GA_BRUSH 12 {1,0,0}",
                  "SetGraphicAttribute GA_BKMODE 4 {0}",
                  "SetGraphicAttribute GA_TEXTCOLOR 4 {3153936}",
                  "DrawTextObject GO_TEXT 18 {0A 00 00 00 14 00 00 00 18 00 00 00 02 00 00 00 "
                  "61 62}",
                  "NotifyBreak BREAK_DRAWN 0",
                  "SetGraphicAttribute GA_BKMODE 4 {0}",
                  "NotifyBreak BREAK_END 0",
              }));
}

TEST(TextColour, MarkedPaletteRelativeWhenThePictureHasAPalette) {
    build::MetafileBuilder b;
    b.CreatePalette({{1, 2, 3, 0}}).SetTextColor({0x10, 0x20, 0x30, 0x7F}).Eof();
    const auto attributes = Only(Drive(b).calls, RTN_SET_GRAPHIC_ATTRIBUTE);
    const auto colour = std::find_if(attributes.begin(), attributes.end(),
                                     [](const HostCall &c) { return c.code() == GA_TEXTCOLOR; });
    ASSERT_NE(colour, attributes.end());
    // The record's own fourth byte, 0x7F, must not come through. Its place is taken by 2, which
    // marks a Windows colour value as palette relative, above the same blue, green and red.
    EXPECT_EQ(static_cast<uint32_t>(colour->field(0)), 0x02302010u);
}

// ---------------------------------------------------------------------------
// META_TEXTOUT: the record handed over, byte for byte, with the padding byte
// and the zero byte after the characters.

struct TextOutCase {
    const char *label;
    uint16_t alignMode;
    int16_t count;
    // The padding byte gets a visible value in the odd cases, such as the Z in "abcZ" with count
    // 3, so that its place in the host's record can be checked.
    std::string stored; // the string as the file holds it, padding byte included
    int16_t y, x;
    uint32_t code;
    // The size counts the header and the characters but neither the padding nor the closing zero:
    // 16 + 3 = 19 for three characters at a point, 8 + 3 = 11 at the current position.
    uint32_t size;
    std::vector<uint8_t> expected; // header, characters, then the bytes up to the zero
};

class TextOutRecords : public ::testing::TestWithParam<TextOutCase> {};

TEST_P(TextOutRecords, HeaderCharactersPaddingAndZero) {
    const TextOutCase &c = GetParam();
    build::MetafileBuilder b;
    b.SetTextAlign(c.alignMode);
    TextOutRecord(b, c.count, c.stored, c.y, c.x).Rectangle({1, 2, 3, 4}).Eof();
    // The expected bytes run past the size passed to the host, so the run has to keep what lies
    // behind each record as well.
    const TailRun run = RunKeepingTails(b.Bytes());
    const auto text = TextCalls(run.calls);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].code(), c.code);
    EXPECT_EQ(text[0].size(), c.size);
    EXPECT_EQ(Head(text[0], c.expected.size()), c.expected);
    // The point was read too: the next record starts where the text ended.
    EXPECT_TRUE(Contains(Summaries(run.calls), kRectangleAfter));
}

// The file stores y before x, while the host's header has x first. Literals with a zero inside
// need the s suffix, since a string made from a plain literal would end at that zero. The last
// case gives both coordinates negative values, which must stay negative when 16 bits are widened
// to 32.
INSTANTIATE_TEST_SUITE_P(
    Records, TextOutRecords,
    ::testing::Values(TextOutCase{"OddAtPoint", 0, 3, "abcZ", 20, 10, GO_TEXT, 19,
                                  Layout({10, 20, 0, 3}, "abcZ\0"s)},
                      TextOutCase{"OddAtCurrentPosition", 25, 3, "abcZ", 20, 10, GO_TEXTCP, 11,
                                  Layout({24, 3}, "abcZ\0"s)},
                      TextOutCase{"EvenAtPoint", 0, 2, "ab", 20, 10, GO_TEXT, 18,
                                  Layout({10, 20, 0, 2}, "ab\0"s)},
                      TextOutCase{"EvenAtCurrentPosition", 1, 2, "ab", 20, 10, GO_TEXTCP, 10,
                                  Layout({0, 2}, "ab\0"s)},
                      TextOutCase{"OneCharacter", 0, 1, "x\xEE", 0, 0, GO_TEXT, 17,
                                  Layout({0, 0, 0, 1}, "x\xEE\0"s)},
                      TextOutCase{"Empty", 0, 0, "", 20, 10, GO_TEXT, 16,
                                  Layout({10, 20, 0, 0}, "\0"s)},
                      TextOutCase{"EmptyAtCurrentPosition", 1, 0, "", 20, 10, GO_TEXTCP, 8,
                                  Layout({0, 0}, "\0"s)},
                      TextOutCase{"BytesAsStored", 6, 4, "\x01\xFF\x80\x00"s, 0, 0, GO_TEXT, 20,
                                  Layout({0, 0, 6, 4}, "\x01\xFF\x80\x00\x00"s)},
                      TextOutCase{"PointSignExtended", 8, 2, "ab", -300, -5, GO_TEXT, 18,
                                  Layout({-5, -300, 8, 2}, "ab\0"s)}),
    ByLabel{});

// The state's own text record holds 152 bytes; longer strings are built in
// the work area obtained at open. Either way the host gets the whole string
// in one call, and the reader passes the string and the point.
struct LongTextCase {
    const char *label;
    uint16_t alignMode;
    int16_t count;
};

class TextOutLongStrings : public ::testing::TestWithParam<LongTextCase> {};

TEST_P(TextOutLongStrings, ReachTheHostWhole) {
    const LongTextCase &c = GetParam();
    std::string characters(static_cast<size_t>(c.count), '\0');
    for (size_t i = 0; i < characters.size(); ++i)
        characters[i] = static_cast<char>(1 + i % 251);
    // Strings take up whole words in the file, so an odd count is followed by one padding byte.
    const std::string stored = characters + (c.count % 2 ? "P" : "");

    build::MetafileBuilder b;
    b.SetTextAlign(c.alignMode);
    TextOutRecord(b, c.count, stored, 20, 10).Rectangle({1, 2, 3, 4}).Eof();
    const TailRun run = RunKeepingTails(b.Bytes());
    const auto text = TextCalls(run.calls);
    ASSERT_EQ(text.size(), 1u);

    const bool atPoint = (c.alignMode & 1) == 0;
    const std::vector<uint8_t> header =
        atPoint ? Layout({10, 20, 0, c.count}) : Layout({0, c.count});
    EXPECT_EQ(text[0].code(), static_cast<uint32_t>(atPoint ? GO_TEXT : GO_TEXTCP));
    // The size leaves out the padding and the zero, but the comparison below includes them, so the
    // end of the buffer is checked too.
    EXPECT_EQ(text[0].size(), header.size() + static_cast<size_t>(c.count));
    std::vector<uint8_t> expected = header;
    expected.insert(expected.end(), stored.begin(), stored.end());
    expected.push_back(0);
    EXPECT_EQ(Head(text[0], expected.size()), expected);
    EXPECT_TRUE(Contains(Summaries(run.calls), kRectangleAfter));
}

// The edge follows from header, characters, padding and zero against 152 bytes. At a point, 134
// characters need 16 + 134 + 1 = 151 and fit, while 135 need 16 + 135 + 1 + 1 = 153 and do not. At
// the current position the header is 8 bytes, which moves the edge to 142 and 143. 32767 is the
// largest count a signed 16-bit field can hold.
INSTANTIATE_TEST_SUITE_P(Lengths, TextOutLongStrings,
                         ::testing::Values(LongTextCase{"LongestInStateAtPoint", 0, 134},
                                           LongTextCase{"FirstPastStateAtPoint", 0, 135},
                                           LongTextCase{"EvenPastStateAtPoint", 0, 136},
                                           LongTextCase{"LongestInStateAtCurrentPosition", 1, 142},
                                           LongTextCase{"FirstPastStateAtCurrentPosition", 1, 143},
                                           LongTextCase{"EvenMaximum", 0, 32766},
                                           LongTextCase{"MaximumAtPoint", 0, 32767},
                                           LongTextCase{"MaximumAtCurrentPosition", 1, 32767}),
                         ByLabel{});

// A negative count reads no characters. From −h to −1 the size is h + n as
// for any count; below that it is h alone, never a 16-bit wrap past the
// record. The header carries the count as read.
struct NegativeCountCase {
    const char *label;
    uint16_t alignMode;
    int16_t count;
    uint32_t size;
};

class TextOutNegativeCounts : public ::testing::TestWithParam<NegativeCountCase> {};

TEST_P(TextOutNegativeCounts, SizeAndNoCharacters) {
    const NegativeCountCase &c = GetParam();
    build::MetafileBuilder b;
    b.SetTextAlign(c.alignMode);
    TextOutRecord(b, c.count, "", 20, 10).Rectangle({1, 2, 3, 4}).Eof();
    const TailRun run = RunKeepingTails(b.Bytes());
    const auto text = TextCalls(run.calls);
    ASSERT_EQ(text.size(), 1u);
    const bool atPoint = (c.alignMode & 1) == 0;
    EXPECT_EQ(text[0].code(), static_cast<uint32_t>(atPoint ? GO_TEXT : GO_TEXTCP));
    EXPECT_EQ(text[0].size(), c.size);
    // With count -16 the sum is 16 - 16 = 0 and the host is called without a record. In the other
    // cases the header is compared in full even where the size is smaller than the header, as with
    // 15 for count -1.
    if (c.size == 0) {
        EXPECT_FALSE(text[0].hasRecord);
    } else {
        const std::vector<uint8_t> expected =
            atPoint ? Layout({10, 20, 0, c.count}, "\0"s) : Layout({0, c.count}, "\0"s);
        EXPECT_EQ(Head(text[0], expected.size()), expected);
    }
    // y and x follow the count directly.
    EXPECT_TRUE(Contains(Summaries(run.calls), kRectangleAfter));
}

// The header h is 16 bytes at a point and 8 at the current position. So -1 gives 15 or 7, -h gives
// 0, and one step lower the size returns to h, as it does for -32768.
INSTANTIATE_TEST_SUITE_P(Counts, TextOutNegativeCounts,
                         ::testing::Values(NegativeCountCase{"MinusOne", 0, -1, 15},
                                           NegativeCountCase{"MinusThree", 0, -3, 13},
                                           NegativeCountCase{"MinusHeader", 0, -16, 0},
                                           NegativeCountCase{"BelowHeader", 0, -17, 16},
                                           NegativeCountCase{"Lowest", 0, -32768, 16},
                                           NegativeCountCase{"CpMinusOne", 1, -1, 7},
                                           NegativeCountCase{"CpMinusHeader", 1, -8, 0},
                                           NegativeCountCase{"CpBelowHeader", 1, -9, 8},
                                           NegativeCountCase{"CpLowest", 1, -32768, 8}),
                         ByLabel{});

// ---------------------------------------------------------------------------
// META_TEXTOUT with a count the record or the file cannot hold

// The position follows the string: a string is sent only with its point.
TEST(TextOutBadInput, StringWithoutItsPointSendsNothing) {
    struct Case {
        const char *label;
        // The size is stated separately from the parameters so that the two can disagree. A sound
        // record with six characters takes 3 + 1 + 3 + 2 = 9 words; stating 7 cuts off the point.
        uint32_t sizeWords;
        Params params;
        // False where the file itself stops in the middle of the record, so that nothing can
        // follow it.
        bool endRecord;
    };
    const Case cases[] = {
        // The record ends after the string, the point the next record's.
        {"record ends before the point", 7, Params{}.U16(6).Str("abcdef"), true},
        {"record ends inside the string", 5, Params{}.U16(6).Str("ab"), true},
        {"record ends before the count", 3, Params{}, true},
        // The record holds 200 characters and the point, the file two.
        {"file ends inside the string", 106, Params{}.U16(200).Str("hi"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        // In the last case 106 words are stated, 3 + 1 + 100 + 2, but the bytes end after two
        // characters.
        b.RecordWithSize(c.sizeWords, META_TEXTOUT, c.params.bytes);
        if (c.endRecord)
            b.Rectangle({1, 2, 3, 4}).Eof();
        const Picture picture = Drive(b);
        EXPECT_TRUE(TextCalls(picture.calls).empty());
        const auto slices = SliceSummaries(picture);
        ASSERT_FALSE(slices.empty());
        EXPECT_EQ(slices.front(), "NotifyBreak BREAK_DRAWN 0"); // the record still yields
        // The Rectangle must be found exactly when it was written: a bad text record may lose its
        // own text but not the records after it.
        EXPECT_EQ(Contains(slices, kRectangleAfter), c.endRecord);
        EXPECT_EQ(slices.back(), "NotifyBreak BREAK_END 0");
    }
}

// ---------------------------------------------------------------------------
// The work area: obtained at open beside the object table.

TEST(TextWorkArea, OpenFailsCleanlyWhenItCannotBeHad) {
    build::MetafileBuilder b;
    b.TextOut(0, 0, "a").Eof();
    const std::vector<uint8_t> bytes = b.Bytes();

    // How many blocks, and locks, a successful open takes; the work area is
    // the last of them.
    heap_testing::Reset();
    unsigned allocsAtOpen = 0, locksAtOpen = 0;
    {
        host::MemoryHostFile file(bytes);
        host::Session session(file.file());
        // Counted from here, after the file and the session exist, so that blocks they may take
        // themselves do not enter the figures for Open.
        const unsigned allocs = heap_testing::Calls(heap_testing::Op::Alloc);
        const unsigned locks = heap_testing::Calls(heap_testing::Op::Lock);
        ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
        allocsAtOpen = heap_testing::Calls(heap_testing::Op::Alloc) - allocs;
        locksAtOpen = heap_testing::Calls(heap_testing::Op::Lock) - locks;
    }
    ASSERT_GE(allocsAtOpen, 2u); // object table and work area
    ASSERT_GE(locksAtOpen, 2u);

    for (const heap_testing::Op op : {heap_testing::Op::Alloc, heap_testing::Op::Lock}) {
        SCOPED_TRACE(op == heap_testing::Op::Alloc ? "alloc" : "lock");
        heap_testing::Reset();
        host::MemoryHostFile file(bytes);
        host::Session session(file.file());
        const long liveBefore = heap_testing::LiveBlocks();
        const unsigned atOpen = op == heap_testing::Op::Alloc ? allocsAtOpen : locksAtOpen;
        // The number of the call to fail counts from the Reset, so the calls made so far are
        // added. Failing the last call of Open leaves the earlier ones successful, which makes the
        // release of what they obtained part of the test.
        heap_testing::FailNth(op, heap_testing::Calls(op) + atOpen);
        EXPECT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_NO_MEMORY);
        // The object table obtained before it is released again.
        EXPECT_EQ(heap_testing::LiveBlocks(), liveBefore);
        heap_testing::FailNth(op, 0);
    }
    heap_testing::Reset();
}

TEST(TextWorkArea, StateStaysAtItsSize) {
    uint16_t answer = 0;
    ASSERT_EQ(KyGetInfo(&answer, 2), 1u);
    // An exact figure, so growth and shrinkage both fail here. The 2 passed with the pointer is
    // the size of answer in bytes.
    EXPECT_EQ(answer, 1900);
}

// Strings at the edge of the state's 152-byte text record: the longest
// that fit it, and the shortest that do not. Whichever buffer holds them,
// nothing is written past it: the bitmap index kept beside it is intact.
TEST(TextBuffers, StringsAtTheEdgeLeaveTheRestOfTheStateAlone) {
    using Write = std::function<void(build::MetafileBuilder &, const std::string &)>;
    const Write textOut = [](build::MetafileBuilder &b, const std::string &s) {
        b.TextOut(0, 0, s);
    };
    const Write extTextOut = [](build::MetafileBuilder &b, const std::string &s) {
        b.ExtTextOut(0, 0, 0, {}, s);
    };
    const Write drawText = [](build::MetafileBuilder &b, const std::string &s) {
        b.DrawText(0, {0, 0, 1, 1}, s);
    };
    struct Edge {
        const char *record;
        uint16_t alignMode;
        Write write;
        size_t length;
    };
    // TEXTOUT reaches its edge at 135 characters because the odd length brings a padding byte.
    // EXTTEXTOUT still fits at 135, 16 + 135 + 1 = 152, and passes the edge at 136. At the current
    // position both edges lie 8 characters higher, as the header is 8 bytes shorter.
    const Edge edges[] = {
        {"TEXTOUT", 0, textOut, 134},       {"TEXTOUT", 0, textOut, 135},
        {"TEXTOUT", 0, textOut, 136},       {"TEXTOUT", 1, textOut, 142},
        {"TEXTOUT", 1, textOut, 143},       {"TEXTOUT", 1, textOut, 144},
        {"EXTTEXTOUT", 0, extTextOut, 135}, {"EXTTEXTOUT", 0, extTextOut, 136},
        {"EXTTEXTOUT", 1, extTextOut, 143}, {"EXTTEXTOUT", 1, extTextOut, 144},
        {"DRAWTEXT", 0, drawText, 150},     {"DRAWTEXT", 0, drawText, 151},
    };
    for (const Edge &edge : edges) {
        SCOPED_TRACE(std::string(edge.record) + " " + std::to_string(edge.alignMode) + " " +
                     std::to_string(edge.length));
        const std::string text(edge.length, 'T');
        build::MetafileBuilder b;
        // One bitmap goes before the text and one after it. The first takes index 0, and the
        // second shows whether the counter came through the text unharmed: the indices must be 0
        // and 1.
        b.SetTextAlign(edge.alignMode).StretchDib({0, 0, 1, 1}, {0, 0, 1, 1}, {});
        edge.write(b, text);
        b.StretchDib({0, 0, 1, 1}, {0, 0, 1, 1}, {}).Eof();
        const auto calls = Drive(b).calls;
        std::vector<uint32_t> indices;
        for (const HostCall &call : Only(calls, RTN_PLACE_EMBEDDED_OBJECT))
            indices.push_back(call.args[1]);
        EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1}));
        const auto drawn = TextCalls(calls);
        ASSERT_FALSE(drawn.empty());
        // Where a record leads to more than one text call, the characters travel in the second
        // one.
        const HostCall &carrier = drawn.size() == 1 ? drawn[0] : drawn[1]; // FRAMETEXT
        // The characters are the last part of the record, so counting back from its end finds them
        // whatever the length of the header before them.
        const std::string received(carrier.record.end() - static_cast<std::ptrdiff_t>(edge.length),
                                   carrier.record.end());
        EXPECT_EQ(received, text);
    }
}
