// Device-independent bitmaps declared to the host by position and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "support/harness.h"
#include "support/text_capture.h"

using namespace wmfs;
using namespace wmfs::test;

namespace {

const std::string kRectangleAfter = "DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}";

// Where the bitmap starts within its record: header and parameters.
uint32_t BitmapOffset(uint16_t function) { return function == META_STRETCHDIB ? 28 : 26; }

std::string FunctionLabel(uint16_t function) {
    return function == META_STRETCHDIB ? "StretchDib" : "DibStretchBlt";
}

// A bitmap record around the given bitmap bytes, which may say anything.
build::MetafileBuilder &BitmapRecord(build::MetafileBuilder &b, uint16_t function, build::Box dest,
                                     const std::vector<uint8_t> &dib) {
    Params p;
    p.U32(0x00CC0020);
    if (function == META_STRETCHDIB)
        p.U16(0);                  // colour usage
    p.U16(9).U16(8).U16(7).U16(6); // source height, width, y, x
    p.U16(dest.height).U16(dest.width).U16(dest.y).U16(dest.x);
    p.Append(dib);
    return b.RecordBytes(function, p.bytes);
}

// A record of the given length in bytes, little-endian 32-bit fields at
// the given byte offsets, zero elsewhere.
std::vector<uint8_t> Fields(size_t bytes, const std::map<size_t, uint32_t> &fields) {
    std::vector<uint8_t> out(bytes, 0);
    for (const auto &[offset, value] : fields)
        Patch32(out, offset, value);
    return out;
}

struct Declared {
    uint32_t position = 0;
    uint32_t length = 0;
};

std::vector<Declared> Declarations(const std::vector<HostCall> &calls) {
    std::vector<Declared> out;
    for (const HostCall &call : Only(calls, RTN_DECLARE_EMBEDDED_DATA))
        if (call.args[0] == TAG_DATARANGE)
            out.push_back({call.args[2], call.args[3]});
    return out;
}

// The summary that follows the last PlaceEmbeddedObject.
std::string AfterLastPlacement(const std::vector<HostCall> &calls) {
    for (size_t i = calls.size(); i-- > 0;)
        if (calls[i].id == RTN_PLACE_EMBEDDED_OBJECT)
            return i + 1 < calls.size() ? Summary(calls[i + 1]) : "";
    return "";
}

} // namespace

// ---------------------------------------------------------------------------
// The six calls and the two records, byte for byte

class BitmapCalls : public ::testing::TestWithParam<uint16_t> {};

