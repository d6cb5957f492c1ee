// Background mode and colour, polygon fill mode and extra character
// spacing as the host receives them, where the reader stands after each
// record, and escape records, which reach the host not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
using build::Colour;
using build::MetafileBuilder;

namespace {

std::string Attribute(const char *name, uint32_t value) {
    return std::string("SetGraphicAttribute ") + name + " 4 {" +
           std::to_string(static_cast<int32_t>(value)) + "}";
}

// Puts what follows beyond the 50 records the section's pre-scan reads, so
// that only the record loop sees it.
MetafileBuilder &PastThePreScan(MetafileBuilder &b) {
    for (int k = 0; k < 50; ++k)
        b.Record(META_SETROP2, {13}); // acted on by neither
    return b;
}

const std::string kLine = "DrawGraphicObject GO_LINETO 8 {1,2}";
const std::string kEnd = "NotifyBreak BREAK_END 0";

} // namespace

TEST(StateAttributes, BackgroundModeIsTransparentOrOpaqueAndOpensEverySlice) {
    struct Case {
        int16_t mode;
        uint32_t sent;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {0, 2}, {3, 2}, {-1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        MetafileBuilder b;
        PastThePreScan(b).SetBkMode(c.mode).Polygon({}).Eof();
        const Picture picture = Drive(b);
        ASSERT_EQ(picture.slices, 2u);
        EXPECT_EQ(SliceSummaries(picture), (std::vector<std::string>{
                                               Attribute("GA_BKMODE", c.sent),
                                               "DrawGraphicObject GO_POLYSTART 8 {2,0}",
                                               "DrawGraphicObject GO_POLYEND 0",
                                               "NotifyBreak BREAK_DRAWN 0",
                                               kEnd,
                                           }));
        // The first slice opened with the mode the pre-scan saw (none), the
        // second with the mode the record set.
        const size_t secondSlice = picture.sliceStarts[1];
        EXPECT_EQ(Summary(picture.calls[secondSlice]), Attribute("GA_BKMODE", c.sent));
    }
}

TEST(StateAttributes, FillModeIsWindingOnlyForOne) {
    struct Case {
        int16_t mode;
        uint32_t sent;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {5, 2}, {0, 2}, {-1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        MetafileBuilder b;
        b.SetPolyFillMode(c.mode).LineTo(1, 2).Eof();
        EXPECT_EQ(SliceSummaries(Drive(b)),
                  (std::vector<std::string>{Attribute("GA_FILLMODE", c.sent), kLine, kEnd}));
    }
}

TEST(StateAttributes, CharacterSpacingGoesOutUnderTheFillModesCode) {
    for (const int16_t extra :
         {int16_t{-3}, int16_t{0}, int16_t{7}, int16_t{32767}, int16_t{-32768}}) {
        SCOPED_TRACE(extra);
        MetafileBuilder b;
        b.SetTextCharExtra(extra).LineTo(1, 2).Eof();
        const Picture picture = Drive(b);
        EXPECT_EQ(SliceSummaries(picture),
                  (std::vector<std::string>{Attribute("GA_FILLMODE", static_cast<uint32_t>(extra)),
                                            kLine, kEnd}));
    }
    // -3 widened with its sign: the bytes FD FF FF FF.
    MetafileBuilder b;
    b.SetTextCharExtra(-3).Eof();
    const auto attributes = Only(Drive(b).calls, RTN_SET_GRAPHIC_ATTRIBUTE);
    ASSERT_FALSE(attributes.empty());
    EXPECT_EQ(attributes.back().record, (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF}));
}

TEST(StateAttributes, BackgroundColourFlagBytes) {
    // Flag 1 is an index into the palette, sent as such with or without a
    // palette; any other flag byte is dropped.
    struct Case {
        const char *label;
        bool palette;
        Colour colour;
        uint32_t sent;
    };
    const Case cases[] = {
        {"no palette", false, {0x10, 0x20, 0x30, 0x00}, 0x00302010},
        {"no palette, flag byte set", false, {0x10, 0x20, 0x30, 0xFF}, 0x00302010},
        {"palette", true, {0x10, 0x20, 0x30, 0x00}, 0x02302010},
        {"palette, white", true, {0xFF, 0xFF, 0xFF, 0x00}, 0x02FFFFFF},
        {"palette, flag byte 2", true, {0x10, 0x20, 0x30, 0x02}, 0x02302010},
        {"palette index 5", true, {0x05, 0x00, 0x30, 0x01}, 0x01000005},
        {"palette index 0x1234, no palette", false, {0x34, 0x12, 0xFF, 0x01}, 0x01001234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        if (c.palette)
            b.CreatePalette({{1, 2, 3, 0}});
        b.SetBkColor(c.colour).LineTo(1, 2).Eof();
        EXPECT_EQ(SliceSummaries(Drive(b)),
                  (std::vector<std::string>{Attribute("GA_BKCOLOR", c.sent), kLine, kEnd}));
    }
}

TEST(StateAttributes, WhereTheReaderStandsAfterLongerRecords) {
    // Every record is passed over by its size, whatever its handler reads:
    // a line record hidden in the tail of a longer one is not drawn.
    struct Case {
        const char *label;
        uint16_t function;
        std::vector<uint16_t> words;
        std::vector<std::string> expected;
    };
    const std::vector<uint16_t> hiddenLine{5, 0, 0x0213, 20, 10};
    auto with = [](std::vector<uint16_t> head, const std::vector<uint16_t> &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"background mode, 5 words",
         META_SETBKMODE,
         {1, 0x7777},
         {Attribute("GA_BKMODE", 1), kLine}},
        {"background mode, 9 words",
         META_SETBKMODE,
         with({2}, hiddenLine),
         {Attribute("GA_BKMODE", 2), kLine}},
        {"fill mode with its reserved word",
         META_SETPOLYFILLMODE,
         {1, 0},
         {Attribute("GA_FILLMODE", 1), kLine}},
        {"fill mode, 9 words",
         META_SETPOLYFILLMODE,
         with({2}, hiddenLine),
         {Attribute("GA_FILLMODE", 2), kLine}},
        {"spacing, 9 words",
         META_SETTEXTCHAREXTRA,
         with({4}, hiddenLine),
         {Attribute("GA_FILLMODE", 4), kLine}},
        {"colour, 10 words",
         META_SETBKCOLOR,
         with({0x2010, 0x0030}, hiddenLine),
         {Attribute("GA_BKCOLOR", 0x00302010), kLine}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        b.Record(c.function, c.words).LineTo(1, 2).Eof();
        std::vector<std::string> expected = c.expected;
        expected.push_back(kEnd);
        EXPECT_EQ(SliceSummaries(Drive(b)), expected);
    }
}

TEST(Escapes, ReachNoHostAndLeaveTheReaderAtTheNextRecord) {
    struct Case {
        const char *label;
        MetafileBuilder escape;
    };
    std::vector<Case> cases;
    auto add = [&cases](const char *label, auto write) {
        MetafileBuilder b;
        write(b);
        cases.push_back({label, b});
    };
    add("no data", [](MetafileBuilder &b) { b.Escape(1, {}); });
    add("comment with 100 bytes",
        [](MetafileBuilder &b) { b.Escape(0x000F, std::vector<uint8_t>(100, 0xAB)); });
    add("odd data, function -1", [](MetafileBuilder &b) { b.Escape(-1, {1, 2, 3}); });
    add("byte count larger than the record", [](MetafileBuilder &b) {
        b.Record(META_ESCAPE, {0x1234, 1000, 0x0213, 9, 9});
    });
    add("byte count 0 with data behind it", [](MetafileBuilder &b) {
        b.Record(META_ESCAPE, {5, 0, 0x0213, 9, 9});
    });
    // Shorter than its two values: the handler reads into the next record
    // and the skip brings the reader back to its start.
    add("four words", [](MetafileBuilder &b) { b.RecordWithSize(4, META_ESCAPE, {0x0F, 0}); });
    add("three words", [](MetafileBuilder &b) { b.RecordWithSize(3, META_ESCAPE); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = c.escape;
        b.LineTo(1, 2).Polygon({}).Eof();
        EXPECT_EQ(SliceSummaries(Drive(b)), (std::vector<std::string>{
                                                kLine,
                                                "DrawGraphicObject GO_POLYSTART 8 {2,0}",
                                                "DrawGraphicObject GO_POLYEND 0",
                                                "NotifyBreak BREAK_DRAWN 0",
                                                kEnd,
                                            }));
    }
}
