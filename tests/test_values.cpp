// The little-endian value readers and the colour form: over a reader on
// bytes in memory, and through the records that carry a colour.
#include <gtest/gtest.h>

#include <functional>

#include "input/read_buffer.h"
#include "input/values.h"
#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;

namespace {

// A stream state whose reader runs over the given bytes.
class Values {
public:
    explicit Values(std::vector<uint8_t> bytes, uint32_t maxDelivery = UINT32_MAX)
        : file_(std::move(bytes)) {
        file_.faults.maxDelivery = maxDelivery;
        state_.reader = BufCreate(file_.file());
    }
    ~Values() { BufFree(state_.reader); }
    Values(const Values &) = delete;
    Values &operator=(const Values &) = delete;

    StreamState &state() { return state_; }
    uint32_t position() const { return BufTell(state_.reader); }

private:
    host::MemoryHostFile file_;
    StreamState state_{};
};

using Reader = std::function<uint32_t(StreamState &)>;

const Reader kWord = [](StreamState &s) { return uint32_t{GetWord(s)}; };
const Reader kShort = [](StreamState &s) { return static_cast<uint32_t>(int32_t{GetShort(s)}); };
const Reader kAbsShort = [](StreamState &s) { return uint32_t{GetAbsShort(s)}; };
const Reader kDword = [](StreamState &s) { return GetDword(s); };
const Reader kLong = [](StreamState &s) { return static_cast<uint32_t>(GetLong(s)); };
const Reader kAbsLong = [](StreamState &s) { return GetAbsLong(s); };
const Reader kColor = [](StreamState &s) { return GetColor(s); };

struct ValueCase {
    const char *label;
    std::vector<uint8_t> bytes;
    Reader read;
    bool palette;
    uint32_t expected;
    uint32_t consumed; // stream positions passed, including those past the end
};

// Failures name the case by its label.
void PrintTo(const ValueCase &c, std::ostream *out) { *out << c.label; }

class ValueReaders : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueReaders, ReadLittleEndianWithAllOnesPastTheEnd) {
    const ValueCase &c = GetParam();
    Values v(c.bytes);
    if (c.palette)
        v.state().pictureHeader.pictureFlags = PICTURE_PALETTE;
    EXPECT_EQ(c.read(v.state()), c.expected);
    EXPECT_EQ(v.position(), c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueReaders,
    ::testing::Values(
        ValueCase{"WordLowByteFirst", {0x34, 0x12}, kWord, false, 0x1234, 2},
        ValueCase{"ShortNegative", {0xFE, 0xFF}, kShort, false, static_cast<uint32_t>(-2), 2},
        ValueCase{"AbsShortNegative", {0xFE, 0xFF}, kAbsShort, false, 2, 2},
        ValueCase{"AbsShortPositive", {0xFF, 0x7F}, kAbsShort, false, 0x7FFF, 2},
        ValueCase{"AbsShortMostNegative", {0x00, 0x80}, kAbsShort, false, 32768, 2},
        ValueCase{"Dword", {0x78, 0x56, 0x34, 0x12}, kDword, false, 0x12345678, 4},
        ValueCase{
            "LongNegative", {0xFE, 0xFF, 0xFF, 0xFF}, kLong, false, static_cast<uint32_t>(-2), 4},
        ValueCase{"AbsLongNegative", {0xFE, 0xFF, 0xFF, 0xFF}, kAbsLong, false, 2, 4},
        ValueCase{"AbsLongMostNegative", {0x00, 0x00, 0x00, 0x80}, kAbsLong, false, 0x80000000u, 4},
        ValueCase{"ColourFlagByteDropped", {0x10, 0x20, 0x30, 0x40}, kColor, false, 0x00302010, 4},
        ValueCase{"ColourPaletteRelative", {0x10, 0x20, 0x30, 0x40}, kColor, true, 0x02302010, 4},
        ValueCase{"ColourMissingFlagByte", {0x10, 0x20, 0x30}, kColor, false, 0x00302010, 4},
        ValueCase{"ColourPastTheEnd", {}, kColor, true, 0x02FFFFFF, 4},
        ValueCase{"WordPastTheEnd", {}, kWord, false, 0xFFFF, 2},
        ValueCase{"WordOneByteLeft", {0x12}, kWord, false, 0xFF12, 2},
        ValueCase{"DwordHalfLeft", {0x78, 0x56}, kDword, false, 0xFFFF5678, 4},
        ValueCase{"DwordThreeBytesLeft", {0x78, 0x56, 0x34}, kDword, false, 0xFF345678, 4}),
    [](const auto &tested) { return std::string(tested.param.label); });

// Values that straddle the end of the 2048-byte window, or arrive from a
// host that delivers a few bytes per read, come out the same as any other.
TEST(ValueReaders, ValuesAcrossWindowEdgesAndShortDeliveries) {
    std::vector<uint8_t> bytes(4200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const auto le32 = [&](size_t at) {
        return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
    };
    for (uint32_t delivery : {1u, 2u, 3u, 2048u, UINT32_MAX}) {
        for (uint32_t at : {2044u, 2045u, 2046u, 2047u, 4093u}) {
            SCOPED_TRACE("delivery " + std::to_string(delivery) + ", offset " + std::to_string(at));
            Values v(bytes, delivery);
            // Fill the window from the start, then move inside it.
            GetByte(v.state());
            BufSeek(v.state().reader, at, kSeekSet);
            EXPECT_EQ(GetDword(v.state()), le32(at));
            EXPECT_EQ(GetWord(v.state()), le32(at + 4) & 0xFFFF);
            EXPECT_EQ(GetColor(v.state()), le32(at + 6) & 0x00FFFFFF);
            EXPECT_EQ(v.position(), at + 10);
        }
    }
}

// The background colour record carries a colour read by the colour reader:
// palette-relative once the section has met a palette.
TEST(ColourRecords, BackgroundColourMarkedWhenThePictureHasAPalette) {
    const build::Colour colour{0x10, 0x20, 0x30, 0x40};
    struct Case {
        const char *label;
        bool palette;
        std::string expected;
    };
    for (const Case &c : {Case{"no palette", false, "SetGraphicAttribute GA_BKCOLOR 4 {3153936}"},
                          Case{"palette", true, "SetGraphicAttribute GA_BKCOLOR 4 {36708368}"}}) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        if (c.palette)
            b.CreatePalette({{1, 2, 3, 0}});
        b.SetBkColor(colour).Eof();
        const Picture picture = Drive(b);
        EXPECT_EQ(DrawingSummaries(picture), (std::vector<std::string>{c.expected}));
    }
}

// A colour record cut short by the end of the file: the three colour bytes
// still make the colour, and the end of the data ends the picture.
TEST(ColourRecords, ColourCutShortByTheEndOfTheFile) {
    build::MetafileBuilder b;
    b.RecordWithSize(5, META_SETBKCOLOR, {0x10, 0x20, 0x30});
    const Picture picture = Drive(b);
    EXPECT_EQ(Summaries(Only(picture.calls, RTN_SET_GRAPHIC_ATTRIBUTE)).back(),
              "SetGraphicAttribute GA_BKCOLOR 4 {3153936}");
    EXPECT_EQ(Summary(picture.calls.back()), "NotifyBreak BREAK_END 0");
}

} // namespace