TEST_P(BitmapCalls, SequenceAndRecordsAsTheHostSeesThem) {
    const uint16_t function = GetParam();
    build::DibSpec dib;
    dib.width = 2;
    dib.height = -64;
    dib.bitCount = 24;
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4});
    const uint32_t start = b.Offset();
    // Destination x stored as 0xFFFB; a negative destination height.
    const build::Box dest{-5, 30, 7, -100};
    if (function == META_STRETCHDIB)
        b.StretchDib(dest, {6, 7, 8, 9}, dib);
    else
        b.DibStretchBlt(dest, {6, 7, 8, 9}, dib);
    b.Rectangle({1, 2, 3, 4}).Eof();

    const std::array<uint8_t, 12> reply{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const TailRun run = RunKeepingTails(
        b.Bytes(), [&](host::Session &session) { session.recorder().embeddedDataReply = reply; });
    ASSERT_EQ(run.openStatus, WMFS_STATUS_OK);

    std::vector<HostCall> bitmap;
    for (const HostCall &call : run.calls)
        if (call.id == RTN_BEGIN_EMBEDDED_OBJECT || call.id == RTN_START_EMBEDDED_DATA ||
            call.id == RTN_DECLARE_EMBEDDED_DATA || call.id == RTN_DESCRIBE_EMBEDDED_PICTURE ||
            call.id == RTN_END_EMBEDDED_OBJECT || call.id == RTN_PLACE_EMBEDDED_OBJECT)
            bitmap.push_back(call);
    ASSERT_EQ(bitmap.size(), 7u);

    const uint32_t length = 40 + 64 * 8; // header, then 64 rows of six bytes padded to eight
    EXPECT_EQ(bitmap[0].id, RTN_BEGIN_EMBEDDED_OBJECT);
    EXPECT_EQ(bitmap[0].args, (std::vector<uint32_t>{0xA0090000u, 0, 0}));
    EXPECT_EQ(bitmap[1].id, RTN_START_EMBEDDED_DATA);
    EXPECT_EQ(bitmap[1].record, std::vector<uint8_t>(12, 0)); // as prepared
    EXPECT_EQ(Summary(bitmap[2]), "DeclareEmbeddedData TAG_DATARANGE 8 " +
                                      std::to_string(start + BitmapOffset(function)) + " " +
                                      std::to_string(length));
    EXPECT_EQ(Summary(bitmap[3]), "DeclareEmbeddedData TAG_DATAEND 0 0 0");

    EXPECT_EQ(bitmap[4].id, RTN_DESCRIBE_EMBEDDED_PICTURE);
    std::vector<uint8_t> picture = Fields(144, {{0, 144},
                                                {8, 1},
                                                {12, 5009},
                                                {16, 64},
                                                {20, 2},
                                                {40, 100},
                                                {44, 7},
                                                {56, 1},
                                                {76, 1},
                                                {116, 1},
                                                {128, 2}});
    std::copy(reply.begin(), reply.end(), picture.begin() + 132); // as the host left them
    EXPECT_EQ(bitmap[4].record, picture);

    EXPECT_EQ(bitmap[5].id, RTN_END_EMBEDDED_OBJECT);
    EXPECT_EQ(bitmap[5].args, (std::vector<uint32_t>{0xA0090000u, 0}));
    EXPECT_EQ(bitmap[6].id, RTN_PLACE_EMBEDDED_OBJECT);
    EXPECT_EQ(bitmap[6].args, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(
        bitmap[6].record,
        Fields(
            188,
            {{0, 1}, {4, 2}, {8, 0xFFFFFFFBu}, {12, 30}, {72, 1}, {76, 7}, {80, 100}, {176, 1}}));

    // No break notice: the next record follows in the same slice.
    EXPECT_EQ(AfterLastPlacement(run.calls), kRectangleAfter);
}

INSTANTIATE_TEST_SUITE_P(Records, BitmapCalls,
                         ::testing::Values(META_STRETCHDIB, META_DIBSTRETCHBLT),
                         [](const ::testing::TestParamInfo<uint16_t> &param) {
                             return FunctionLabel(param.param);
                         });

// ---------------------------------------------------------------------------
// The declared length: header, colour table and bits, for both records;
// up to the end of the record when the size of the bits is not given or
// the sum does not fit 32 bits.

struct LengthCase {
    const char *label;
    uint16_t function;
    build::DibSpec dib;
    std::map<size_t, uint32_t> patches; // header fields overwritten after building
    int64_t length;                     // -1: up to the end of the record
};

build::DibSpec Dib(int32_t width, int32_t height, uint16_t bitCount, int64_t sizeImage,
                   uint32_t clrUsed = 0, size_t tableBytes = 0, uint32_t compression = 0,
                   uint32_t headerSize = 40) {
    build::DibSpec dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bitCount;
    dib.sizeImage = sizeImage;
    dib.clrUsed = clrUsed;
    dib.colourTable.assign(tableBytes, 0x11);
    dib.compression = compression;
    dib.headerSize = headerSize;
    return dib;
}

class BitmapLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(BitmapLengths, DeclaredAndReaderAtTheNextRecord) {
    const LengthCase &c = GetParam();
    std::vector<uint8_t> dib = build::MetafileBuilder::DibBytes(c.dib);
    for (const auto &[offset, value] : c.patches)
        Patch32(dib, offset, value);

    build::MetafileBuilder b;
    const uint32_t start = b.Offset();
    BitmapRecord(b, c.function, {0, 0, 10, 10}, dib);
    const uint32_t recordBytes = b.Offset() - start;
    b.Rectangle({1, 2, 3, 4}).Eof();

    const auto calls = Drive(b).calls;
    const auto declared = Declarations(calls);
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0].position, start + BitmapOffset(c.function));
    const uint32_t expected =
        c.length < 0 ? recordBytes - BitmapOffset(c.function) : static_cast<uint32_t>(c.length);
    EXPECT_EQ(declared[0].length, expected);
    EXPECT_EQ(AfterLastPlacement(calls), kRectangleAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, BitmapLengths,
    ::testing::Values(
        LengthCase{"StretchDib8Bit", META_STRETCHDIB, Dib(100, 100, 8, 10000, 0, 1024), {}, 11064},
        // DIBSTRETCHBLT follows the same rule: its colour table is counted.
        LengthCase{
            "DibStretchBlt8Bit", META_DIBSTRETCHBLT, Dib(100, 100, 8, 10000, 0, 1024), {}, 11064},
        LengthCase{"DibStretchBlt4Bit", META_DIBSTRETCHBLT, Dib(8, 4, 4, 16, 0, 64), {}, 120},
        LengthCase{"DibStretchBltCountsALongerHeader",
                   META_DIBSTRETCHBLT,
                   Dib(2, 2, 24, 16, 0, 0, 0, 124),
                   {},
                   140},
        LengthCase{"FourBitWithThreeColoursUsed", META_STRETCHDIB, Dib(8, 4, 4, 16, 3, 12), {}, 68},
        LengthCase{"OneBit", META_STRETCHDIB, Dib(8, 8, 1, 32, 0, 8), {}, 80},
        LengthCase{"TwentyFourBitHasNoTable", META_STRETCHDIB, Dib(2, 2, 24, 16), {}, 56},
        LengthCase{
            "ColoursUsedOverrideTheBitCount", META_STRETCHDIB, Dib(4, 4, 8, 16, 16, 64), {}, 120},
        LengthCase{
            "LongerHeaderCounted", META_STRETCHDIB, Dib(4, 4, 8, 16, 0, 1024, 0, 124), {}, 1164},
        // Bit fields with a 40-byte header: three masks follow it.
        LengthCase{"BitFields16", META_STRETCHDIB, Dib(2, 2, 16, 8, 0, 12, 3), {}, 60},
        LengthCase{"BitFields32", META_DIBSTRETCHBLT, Dib(2, 2, 32, 16, 0, 12, 3), {}, 68},
        LengthCase{"BitFieldsNotFor24Bit", META_STRETCHDIB, Dib(2, 2, 24, 16, 0, 0, 3), {}, 56},
        LengthCase{"BitFieldsInsideALongerHeader",
                   META_STRETCHDIB,
                   Dib(2, 2, 16, 8, 0, 0, 3, 108),
                   {},
                   116},
        LengthCase{"SizeImageZeroStretchDib", META_STRETCHDIB, Dib(4, 4, 8, 0, 0, 1024), {}, -1},
        LengthCase{
            "SizeImageZeroDibStretchBlt", META_DIBSTRETCHBLT, Dib(4, 4, 8, 0, 0, 1024), {}, -1},
        // The header's biSize field (offset 0) and biClrUsed (offset 32).
        LengthCase{
            "SumJustFits", META_STRETCHDIB, Dib(2, 2, 24, 0xFF), {{0, 0xFFFFFF00u}}, 0xFFFFFFFF},
        LengthCase{
            "HeaderSizeOverflows", META_STRETCHDIB, Dib(2, 2, 24, 0x100), {{0, 0xFFFFFF00u}}, -1},
        LengthCase{
            "ColourCountOverflows", META_DIBSTRETCHBLT, Dib(2, 2, 8, 16), {{32, 0x40000000u}}, -1},
        LengthCase{"SizeImageOverflows",
                   META_STRETCHDIB,
                   Dib(2, 2, 8, 16, 0, 1024),
                   {{20, 0xFFFFFC00u}},
                   -1}),
    ByLabel{});

