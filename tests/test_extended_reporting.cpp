// The extended reporting: what the contract passes over (saved states,
// clipping, raster operations, viewports, region fills, the other blits and
// character widths), sent only to a host that installed the routine that
// carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/text_capture.h"

using namespace wmfs;
using namespace wmfs::test;
using build::Box;
using build::Colour;
using build::MetafileBuilder;
using build::Rect;
using build::RegionScan;

namespace {

// Shows as 13369376 in the expected strings, since a call's fields are written there in decimal.
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kWhiteness = 0x00FF0062;
// The break notice that closes a drawing record. Expected lists end a drawing record's calls with
// it and leave it out after records that only change state, so it also tells which records were
// treated as drawing.
const std::string kDrawn = "NotifyBreak BREAK_DRAWN 0";

// Narrows to 32 bits signed before printing, to match how fields read in a call's summary: a value
// with the top bit set would come out negative. kWhiteness gives 16711778.
std::string Int(int64_t value) { return std::to_string(static_cast<int32_t>(value)); }

// The slices' calls of the file that builds, every extension installed.
std::vector<std::string> Extended(const std::function<void(MetafileBuilder &)> &build,
                                  std::vector<int> extensions = AllExtensions()) {
    // A fresh builder for each call means object slots start from 0 again, so a case can name the
    // slots of the objects it creates by their order.
    MetafileBuilder b;
    build(b);
    // The rectangle is a marker behind the records under test. If one of them stopped the reader
    // or threw it off its position, these closing calls would be missing or changed.
    b.Rectangle({1, 2, 3, 4}).Eof();
    DriveOptions options;
    options.extensions = std::move(extensions);
    return SliceSummaries(Drive(b, options));
}

// One row of a table test: a label for the trace, the records to write and the calls expected for
// them. A test runs build through Extended and compares the result with Then(calls).
struct RecordCase {
    const char *label;
    std::function<void(MetafileBuilder &)> build;
    std::vector<std::string> calls; // before the closing rectangle
};

// What follows every case: the rectangle that shows the reader went on to
// the next record.
const std::vector<std::string> kClosing = {"DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}", kDrawn,
                                           "NotifyBreak BREAK_END 0"};

// Takes its list by value, so the closing calls are appended to a copy and the case's own list
// stays as written.
std::vector<std::string> Then(std::vector<std::string> calls) {
    calls.insert(calls.end(), kClosing.begin(), kClosing.end());
    return calls;
}

} // namespace

