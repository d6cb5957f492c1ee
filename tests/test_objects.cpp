// The object table and the pens, brushes and fonts it hands the host:
// registration by position, selection by slot (palettes take slots too),
// deletion,
// growth (and its limits and failures), and the records as sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/global_heap.h"
#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
using build::Colour;
using build::LogFont;
using build::MetafileBuilder;

namespace {

namespace ht = wmfs::heap_testing;

uint32_t Value(Colour c) {
    return c.red | (static_cast<uint32_t>(c.green) << 8) | (static_cast<uint32_t>(c.blue) << 16);
}

std::string Fields(std::initializer_list<uint32_t> fields) {
    std::string text = "{";
    for (uint32_t f : fields)
        text += (text.size() > 1 ? "," : "") + std::to_string(static_cast<int32_t>(f));
    return text + "}";
}

std::string Pen(uint32_t style, int32_t width, uint32_t colour) {
    return "SetGraphicAttribute GA_PEN 16 " +
           Fields({style, static_cast<uint32_t>(width), static_cast<uint32_t>(width), colour});
}

std::string Brush(uint32_t style, uint32_t colour, uint32_t hatch) {
    return "SetGraphicAttribute GA_BRUSH 12 " + Fields({style, colour, hatch});
}

// A colour that tells pen k from every other pen of a large table.
Colour Numbered(uint32_t k) {
    return {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k >> 16),
            0};
}
std::string NumberedPen(uint32_t k) { return Pen(0, 1, Value(Numbered(k))); }

const Colour kRed{0xFF, 0, 0, 0};
const Colour kGreen{0, 0xFF, 0, 0};
const Colour kBlue{0, 0, 0xFF, 0};
const std::string kLine = "DrawGraphicObject GO_LINETO 8 {1,2}";

// The whole 84-byte font record the host should receive.
std::vector<uint8_t> FontBytes(const std::array<int32_t, 5> &sizes,
                               const std::array<uint32_t, 8> &bytes, const std::string &face) {
    FontRecord font{};
    font.height = sizes[0];
    font.width = sizes[1];
    font.escapement = sizes[2];
    font.orientation = sizes[3];
    font.weight = sizes[4];
    uint32_t *fields[] = {&font.italic,  &font.underline,     &font.strikeOut,
                          &font.charSet, &font.outPrecision,  &font.clipPrecision,
                          &font.quality, &font.pitchAndFamily};
    for (size_t i = 0; i < 8; ++i)
        *fields[i] = bytes[i];
    std::memcpy(font.faceName, face.data(), std::min(face.size(), sizeof font.faceName));
    std::vector<uint8_t> out(sizeof font);
    std::memcpy(out.data(), &font, sizeof font);
    return out;
}

std::vector<std::vector<uint8_t>> FontsSent(const Picture &picture) {
    std::vector<std::vector<uint8_t>> out;
    for (const HostCall &call : Only(picture.calls, RTN_SET_GRAPHIC_ATTRIBUTE))
        if (call.code() == GA_FONT) {
            EXPECT_EQ(call.size(), 84u);
            out.push_back(call.record);
        }
    return out;
}

// Puts what follows beyond the 50 records the section's pre-scan reads.
MetafileBuilder &PastThePreScan(MetafileBuilder &b) {
    for (int k = 0; k < 50; ++k)
        b.Record(META_SETROP2, {13}); // acted on by neither
    return b;
}

// A stream driven call by call, for checkpoints and heap failures.
struct Stream {
    explicit Stream(const MetafileBuilder &b) : file(b.Bytes()), session(file.file()) {
        EXPECT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
        session.Section();
    }
    std::vector<std::string> Attributes(size_t from = 0) {
        std::vector<std::string> out;
        const auto &calls = session.recorder().calls;
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].id == RTN_SET_GRAPHIC_ATTRIBUTE && calls[i].code() != GA_BKMODE)
                out.push_back(Summary(calls[i]));
        return out;
    }
    host::MemoryHostFile file;
    host::Session session;
};

} // namespace

TEST(Objects, AnIndexIsItsSlotWhateverIsSelectedFirst) {
    // Pen A is index 0 and pen B index 1, also when index 1 comes first.
    MetafileBuilder b;
    b.CreatePen(0, 1, kRed).CreatePen(0, 2, kGreen);
    b.SelectObject(1).SelectObject(0).SelectObject(1).SelectObject(0).LineTo(1, 2).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              (std::vector<std::string>{Pen(0, 2, Value(kGreen)), Pen(0, 1, Value(kRed)),
                                        Pen(0, 2, Value(kGreen)), Pen(0, 1, Value(kRed)), kLine}));
}