// A record of 5000 bytes whose header gives no image size.
TEST(BitmapRecordEnd, SizeImageZeroRunsToTheEndOfAFiveThousandByteRecord) {
    for (const uint16_t function : {META_STRETCHDIB, META_DIBSTRETCHBLT}) {
        SCOPED_TRACE(FunctionLabel(function));
        build::DibSpec dib = Dib(2, 2, 24, 0);
        dib.bits.assign(5000 - 6 - (BitmapOffset(function) - 6) - 40, 0x5A);
        build::MetafileBuilder b;
        const uint32_t start = b.Offset();
        BitmapRecord(b, function, {0, 0, 1, 1}, build::MetafileBuilder::DibBytes(dib));
        ASSERT_EQ(b.Offset() - start, 5000u);
        b.Eof();
        const auto declared = Declarations(Drive(b).calls);
        ASSERT_EQ(declared.size(), 1u);
        EXPECT_EQ(declared[0].length, function == META_STRETCHDIB ? 4972u : 4974u);
    }
}

// ---------------------------------------------------------------------------
// Indices

TEST(BitmapIndices, SuccessiveBitmapsCountUpAndAReReadOneGetsANewIndex) {
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4});
    b.StretchDib({0, 0, 1, 1}, {0, 0, 1, 1}, {}).Rectangle({1, 2, 3, 4});
    b.DibStretchBlt({0, 0, 1, 1}, {0, 0, 1, 1}, {}).Eof();

    host::MemoryHostFile file(b.Bytes());
    host::Session session(file.file());
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    session.Read(); // the first rectangle
    const host::Checkpoint beforeBitmap = session.Save();
    session.Read(); // bitmap 0 and the second rectangle
    session.Restore(beforeBitmap);
    session.ReadToEnd(); // the same bitmap again, then the last one

    std::vector<uint32_t> begins, ends, placements;
    for (const HostCall &call : session.recorder().calls) {
        if (call.id == RTN_BEGIN_EMBEDDED_OBJECT)
            begins.push_back(call.args[1]);
        if (call.id == RTN_END_EMBEDDED_OBJECT)
            ends.push_back(call.args[1]);
        if (call.id == RTN_PLACE_EMBEDDED_OBJECT)
            placements.push_back(call.args[1]);
    }
    const std::vector<uint32_t> expected{0, 1, 2};
    EXPECT_EQ(begins, expected);
    EXPECT_EQ(ends, expected);
    EXPECT_EQ(placements, expected);
}