// Each expected string holds the routine's number, the call's code, the size of its data in bytes
// and the data as 32-bit fields. The comparison takes in the whole call list, so an extra, missing
// or reordered call fails too. State records expect no break notice; the flood fill and the
// pattern fill do.
TEST(ExtendedReporting, EachRecordKindReachesItsRoutine) {
    // Red lies in the lowest byte of a colour value, which is why the flood fill case expects 255
    // as its third field.
    const Colour red{255, 0, 0, 0};
    const RecordCase cases[] = {
        {"save", [](MetafileBuilder &b) { b.SaveDc(); }, {"Ext1002 0x410 0"}},
        {"restore, relative",
         [](MetafileBuilder &b) { b.RestoreDc(-1); },
         {"Ext1002 0x411 4 {-1}"}},
        {"binary raster operation",
         [](MetafileBuilder &b) { b.SetRop2(7); },
         {"Ext1003 0x420 4 {7}"}},
        {"intersect",
         [](MetafileBuilder &b) {
             b.IntersectClipRect({10, 20, 30, 40});
         },
         {"Ext1001 0x401 16 {10,20,30,40}"}},
        {"exclude",
         [](MetafileBuilder &b) {
             b.ExcludeClipRect({-1, -2, 3, 4});
         },
         {"Ext1001 0x402 16 {-1,-2,3,4}"}},
        {"offset the clip",
         [](MetafileBuilder &b) { b.OffsetClipRgn(5, -6); },
         {"Ext1001 0x403 8 {5,-6}"}},
        {"viewport origin",
         [](MetafileBuilder &b) { b.SetViewportOrg(10, 20); },
         {"Ext1006 0x450 8 {10,20}"}},
        {"viewport extent",
         [](MetafileBuilder &b) { b.SetViewportExt(300, -400); },
         {"Ext1006 0x451 8 {300,-400}"}},
        {"offset window",
         [](MetafileBuilder &b) { b.OffsetWindowOrg(-7, 8); },
         {"Ext1006 0x452 8 {-7,8}"}},
        {"offset viewport",
         [](MetafileBuilder &b) { b.OffsetViewportOrg(9, 10); },
         {"Ext1006 0x453 8 {9,10}"}},
        {"scale window",
         [](MetafileBuilder &b) { b.ScaleWindowExt(1, 2, 3, 4); },
         {"Ext1006 0x454 16 {1,2,3,4}"}},
        {"scale viewport",
         [](MetafileBuilder &b) { b.ScaleViewportExt(-5, 6, 7, 8); },
         {"Ext1006 0x455 16 {-5,6,7,8}"}},
        {"justification",
         [](MetafileBuilder &b) { b.SetTextJustification(12, 3); },
         {"Ext1005 0x441 8 {12,3}"}},
        {"flood fill with its mode",
         [&](MetafileBuilder &b) { b.ExtFloodFill(7, 8, red, 1); },
         {"Ext1007 0x464 16 {7,8,255,1}", kDrawn}},
        {"pattern fill's operation, before its calls",
         [](MetafileBuilder &b) { b.PatBlt(1, 2, 30, 40, kWhiteness); },
         {"Ext1003 0x421 8 {1565," + Int(kWhiteness) + "}",
          "SetGraphicAttribute GA_PEN 16 {0,1,1,0}",
          "DrawGraphicObject GO_RECTANGLE 16 {1,2,31,42}",
          "SetGraphicAttribute GA_PEN 16 {0,0,0,0}", kDrawn}},
    };
    // The pattern fill is the one case here that mixes both kinds of call: the operation comes
    // first, then the pen is set, the rectangle drawn and the pen set again. Its box of 30 by 40
    // at (1,2) becomes the edges 1,2,31,42.
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Extended(c.build), Then(c.calls));
    }
}

// A blit without a bitmap sends its operation and then one fill record, both opening with the
// function number and the raster operation. The fill gives the destination as edges: 30 by 40 at
// (10,20) becomes 10,20,40,60. The source box has no place in the 24 bytes.
TEST(ExtendedReporting, BlitsWithoutABitmapAreFillsOfTheirDestination) {
    // The four bitmap functions, each with the size that marks it bitmap-less.
    for (uint16_t function : std::initializer_list<uint16_t>{0x0922, 0x0B23, 0x0940, 0x0B41}) {
        SCOPED_TRACE(function);
        // The lambda takes function by reference, which is sound because Extended runs it before
        // returning, within the same pass of the loop.
        const auto calls = Extended([&](MetafileBuilder &b) {
            b.BlitWithoutBitmap(function, Box{10, 20, 30, 40}, Box{1, 2, 3, 4}, kWhiteness);
        });
        // For 0x0922 this is "2338,16711778". The same pair opens both expected calls.
        const std::string op = Int(function) + "," + Int(kWhiteness);
        EXPECT_EQ(calls, Then({"Ext1003 0x421 8 {" + op + "}",
                               "Ext1004 0x430 24 {" + op + ",10,20,40,60}", kDrawn}));
    }
}