TEST(Objects, PalettesRegionsAndPatternBrushesTakeSlotsLikeTheRest) {
    // Indices: palette 0, pen 1, region 2, pattern brush 3, brush 4.
    MetafileBuilder b;
    b.CreatePalette({{1, 2, 3, 0}}).CreatePen(0, 3, kBlue).CreateRegion().CreatePatternBrush();
    b.CreateBrush(0, kGreen, 0);
    b.SelectObject(0).SelectObject(1).SelectObject(2).SelectObject(3).SelectObject(4);
    b.LineTo(1, 2).Eof();
    const uint32_t palette = COLOR_PALETTE_FLAG;
    // The palette and the region are read again and send nothing.
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              (std::vector<std::string>{Pen(0, 3, Value(kBlue) | palette), Brush(1, 0, 0),
                                        Brush(0, Value(kGreen) | palette, 0), kLine}));
    // A palette beyond the pre-scan's 50 records takes its slot too.
    MetafileBuilder late;
    PastThePreScan(late).CreatePalette({{1, 2, 3, 0}}).CreatePen(0, 3, kBlue);
    late.SelectObject(1).DeleteObject(0).CreatePen(0, 4, kRed).SelectObject(0).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(late)),
              (std::vector<std::string>{Pen(0, 3, Value(kBlue)), Pen(0, 4, Value(kRed))}));
}

TEST(Objects, DeletionFreesTheSlotForTheNextCreation) {
    MetafileBuilder b;
    b.CreatePen(0, 1, kRed).CreatePen(0, 2, kGreen);
    b.SelectObject(0);                        // pen A
    b.DeleteObject(0);                        // frees slot 0
    b.SelectObject(0);                        // free: nothing sent
    b.CreatePen(0, 3, kBlue);                 // lands in slot 0
    b.DeleteObject(500).DeleteObject(0xFFFF); // beyond the table: nothing
    b.SelectObject(0).SelectObject(1).SelectObject(500).LineTo(1, 2).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              (std::vector<std::string>{Pen(0, 1, Value(kRed)), Pen(0, 3, Value(kBlue)),
                                        Pen(0, 2, Value(kGreen)), kLine}));
}

TEST(Objects, PenStylesAndWidths) {
    struct Case {
        int16_t style;
        uint32_t sent;
    };
    // The line style is the low four bits: the end-cap and join flags above
    // them (0x2201, a dashed pen with flat caps and mitre joins) keep it.
    const Case cases[] = {{0, 0},      {1, 1},      {2, 2},      {3, 3},     {4, 4},
                          {5, 5},      {6, 6},      {7, 0},      {8, 0},     {-1, 0},
                          {0x2201, 1}, {0x1102, 2}, {0x0205, 5}, {0x200, 0}, {0x2207, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        // The width pair (3, 9): only its first value is used, for both.
        MetafileBuilder b;
        b.Record(META_CREATEPENINDIRECT, {c.style, 3, 9, 0x2010, 0xFF30});
        b.SelectObject(0).LineTo(1, 2).Eof();
        EXPECT_EQ(DrawingSummaries(Drive(b)),
                  (std::vector<std::string>{Pen(c.sent, 3, 0x00302010), kLine}));
    }
    MetafileBuilder b;
    b.CreatePen(0, -2, kRed).CreatePen(0, 0, kRed).SelectObject(0).SelectObject(1).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              (std::vector<std::string>{Pen(0, -2, Value(kRed)), Pen(0, 0, Value(kRed))}));
}