// ---------------------------------------------------------------------------
// Bad input

TEST(BitmapBadInput, HeaderCutOffByTheEndOfTheFile) {
    // The missing header fields read as all ones: a width or height of −1,
    // and a colour count whose table does not fit 32 bits, so the length runs
    // to the end of the record as its size field gives it.
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4});
    const uint32_t start = b.Offset();
    BitmapRecord(b, META_STRETCHDIB, {0, 0, 10, 10},
                 build::MetafileBuilder::DibBytes(Dib(2, 2, 24, 16)));
    const uint32_t recordBytes = b.Offset() - start;
    const std::vector<uint8_t> whole = b.Bytes();
    const uint32_t p = start + 28;

    for (const uint32_t cut : {p, p + 8, p + 30}) {
        SCOPED_TRACE(cut - p);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
        const auto calls = Drive(bytes).calls;
        const auto declared = Declarations(calls);
        ASSERT_EQ(declared.size(), 1u);
        EXPECT_EQ(declared[0].position, p);
        EXPECT_EQ(declared[0].length, recordBytes - 28);
        const auto described = Only(calls, RTN_DESCRIBE_EMBEDDED_PICTURE);
        ASSERT_EQ(described.size(), 1u);
        EXPECT_EQ(described[0].field(4), cut > p + 8 ? 2 : 1); // |biHeight|; −1 when cut off
        EXPECT_EQ(described[0].field(5), cut > p ? 2 : 1);     // |biWidth|
        EXPECT_EQ(Summary(calls.back()), "NotifyBreak BREAK_END 0");
    }
}

// Records shorter than what the handler reads: it reads on into the next
// record (a filler of zeros, so the image size reads 0), and the final
// skip, then negative, brings the reader back to the end of the short
// record. The length runs to that end, or is 0 when the record ends before
// its bitmap starts.
struct ShortCase {
    const char *label;
    uint16_t function;
    uint32_t recordWords;
    uint32_t length;
};

class BitmapShortRecords : public ::testing::TestWithParam<ShortCase> {};

TEST_P(BitmapShortRecords, LengthAndReaderAtTheShortRecordsEnd) {
    const ShortCase &c = GetParam();
    std::vector<uint8_t> params(c.recordWords * 2 - 6, 0);
    Patch32(params, 0, 0x00CC0020);
    build::MetafileBuilder b;
    const uint32_t start = b.Offset();
    b.RecordWithSize(c.recordWords, c.function, params);
    b.RecordBytes(0x0001, std::vector<uint8_t>(60, 0)); // not a handled record: skipped
    b.Rectangle({1, 2, 3, 4}).Eof();

    const auto calls = Drive(b).calls;
    const auto declared = Declarations(calls);
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0].position, start + BitmapOffset(c.function));
    EXPECT_EQ(declared[0].length, c.length);
    EXPECT_EQ(AfterLastPlacement(calls), kRectangleAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BitmapShortRecords,
    ::testing::Values(ShortCase{"StretchDibEndsBeforeItsBitmap", META_STRETCHDIB, 10, 0},
                      ShortCase{"StretchDibEndsWhereItsBitmapStarts", META_STRETCHDIB, 14, 0},
                      ShortCase{"StretchDibEndsInItsHeader", META_STRETCHDIB, 20, 12},
                      ShortCase{"DibStretchBltEndsBeforeItsBitmap", META_DIBSTRETCHBLT, 10, 0},
                      ShortCase{"DibStretchBltEndsWhereItsBitmapStarts", META_DIBSTRETCHBLT, 13, 0},
                      ShortCase{"DibStretchBltEndsInItsHeader", META_DIBSTRETCHBLT, 20, 14}),
    ByLabel{});