// The host gets the file position and length of the bits instead of the bits themselves. The
// record has 17 fields, 68 bytes: function, operation, destination edges, source edges, the five
// values describing the bitmap, then position and length.
TEST(ExtendedReporting, DeviceBitmapsAreReportedByWhereTheirBitsLie) {
    MetafileBuilder b;
    // Must be read before the blit is added: it is the offset at which that record will start, and
    // the expected position of the bits is counted from there.
    const uint32_t at = b.Offset();
    // Both boxes are given as position and size but expected as edges, so the source 3 by 4 at
    // (1,2) reads 1,2,4,6. Two rows of two bytes make the 4 bytes of bits.
    b.StretchBlt(Box{10, 20, 30, 40}, Box{1, 2, 3, 4}, {16, 2, 2, 1, 1, {}}, kSrcCopy);
    b.Eof();
    DriveOptions options;
    options.extensions = AllExtensions();
    const auto calls = SliceSummaries(Drive(b, options));
    // Header 6, parameters 20, the bitmap's own header 10; 4 bytes of bits.
    const std::string fields =
        "{2851,13369376,10,20,40,60,1,2,4,6,16,2,2,1,1," + std::to_string(at + 36) + ",4}";
    EXPECT_EQ(calls, (std::vector<std::string>{"Ext1003 0x421 8 {2851,13369376}",
                                               "Ext1004 0x431 68 " + fields, kDrawn,
                                               "NotifyBreak BREAK_END 0"}));
}

// These blits combine three kinds of call: the raster operation, the contract's embedded-object
// calls that carry the bitmap, and a source record naming the part to show. The cases differ in
// the size of their parameters, and so in where the bitmap begins within the record.
TEST(ExtendedReporting, DibBlitsTravelAsEmbeddedBitmaps) {
    struct Case {
        const char *label;
        uint16_t function;
        uint32_t rop;
        // The record header takes 6 bytes and the rest is parameters: 16 for the DIB blit, 18 for
        // the DIB to device and 20 for the stretched one, giving 22, 24 and 26.
        uint32_t bitmapOffset; // header and parameters in front of the bitmap
        std::function<void(MetafileBuilder &)> build;
        // Seven fields: the function, the source rectangle as edges, the first scan line and the
        // number of scan lines. For the DIB to device, a 70 by 80 source at (3,4) gives 3,4,73,84,
        // followed by the 1 and 2 passed to the builder.
        std::string source; // XB_BITMAP_SOURCE's record
    };
    const build::DibSpec dib{};
    const Case cases[] = {
        {"DIB blit", 0x0940, 0x00660046, 22,
         [&](MetafileBuilder &b) {
             b.DibBitBlt({5, 6, 70, 80}, {1, 2}, dib, 0x00660046);
         },
         "{2368,1,2,71,82,0,2}"},
        {"DIB to device, sent as SRCCOPY", 0x0D33, kSrcCopy, 24,
         [&](MetafileBuilder &b) {
             b.SetDibToDev({5, 6, 70, 80}, {3, 4}, 1, 2, dib);
         },
         "{3379,3,4,73,84,1,2}"},
        {"stretched DIB blit", 0x0B41, kSrcCopy, 26,
         [&](MetafileBuilder &b) {
             b.DibStretchBlt({5, 6, 70, 80}, {0, 1, 2, 1}, dib);
         },
         "{2881,0,1,2,2,0,2}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        // Taken before the case writes its record, so that adding bitmapOffset gives the bitmap's
        // position in the file.
        const uint32_t at = b.Offset();
        c.build(b);
        b.Rectangle({1, 2, 3, 4}).Eof();
        DriveOptions options;
        options.extensions = AllExtensions();
        const Picture picture = Drive(b, options);
        const auto rops = Only(picture.calls, RTN_EXT_RASTER_OP);
        // The size checks are ASSERTs because the lines after them index into the list; going on
        // with an empty one would read past its end.
        ASSERT_EQ(rops.size(), 1u);
        EXPECT_EQ(rops[0].field(0), c.function);
        EXPECT_EQ(static_cast<uint32_t>(rops[0].field(1)), c.rop);
        const auto declared = Only(picture.calls, RTN_DECLARE_EMBEDDED_DATA);
        ASSERT_EQ(declared.size(), 2u);
        EXPECT_EQ(declared[0].args[2], at + c.bitmapOffset);
        const auto placed = Only(picture.calls, RTN_PLACE_EMBEDDED_OBJECT);
        ASSERT_EQ(placed.size(), 1u);
        // Fields 2 and 3 hold the destination's corner and fields 19 and 20 its width and height,
        // here as a size and not as edges.
        EXPECT_EQ(placed[0].field(2), 5);
        EXPECT_EQ(placed[0].field(3), 6);
        EXPECT_EQ(placed[0].field(19), 70);
        EXPECT_EQ(placed[0].field(20), 80);
        const auto sources = Only(picture.calls, RTN_EXT_BITMAP);
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(Summary(sources[0]), "Ext1004 0x432 28 " + c.source);
        // The operation first, and no break until the rectangle's.
        const auto calls = SliceSummaries(picture);
        // rfind with position 0 can match only at the start of the string, so this is a test for a
        // prefix.
        EXPECT_EQ(calls.front().rfind("Ext1003 0x421", 0), 0u) << calls.front();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), kDrawn), 1);
        // Without the bitmap routine the record is passed over, as by any host,
        // or sent through the contract's calls alone.
        if (c.function != 0x0B41) {
            // The raster operation routine is installed here, yet not even the operation is
            // expected: it must not be reported for a blit that is itself passed over.
            EXPECT_EQ(Extended(c.build, {RTN_EXT_RASTER_OP, RTN_EXT_CLIP}), kClosing);
        }
    }
}