TEST(Objects, BrushStylesAndHatches) {
    struct Case {
        const char *label;
        int16_t style, hatch;
        uint32_t sentStyle, sentHatch;
    };
    const Case cases[] = {
        {"solid", 0, 0, 0, 0},
        {"null", 1, 0, 1, 0},
        {"hatched horizontal", 2, 0, 2, 0},
        {"hatched diagonal cross", 2, 5, 2, 5},
        {"hatched, hatch 6", 2, 6, 2, 0},
        {"hatched, hatch -1", 2, -1, 2, 0},
        {"pattern", 3, 1, 1, 1},
        {"DIB pattern", 5, 0, 1, 0},
        {"style 6", 6, 3, 1, 3},
        {"style -1", -1, 4, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        b.CreateBrush(c.style, {0x10, 0x20, 0x30, 0x7F}, c.hatch).SelectObject(0).Eof();
        EXPECT_EQ(DrawingSummaries(Drive(b)),
                  (std::vector<std::string>{Brush(c.sentStyle, 0x00302010, c.sentHatch)}));
    }
}

TEST(Objects, PatternBrushesKeepTheLastBrushColour) {
    MetafileBuilder b;
    b.CreatePatternBrush().CreateBrush(2, kRed, 3).CreateDibPatternBrush().CreateBrush(0, kBlue, 0);
    // Before any brush, then after a hatched red one, then after a solid blue one.
    b.SelectObject(0).SelectObject(1).SelectObject(2).SelectObject(3).SelectObject(0).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              (std::vector<std::string>{Brush(1, 0, 0), Brush(2, Value(kRed), 3),
                                        Brush(1, Value(kRed), 0), Brush(0, Value(kBlue), 0),
                                        Brush(1, Value(kBlue), 0)}));
}

TEST(Objects, SelectingNothingLeavesTheReaderWhereItWas) {
    // A region, a free slot and a slot beyond the table: nothing is sent and
    // the records behind the selections are read from their starts.
    MetafileBuilder b;
    b.CreateRegion().SelectObject(0).SelectObject(1).SelectObject(128).SelectObject(0x8000);
    b.LineTo(1, 2).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)), (std::vector<std::string>{kLine}));
}

TEST(Objects, FontRecordIsSentWhole) {
    LogFont font;
    font.height = -12;
    font.width = 5;
    font.escapement = -900;
    font.orientation = 450;
    font.weight = 700;
    font.italic = 1;
    font.underline = 0;
    font.strikeOut = 1;
    font.charSet = 0xEE; // bytes are widened without sign
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = 0x80;
    font.pitchAndFamily = 0x22;
    font.faceName = "Courier New";
    MetafileBuilder b;
    b.CreateFont(font).SelectObject(0);
    font.height = -32768; // the magnitude of the least height does not fit 16 bits
    b.CreateFont(font).SelectObject(1);
    font.height = 20;
    b.CreateFont(font).SelectObject(2).Eof();
    const std::array<uint32_t, 8> bytes{1, 0, 1, 0xEE, 3, 2, 0x80, 0x22};
    EXPECT_EQ(FontsSent(Drive(b)), (std::vector<std::vector<uint8_t>>{
                                       FontBytes({12, 5, -900, 450, 700}, bytes, "Courier New"),
                                       FontBytes({32768, 5, -900, 450, 700}, bytes, "Courier New"),
                                       FontBytes({20, 5, -900, 450, 700}, bytes, "Courier New"),
                                   }));
}

TEST(Objects, FaceNamesAreCopiedUpToTheirZeroOr32Bytes) {
    // A full 32-byte name has no terminator; the bytes behind a shorter name
    // keep what the earlier font left there.
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
    LogFont font;
    font.height = 10;
    font.weight = 400;
    font.faceName = "Times New Roman";
    MetafileBuilder b;
    b.CreateFont(font).SelectObject(0);
    font.faceName = "Arial";
    b.CreateFont(font).SelectObject(1);
    // A record whose name runs on for 40 bytes: only 32 are taken.
    // Height 10, weight 400, the eight bytes 0, then the name.
    std::vector<uint8_t> params(18, 0);
    params[0] = 10;
    params[8] = 0x90;
    params[9] = 0x01;
    for (char ch : full + "!!!!!!!!")
        params.push_back(static_cast<uint8_t>(ch));
    b.RecordBytes(META_CREATEFONTINDIRECT, params).SelectObject(2);
    font.faceName = "";
    b.CreateFont(font).SelectObject(3).Eof();

    const std::array<uint32_t, 8> zero{};
    std::string arialOverTimes("Times New Roman\0", 16);
    arialOverTimes.replace(0, 6, std::string("Arial\0", 6));
    std::string emptyOverFull = full;
    emptyOverFull[0] = '\0';
    EXPECT_EQ(FontsSent(Drive(b)), (std::vector<std::vector<uint8_t>>{
                                       FontBytes({10, 0, 0, 0, 400}, zero, "Times New Roman"),
                                       FontBytes({10, 0, 0, 0, 400}, zero, arialOverTimes),
                                       FontBytes({10, 0, 0, 0, 400}, zero, full),
                                       FontBytes({10, 0, 0, 0, 400}, zero, emptyOverFull),
                                   }));
}