namespace {

// Each band is a top, a bottom and its spans from left to right. The first band covers rows 0 to
// 10 with two spans, the second rows 10 to 20 with one.
const std::vector<RegionScan> kTwoBands = {{0, 10, {{0, 5}, {8, 9}}}, {10, 20, {{2, 4}}}};
// The bounds 0,0,9,20, then 3 rectangles, then 1 for the last part, then the rectangles as edges:
// 0,0,5,10 and 8,0,9,10 from the first band, 2,10,4,20 from the second. That makes 18 fields, 72
// bytes.
const std::string kTwoBandsPart = "Ext1001 0x470 72 {0,0,9,20,3,1,0,0,5,10,8,0,9,10,2,10,4,20}";

} // namespace

// A region is sent when it is used, as its parts followed by the call that selects it. That call
// holds the function that caused it (300 or 301), the slot, and 1 or 0 for whether the slot held a
// region. With 0 no part goes before it, whether the slot holds a pen or nothing. The too-short
// region still counts as one, but its part ends in 3 where a region without scans has 1.
TEST(ExtendedReporting, ClipRegionsAreDecodedFromTheirObjects) {
    const RecordCase cases[] = {
        {"select clip region",
         [](MetafileBuilder &b) {
             b.CreateRegion({0, 0, 9, 20}, kTwoBands).SelectClipRegion(0);
         },
         {kTwoBandsPart, "Ext1001 0x404 12 {300,0,1}"}},
        {"selecting a region object sets the clip",
         [](MetafileBuilder &b) {
             b.CreateRegion({0, 0, 9, 20}, kTwoBands).SelectObject(0);
         },
         {kTwoBandsPart, "Ext1001 0x404 12 {301,0,1}"}},
        {"a 16-bit object count reads the same",
         [](MetafileBuilder &b) {
             b.CreateRegion({0, 0, 9, 20}, kTwoBands, true).SelectClipRegion(0);
         },
         {kTwoBandsPart, "Ext1001 0x404 12 {300,0,1}"}},
        {"a slot without a region: no clip",
         [](MetafileBuilder &b) { b.CreatePen(0, 1, {}).SelectClipRegion(0).SelectClipRegion(9); },
         {"Ext1001 0x404 12 {300,0,0}", "Ext1001 0x404 12 {300,9,0}"}},
        {"a region without scans is one empty part",
         [](MetafileBuilder &b) {
             b.CreateRegion({1, 2, 3, 4}, {}).SelectClipRegion(0);
         },
         {"Ext1001 0x470 24 {1,2,3,4,0,1}", "Ext1001 0x404 12 {300,0,1}"}},
        {"a region record too short for its fields",
         [](MetafileBuilder &b) { b.CreateRegion().SelectClipRegion(0); },
         {"Ext1001 0x470 24 {0,0,0,0,0,3}", "Ext1001 0x404 12 {300,0,1}"}},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Extended(c.build), Then(c.calls));
    }
}

TEST(ExtendedReporting, RegionCountsAreCutToTheRecord) {
    // Counts far beyond what the record holds: 65535 scans, 65535
    // coordinates in the first scan, of which two spans are present.
    Params body;
    // The two 0xFFFF words are the scan count and the largest scan's size; the object count before
    // them is written in its 32-bit form.
    body.U16(0).U16(6).U32(0).U16(0).U16(0xFFFF).U16(0xFFFF);
    body.U16(0).U16(0).U16(50).U16(50); // bounds
    // One scan from row 1 to row 2 that claims 65535 coordinates but holds four. They pair up as
    // 10 to 11 and 12 to 13, giving the rectangles 10,1,11,2 and 12,1,13,2. Reading has to stop at
    // the end of the record, or the next record's bytes would turn into rectangles.
    body.U16(0xFFFF).U16(1).U16(2).U16(10).U16(11).U16(12).U16(13);
    const auto calls = Extended([&](MetafileBuilder &b) {
        b.RecordBytes(META_CREATEREGION, body.bytes).SelectClipRegion(0);
    });
    EXPECT_EQ(calls, Then({"Ext1001 0x470 56 {0,0,50,50,2,1,10,1,11,2,12,1,13,2}",
                           "Ext1001 0x404 12 {300,0,1}"}));
}

// Each row is one scan with one span, so the region has exactly one rectangle more than a part can
// carry. The smallest overflow shows both the split and that the rectangle after it is neither
// lost nor repeated.
TEST(ExtendedReporting, LargeRegionsComeInParts) {
    std::vector<RegionScan> scans;
    // The row is an int16_t, as scan coordinates are, so the part limit plus one has to fit in 16
    // bits for this loop to end.
    for (int16_t row = 0; row < EXT_REGION_PART_RECTS + 1; ++row)
        scans.push_back({row, static_cast<int16_t>(row + 1), {{0, 1}}});
    MetafileBuilder b;
    b.CreateRegion({0, 0, 1, EXT_REGION_PART_RECTS + 1}, scans).SelectClipRegion(0).Eof();
    DriveOptions options;
    options.extensions = {RTN_EXT_CLIP};
    const auto clip = Only(Drive(b, options).calls, RTN_EXT_CLIP);
    ASSERT_EQ(clip.size(), 3u);
    // A part is 24 bytes of bounds, count and flag, then 16 bytes for each rectangle. The second
    // part, with one rectangle, is therefore 40 bytes.
    EXPECT_EQ(clip[0].size(), 24u + 16u * EXT_REGION_PART_RECTS);
    EXPECT_EQ(clip[0].field(4), EXT_REGION_PART_RECTS);
    EXPECT_EQ(clip[0].field(5), 0); // more follow
    EXPECT_EQ(clip[1].size(), 40u);
    EXPECT_EQ(clip[1].field(4), 1);
    EXPECT_EQ(clip[1].field(5), 1);                     // the last part
    EXPECT_EQ(clip[1].field(7), EXT_REGION_PART_RECTS); // its rectangle's top
    // The selection comes after the last part, so by then the host has the whole region.
    EXPECT_EQ(clip[2].code(), static_cast<uint32_t>(XC_SELECT_REGION));
}