TEST(Objects, FontSizesFollowTheWindowExtentInForce) {
    struct Case {
        const char *label;
        int16_t pictureWidth;
        std::vector<std::pair<int16_t, int16_t>> extents; // width, height, in order
        int16_t height, width;
        int32_t sentHeight, sentWidth;
    };
    const Case cases[] = {
        {"no extent change", 1000, {}, -12, 5, 12, 5},
        {"half the picture's extent", 1000, {{500, 300}}, -12, 5, 24, 10},
        {"height 0: only the width is scaled", 1000, {{500, 0}}, 12, 5, 12, 10},
        {"width 0: nothing is scaled", 1000, {{0, 300}}, 12, 5, 12, 5},
        {"quotients truncate toward zero", 1000, {{700, 300}}, 12, -5, 17, -7},
        {"negative extent", 1000, {{-500, 300}}, 12, 5, -24, -10},
        {"back at the picture's extent", 1000, {{500, 300}, {1000, 1000}}, 12, 5, 12, 5},
        {"cut to 16 bits", 20000, {{1, 1}}, 10, 0, 3392, 0},
        {"cut to 16 bits, negative", 20000, {{1, 1}}, 2, -2, -25536, 25536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(c.pictureWidth, 1000);
        PastThePreScan(b);
        for (const auto &[width, height] : c.extents)
            b.SetWindowExt(width, height);
        LogFont font;
        font.height = c.height;
        font.width = c.width;
        font.faceName = "A";
        b.CreateFont(font).SelectObject(0).Eof();
        EXPECT_EQ(FontsSent(Drive(b)), (std::vector<std::vector<uint8_t>>{FontBytes(
                                           {c.sentHeight, c.sentWidth, 0, 0, 400}, {}, "A")}));
    }
}

TEST(Objects, ExtentIgnoredOutsideTheScalableModesScalesNoFont) {
    MetafileBuilder b;
    b.SetMapMode(1);
    PastThePreScan(b).SetWindowExt(1, 1);
    LogFont font;
    font.height = 12;
    font.width = 5;
    font.faceName = "A";
    b.CreateFont(font).SelectObject(0).Eof();
    EXPECT_EQ(FontsSent(Drive(b)),
              (std::vector<std::vector<uint8_t>>{FontBytes({12, 5, 0, 0, 400}, {}, "A")}));
}

TEST(Objects, AFontRecordCutShortDecodesWhatFollowsIt) {
    // A font creation of three words: selecting it decodes the records
    // behind it and then the end of the data, which reads as all ones; the
    // reader then goes back, and the end record is still found.
    MetafileBuilder b;
    b.RecordWithSize(3, META_CREATEFONTINDIRECT);
    b.Record(META_SETTEXTCHAREXTRA, {4});
    b.SelectObject(0).Eof();
    const Picture picture = Drive(b);
    // Sizes from the spacing record (size 4, function 0x0108, value 4) and
    // the selection's size; bytes from the selection's size, function and
    // index and the end record's size; the name ends at that size's zero.
    EXPECT_EQ(FontsSent(picture),
              (std::vector<std::vector<uint8_t>>{FontBytes(
                  {4, 0, 0x0108, 4, 4}, {0, 0, 0x2D, 1, 0, 0, 3, 0}, std::string("\0", 1))}));
    ASSERT_FALSE(picture.calls.empty());
    EXPECT_EQ(Summary(picture.calls.back()), "NotifyBreak BREAK_END 0");
    EXPECT_EQ(picture.slices, 1u);
}

TEST(Objects, FullTableGrowsBy128) {
    struct Case {
        const char *label;
        uint16_t headerObjects;
        uint32_t slots; // the table's size from the header
    };
    const Case cases[] = {{"default 128 slots", 0, 128}, {"5 slots from the header", 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        b.Objects(c.headerObjects);
        for (uint32_t k = 0; k <= c.slots; ++k)
            b.CreatePen(0, 1, Numbered(k));
        const auto index = [](uint32_t slot) { return static_cast<uint16_t>(slot); };
        // The last old slot, the first new one, and the one after it (free).
        b.SelectObject(index(c.slots - 1)).SelectObject(index(c.slots));
        b.SelectObject(index(c.slots + 1)).CreatePen(0, 1, kRed).SelectObject(index(c.slots + 1));
        b.SelectObject(index(c.slots + 128)).Eof();
        EXPECT_EQ(DrawingSummaries(Drive(b)),
                  (std::vector<std::string>{NumberedPen(c.slots - 1), NumberedPen(c.slots),
                                            Pen(0, 1, Value(kRed))}));
    }
}

TEST(Objects, TableStopsGrowingBelow32768Slots) {
    // 40 000 creations and no deletion: the table grows to 32640 slots (255
    // steps of 128) and refuses the step that would pass 32767; later
    // creations are not registered, and the table stays usable.
    MetafileBuilder b;
    for (uint32_t k = 0; k < 40000; ++k)
        b.CreatePen(0, 1, Numbered(k));
    b.SelectObject(0).SelectObject(32639).SelectObject(32640).SelectObject(39999);
    b.DeleteObject(0).CreatePen(0, 1, kRed).SelectObject(0).Eof();
    EXPECT_EQ(
        DrawingSummaries(Drive(b)),
        (std::vector<std::string>{NumberedPen(0), NumberedPen(32639), Pen(0, 1, Value(kRed))}));
}

TEST(Objects, TableSizedFromTheHeaderPast32767IsUsedAndClearedWhole) {
    // 33 000 slots from the header, all taken; one more creation finds no
    // slot and the table cannot grow. A deletion high in the table frees its
    // slot, and a new pen lands there.
    constexpr uint32_t kSlots = 33000;
    MetafileBuilder b;
    b.Objects(static_cast<uint16_t>(kSlots));
    for (uint32_t k = 0; k < kSlots; ++k)
        b.CreatePen(0, 1, Numbered(k));
    b.CreatePen(0, 1, kGreen);
    b.SelectObject(32900).DeleteObject(32900).CreatePen(0, 1, kRed).SelectObject(32900);
    b.Polygon({}).SelectObject(32900).SelectObject(0).Eof();

    Stream s(b);
    s.session.Read(); // up to the polygon
    EXPECT_EQ(s.Attributes(),
              (std::vector<std::string>{"SetGraphicAttribute GA_RELABS 4 {0}", Brush(1, 0, 0),
                                        NumberedPen(32900), Pen(0, 1, Value(kRed))}));
    // Back to this point as if the section were starting: every slot of the
    // table is cleared, so nothing is found any more.
    host::Checkpoint at = s.session.Save();
    const uint32_t pending = 1;
    std::memcpy(at.saveArea.data() + 4, &pending, sizeof pending);
    s.session.Restore(at);
    const size_t before = s.session.recorder().calls.size();
    s.session.ReadToEnd();
    EXPECT_EQ(s.Attributes(before),
              (std::vector<std::string>{"SetGraphicAttribute GA_RELABS 4 {0}", Brush(1, 0, 0)}));
}

TEST(Objects, FailedGrowthLeavesTheTableUsableAndTheRecordUnregistered) {
    const ht::Op ops[] = {ht::Op::ReAlloc, ht::Op::Lock};
    for (const ht::Op op : ops) {
        SCOPED_TRACE(op == ht::Op::ReAlloc ? "resize refused"
                                           : "lock of the resized block refused");
        MetafileBuilder b;
        for (uint32_t k = 0; k < 128; ++k)
            b.CreatePen(0, 1, Numbered(k));
        b.CreatePen(0, 1, kGreen); // finds the table full and growth failing
        b.SelectObject(128).SelectObject(0).SelectObject(127);
        b.CreatePen(0, 1, kRed).SelectObject(128).Eof(); // now growth succeeds
        Stream s(b);
        ht::Reset();
        ht::FailNth(op, 1);
        s.session.ReadToEnd();
        EXPECT_GE(ht::Calls(op), 1u); // the failure was met
        ht::Reset();
        EXPECT_EQ(s.Attributes(), (std::vector<std::string>{
                                      "SetGraphicAttribute GA_RELABS 4 {0}", Brush(1, 0, 0),
                                      NumberedPen(0), NumberedPen(127), Pen(0, 1, Value(kRed))}));
    }
}