TEST(ExtendedReporting, RegionFillsCarryTheRegionAndTheBrush) {
    // Puts the region in slot 0 and the brush in slot 1, the numbers the cases below rely on. Blue
    // lies in the third byte of a colour value, so the brush reads 16711680.
    const auto region = [](MetafileBuilder &b) {
        b.CreateRegion({0, 0, 9, 20}, kTwoBands).CreateBrush(0, {0, 0, 255, 0}, 0);
    };
    // A fill sends the same part as a clip does, but through its own routine. Cutting the 7
    // characters of "Ext1001" leaves the code, size and fields unchanged.
    const std::string part = "Ext1007" + kTwoBandsPart.substr(7);
    // The eight fields are the region's slot, whether it holds a region, the brush's slot, the
    // brush's three values and the frame's width and height. Paint and invert name no brush, so
    // their slot is -1; paint's brush has already gone out as GA_BRUSH. A slot that holds no brush
    // is sent with 1 as the brush's first value, where the real brush has 0.
    const RecordCase cases[] = {
        {"fill",
         [&](MetafileBuilder &b) {
             region(b);
             b.FillRegion(0, 1);
         },
         {part, "Ext1007 0x460 32 {0,1,1,0,16711680,0,0,0}", kDrawn}},
        {"frame",
         [&](MetafileBuilder &b) {
             region(b);
             b.FrameRegion(0, 1, 3, 4);
         },
         {part, "Ext1007 0x462 32 {0,1,1,0,16711680,0,3,4}", kDrawn}},
        {"paint, with the brush selected last",
         [&](MetafileBuilder &b) {
             region(b);
             b.SelectObject(1).PaintRegion(0);
         },
         {"SetGraphicAttribute GA_BRUSH 12 {0,16711680,0}", part,
          "Ext1007 0x461 32 {0,1,-1,0,0,0,0,0}", kDrawn}},
        {"invert a slot without a region",
         [&](MetafileBuilder &b) {
             region(b);
             b.InvertRegion(1);
         },
         {"Ext1007 0x463 32 {1,0,-1,0,0,0,0,0}", kDrawn}},
        {"a brush slot without a brush",
         [&](MetafileBuilder &b) {
             region(b);
             b.FillRegion(0, 0);
         },
         {part, "Ext1007 0x460 32 {0,1,0,1,0,0,0,0}", kDrawn}},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Extended(c.build), Then(c.calls));
    }
}

// The widths come after the text they belong to and before the break notice. Their record gives
// the first character covered, the number of entries, the text options and then the widths, so
// three widths take 24 bytes.
TEST(ExtendedReporting, CharacterWidthsFollowTheirText) {
    const Rect rect{0, 0, 100, 50};
    const std::string text =
        "DrawTextObject GO_TEXT 19 {0A 00 00 00 14 00 00 00 00 00 00 00 03 00 00 00 61 62 63}";
    // With ETO_PDY an entry is an x and y pair. Five values make two whole pairs, the odd 9 is
    // dropped, and the count field says 2, not 4. In the clipped case the widths must come before
    // GA_TEXTCLIP goes back to 0, so that they still fall under the clip of their text.
    const RecordCase cases[] = {
        {"one width per character",
         [&](MetafileBuilder &b) {
             b.ExtTextOut(10, 20, 0, rect, "abc", {7, 8, -9});
         },
         {text, "Ext1005 0x440 24 {0,3,0,7,8,-9}", kDrawn}},
        {"a table longer than the text: as many as characters",
         [&](MetafileBuilder &b) {
             b.ExtTextOut(10, 20, 0, rect, "abc", {7, 8, 9, 10, 11});
         },
         {text, "Ext1005 0x440 24 {0,3,0,7,8,9}", kDrawn}},
        {"a table shorter than the text: what the record holds",
         [&](MetafileBuilder &b) { b.ExtTextOut(10, 20, 0, rect, "abc", {7}); },
         {text, "Ext1005 0x440 16 {0,1,0,7}", kDrawn}},
        {"x and y advances with ETO_PDY: pairs, as many as whole pairs",
         [&](MetafileBuilder &b) {
             b.ExtTextOut(10, 20, 0x2000, rect, "abc", {7, 1, 8, 2, 9});
         },
         {text, "Ext1005 0x440 28 {0,2,8192,7,1,8,2}", kDrawn}},
        {"no table, no widths",
         [&](MetafileBuilder &b) { b.ExtTextOut(10, 20, 0, rect, "abc"); },
         {text, kDrawn}},
        {"clipped: the widths before the clip ends",
         [&](MetafileBuilder &b) {
             b.ExtTextOut(10, 20, 4, rect, "ab", {5, 6});
         },
         {"DrawGraphicObject GO_GROUPSTART 24 {24,0,0,100,50,0}",
          "DrawGraphicObject GO_RECTANGLE 16 {0,0,100,50}", "DrawGraphicObject GO_GROUPEND 0",
          "SetGraphicAttribute GA_TEXTCLIP 4 {1}",
          "DrawTextObject GO_TEXT 18 {0A 00 00 00 14 00 00 00 00 00 00 00 02 00 00 00 61 62}",
          "Ext1005 0x440 20 {0,2,4,5,6}", "SetGraphicAttribute GA_TEXTCLIP 4 {0}", kDrawn}},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Extended(c.build), Then(c.calls));
    }
}

// Installing one routine must add that routine's calls and leave the rest of the sequence as it is
// with none installed. This keeps a host that knows just one extension from receiving another's
// calls.
TEST(ExtendedReporting, EachRoutineOptsInToItsRecordsAlone) {
    // One record of every kind the extension covers.
    const auto all = [](MetafileBuilder &b) {
        b.SaveDc()
            .RestoreDc(-1)
            .SetRop2(7)
            .IntersectClipRect({1, 2, 3, 4})
            .ExcludeClipRect({1, 2, 3, 4})
            .OffsetClipRgn(1, 2)
            .CreateRegion({0, 0, 9, 20}, kTwoBands)
            .SelectClipRegion(0)
            .SelectObject(0)
            .SetViewportOrg(1, 2)
            .SetViewportExt(3, 4)
            .OffsetWindowOrg(5, 6)
            .OffsetViewportOrg(7, 8)
            .ScaleWindowExt(1, 2, 3, 4)
            .ScaleViewportExt(1, 2, 3, 4)
            .SetTextJustification(1, 2)
            .ExtTextOut(1, 2, 0, {}, "ab", {3, 4})
            .FillRegion(0, 0)
            .PaintRegion(0)
            .FrameRegion(0, 0, 1, 2)
            .InvertRegion(0)
            .ExtFloodFill(1, 2, {}, 0)
            .PatBlt(1, 2, 3, 4)
            .BlitWithoutBitmap(META_DIBBITBLT, {1, 2, 3, 4}, {}, kWhiteness)
            .BitBlt({1, 2, 3, 4}, {0, 0}, {})
            .DibBitBlt({1, 2, 3, 4}, {0, 0}, {})
            .SetDibToDev({1, 2, 3, 4}, {0, 0}, 0, 2, {});
    };
    // The baseline, made with an empty list of extensions. Each later run is compared with it.
    const auto contract = Extended(all, {});
    for (int id = RTN_EXT_FIRST_ID; id <= RTN_EXT_LAST_ID; ++id) {
        SCOPED_TRACE(id);
        // The same records with a single routine installed, so a call that leaks from another
        // routine shows up under a foreign number.
        const auto calls = Extended(all, {id});
        // The calls of the contract stay, in their order; every other call
        // comes from the one routine installed, besides the break notices of
        // the records it made drawing records.
        std::vector<std::string> rest;
        for (const std::string &call : calls) {
            // Summaries of extension calls start with "Ext" and a four-digit routine number, which
            // substr(3, 4) picks out.
            if (call.rfind("Ext", 0) == 0)
                EXPECT_EQ(call.substr(3, 4), std::to_string(id)) << call;
            else if (call != kDrawn)
                rest.push_back(call);
        }
        // Break notices are dropped from the baseline as well, because both lists have to be
        // filtered alike for the comparison to hold.
        std::vector<std::string> expected;
        for (const std::string &call : contract)
            if (call != kDrawn)
                expected.push_back(call);
        // The bitmap routine draws two more bitmaps through the embedded calls.
        if (id != RTN_EXT_BITMAP) {
            EXPECT_EQ(rest, expected);
        }
        // Guards against an empty pass: a routine that never sent anything would satisfy the
        // checks above.
        EXPECT_NE(calls, contract);
    }
}

// Reads to the end twice from one checkpoint and expects the same calls both times. The checkpoint
// lies inside a saved state with a clip, and a second state is saved and both are restored after
// it, so the reader's own record of nesting has to survive the restore.
TEST(ExtendedReporting, ResumingInsideAClippedSavedStateSendsTheSameCalls) {
    MetafileBuilder b;
    b.SaveDc()
        .IntersectClipRect({0, 0, 50, 50})
        .Rectangle({1, 1, 2, 2})
        .SaveDc()
        .ExcludeClipRect({5, 5, 6, 6})
        .Rectangle({3, 3, 4, 4})
        .RestoreDc(-1)
        .Rectangle({5, 5, 6, 6})
        .RestoreDc(1)
        .Rectangle({7, 7, 8, 8})
        .Eof();
    host::MemoryHostFile file(b.Bytes());
    host::Session session(file.file());
    ASSERT_TRUE(session.ready());
    // Installed before Open, so the routines are in place when the reading starts.
    InstallExtensions(session, AllExtensions());
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    session.Read(); // to the first rectangle: inside one saved state and its clip
    const host::Checkpoint checkpoint = session.Save();
    // A reference, not a copy, so it also sees the calls recorded by later reads. Positions are
    // kept as indexes because iterators would not survive the vector growing.
    auto &calls = session.recorder().calls;
    const size_t resumedAt = calls.size();
    session.ReadToEnd();
    const std::vector<HostCall> first(calls.begin() + static_cast<long>(resumedAt), calls.end());
    // Goes back in the same session, whose recorder keeps its calls. The second run is therefore
    // cut out from its own starting index.
    session.Restore(checkpoint);
    const size_t again = calls.size();
    session.ReadToEnd();
    const std::vector<HostCall> second(calls.begin() + static_cast<long>(again), calls.end());
    EXPECT_EQ(Summaries(second), Summaries(first));
    // The clip and the states are the host's: none is sent again on resuming.
    const auto clips = Only(second, RTN_EXT_CLIP);
    // The intersecting clip lies before the checkpoint, so the excluded rectangle is the one clip
    // call left to send.
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].code(), static_cast<uint32_t>(XC_EXCLUDE_RECT));
    // One save and two restores follow the checkpoint; the first save lies before it.
    EXPECT_EQ(Only(second, RTN_EXT_SAVED_STATE).size(), 3u);
}

// One character more than a part carries, each width equal to its index, so a width that was
// skipped, repeated or shifted at the split would show by its value.
TEST(ExtendedReporting, LongWidthTablesComeInParts) {
    const std::string text(EXT_CHAR_WIDTHS_PART + 1, 'a');
    std::vector<int16_t> widths(text.size());
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = static_cast<int16_t>(i);
    MetafileBuilder b;
    b.ExtTextOut(0, 0, 0, {}, text, widths).Eof();
    DriveOptions options;
    options.extensions = {RTN_EXT_TEXT};
    const auto parts = Only(Drive(b, options).calls, RTN_EXT_TEXT);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].field(1), EXT_CHAR_WIDTHS_PART);
    // Widths start at field 3, so this is the last one in the full part, belonging to the
    // character just before the split.
    EXPECT_EQ(parts[0].field(3 + EXT_CHAR_WIDTHS_PART - 1), EXT_CHAR_WIDTHS_PART - 1);
    // Three leading fields and a single width, 4 bytes each.
    EXPECT_EQ(parts[1].size(), 16u);
    EXPECT_EQ(parts[1].field(0), EXT_CHAR_WIDTHS_PART); // the first character it covers
    EXPECT_EQ(parts[1].field(3), EXT_CHAR_WIDTHS_PART); // and its width
}
