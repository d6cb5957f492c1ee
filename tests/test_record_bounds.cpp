// Records whose counts announce more than their size holds, and files that
// end inside a count. A record is sent as if it had announced only what
// fits in it, and the next record is read from where its size says; where
// the data ends first, what was read is sent and the sequence is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/text_capture.h"

using namespace wmfs;
using namespace wmfs::test;
using build::MetafileBuilder;
using build::Point;
using build::Rect;

namespace {

const std::string kDrawn = "NotifyBreak BREAK_DRAWN 0";
const std::string kEnd = "NotifyBreak BREAK_END 0";
// Comes from the rectangle placed behind the record under test, and shows that the reader went on
// at the right byte.
const std::string kRectangleAfter = "DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}";

// Appends x and then y of each point as 16-bit words and returns the same object, so that a case
// can add further words, such as half a point, behind the points.
Params &Points(Params &params, std::initializer_list<Point> points) {
    for (const Point &p : points)
        params.U16(p.x).U16(p.y);
    return params;
}

std::vector<uint8_t> Bytes(Params params) { return params.bytes; }

// Every call, the section's included: the palette is sent there.
std::vector<std::string> Everything(const MetafileBuilder &b) { return Summaries(Drive(b).calls); }

struct CutCase {
    const char *label;
    std::function<void(MetafileBuilder &)> cut;        // counts beyond the record's size
    std::function<void(MetafileBuilder &)> announcing; // counts of only what fits
};

} // namespace

// Each case is built twice, with counts too large for the record's size and with counts that fit,
// and both must give the same calls. Sizes are in 16-bit words and include the three words of the
// header.
TEST(RecordBounds, RecordsCutBySizeSendWhatFits) {
    const Rect kRect{0, 0, 90, 20};
    const CutCase cases[] = {
        {"polyline: three of five points",
         [](MetafileBuilder &b) {
             Params p;
             // 10 words are 3 of header, 1 of count and 6 of coordinates, so 3 points fit although
             // 5 are announced.
             b.RecordWithSize(10, META_POLYLINE,
                              Bytes(Points(p.U16(5), {{1, 2}, {3, 4}, {5, 6}}))); // no more
         },
         [](MetafileBuilder &b) {
             b.Polyline({{1, 2}, {3, 4}, {5, 6}});
         }},
        {"polygon: a point cut in half is dropped",
         [](MetafileBuilder &b) {
             Params p;
             // Header and count leave 5 of the 9 words. Two points take 4 of them; the last word
             // is an x without its y and must not become a point.
             b.RecordWithSize(9, META_POLYGON, Bytes(Points(p.U16(3), {{1, 2}, {3, 4}}).U16(5)));
         },
         [](MetafileBuilder &b) {
             b.Polygon({{1, 2}, {3, 4}});
         }},
        {"polygon: only the count",
         [](MetafileBuilder &b) { b.RecordWithSize(4, META_POLYGON, Bytes(Params{}.U16(7))); },
         [](MetafileBuilder &b) { b.Polygon({}); }},
        {"polygon set: the members that fit whole",
         [](MetafileBuilder &b) {
             // Counts 2, 3, 2; the second member's third point is missing.
             Params p;
             p.U16(3).U16(2).U16(3).U16(2);
             // 15 words less 3 of header and 4 of counts leave 8, which is 4 points. The first
             // member takes 2; the second wants 3 and finds 2, so it is dropped whole and the set
             // is announced with 1 member.
             b.RecordWithSize(15, META_POLYPOLYGON,
                              Bytes(Points(p, {{1, 1}, {2, 2}, {3, 3}, {4, 4}})));
         },
         [](MetafileBuilder &b) {
             b.PolyPolygon({{{1, 1}, {2, 2}}});
         }},
        {"polygon set: counts cut, no member",
         [](MetafileBuilder &b) {
             // 6 words hold just 2 of the 3 member counts. Without all the counts no member is
             // sent, not even the two whose count of 0 was there.
             b.RecordWithSize(6, META_POLYPOLYGON, Bytes(Params{}.U16(3).U16(0).U16(0)));
         },
         [](MetafileBuilder &b) { b.PolyPolygon({}); }},
        {"polygon set: members of no points fit whole",
         [](MetafileBuilder &b) {
             // Counts 0, -1 and 1: the point of the third is not there.
             b.RecordWithSize(7, META_POLYPOLYGON, Bytes(Params{}.U16(3).U16(0).U16(-1).U16(1)));
         },
         [](MetafileBuilder &b) {
             // Written word by word, because a list of points cannot express a count of -1. The
             // set count drops from 3 to 2.
             b.Record(META_POLYPOLYGON, {2, 0, -1});
         }},
        {"extended text: the characters the record holds",
         [](MetafileBuilder &b) {
             b.RecordWithSize(9, META_EXTTEXTOUT,
                              Bytes(Params{}.U16(20).U16(10).U16(10).U16(0).Str("abcd")));
         },
         [](MetafileBuilder &b) { b.ExtTextOut(10, 20, 0, {}, "abcd"); }},
        {"extended text with its rectangle",
         [kRect](MetafileBuilder &b) {
             Params p;
             // The rectangle stands between the four fixed words and the text, and its 4 words
             // must come off the room for characters: 13 - 3 - 4 - 4 = 2 words, so 31 characters
             // become 4. Counted as text, the rectangle would make them 12.
             p.U16(20).U16(10).U16(31).U16(6);
             p.U16(kRect.left).U16(kRect.top).U16(kRect.right).U16(kRect.bottom).Str("abcd");
             b.RecordWithSize(13, META_EXTTEXTOUT, Bytes(p));
         },
         [kRect](MetafileBuilder &b) { b.ExtTextOut(10, 20, 6, kRect, "abcd"); }},
        {"extended text at the current position",
         [](MetafileBuilder &b) {
             b.SetTextAlign(1).RecordWithSize(
                 8, META_EXTTEXTOUT, Bytes(Params{}.U16(20).U16(10).U16(300).U16(0).Str("xy")));
         },
         [](MetafileBuilder &b) { b.SetTextAlign(1).ExtTextOut(10, 20, 0, {}, "xy"); }},
        {"formatted text: the characters the record holds",
         [kRect](MetafileBuilder &b) {
             Params p;
             p.U16(1).U16(9).U16(kRect.left).U16(kRect.top).U16(kRect.right).U16(kRect.bottom);
             b.RecordWithSize(12, META_DRAWTEXT, Bytes(p.Str("wxyzuv")));
         },
         [kRect](MetafileBuilder &b) { b.DrawText(1, kRect, "wxyzuv"); }},
        {"palette: the entries the record holds",
         [](MetafileBuilder &b) {
             // These are bytes, low byte first: a version word, a count of 5 and two entries of 4
             // bytes. 9 - 3 - 2 = 4 words make 2 entries.
             b.RecordWithSize(9, META_CREATEPALETTE, {0, 3, 5, 0, 1, 2, 3, 0, 4, 5, 6, 7});
         },
         [](MetafileBuilder &b) {
             b.CreatePalette({{1, 2, 3, 0}, {4, 5, 6, 7}});
         }},
        {"palette: not even the count",
         [](MetafileBuilder &b) {
             b.RecordWithSize(4, META_CREATEPALETTE, {0, 3});
         },
         [](MetafileBuilder &b) { b.CreatePalette({}); }},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder cut;
        MetafileBuilder announcing;
        c.cut(cut);
        c.announcing(announcing);
        // The record behind is read from its start.
        cut.Rectangle({1, 2, 3, 4}).Eof();
        announcing.Rectangle({1, 2, 3, 4}).Eof();
        const std::vector<std::string> expected = Everything(announcing);
        EXPECT_EQ(Everything(cut), expected);
        // Equal lists would also come about if both files lost the rectangle, so its presence is
        // checked on its own.
        EXPECT_NE(std::find(expected.begin(), expected.end(), kRectangleAfter), expected.end());
    }
}

// A drawing record without room for its count sends no drawing call but still earns its notice, so
// the first slice holds the notice alone and the rectangle comes in the next.
TEST(RecordBounds, ARecordWhoseCountLiesOutsideItSendsNothingAndYields) {
    for (const uint16_t function :
         {META_POLYLINE, META_POLYGON, META_POLYPOLYGON, META_TEXTOUT, META_EXTTEXTOUT}) {
        SCOPED_TRACE(function);
        MetafileBuilder b;
        // Three words are the bare header. The word where a count would stand already belongs to
        // the rectangle's record and must not be taken for one.
        b.RecordWithSize(3, function).Rectangle({1, 2, 3, 4}).Eof();
        EXPECT_EQ(SliceSummaries(Drive(b)),
                  (std::vector<std::string>{kDrawn, kRectangleAfter, kDrawn, kEnd}));
    }
    // A formatted text needs its format and count.
    MetafileBuilder b;
    b.RecordWithSize(4, META_DRAWTEXT, {1, 0}).Rectangle({1, 2, 3, 4}).Eof();
    EXPECT_EQ(SliceSummaries(Drive(b)),
              (std::vector<std::string>{kDrawn, kRectangleAfter, kDrawn, kEnd}));
}

// Here the size has room for the count and it is the file that runs out. The opening call
// therefore carries the announced count, unlike in a record cut by its size, and fewer points
// follow.
TEST(RecordBounds, FilesCutShortInsideACountSendWhatWasRead) {
    struct Case {
        const char *label;
        std::function<void(MetafileBuilder &)> build;
        std::vector<std::string> expected;
    };
    const auto points = [](int n) {
        Params p;
        for (int k = 0; k < n; ++k)
            p.U16(k).U16(-k);
        return p;
    };
    const Case cases[] = {
        {"polyline: 3 of 300 points, the fourth cut in half",
         [&](MetafileBuilder &b) {
             // 4 + 600 words are header, count and all 300 points. The data stops after 3 points
             // and one x, so 24 bytes of points, 3 times 8, go out under an announced 300.
             b.RecordWithSize(4 + 600, META_POLYLINE,
                              Bytes(Params{}.U16(300).Append(points(3).bytes).U16(9)));
         },
         {"DrawGraphicObject GO_POLYSTART 8 {1,300}",
          "DrawGraphicObject GO_POINTS 24 {0,0,1,-1,2,-2}", "DrawGraphicObject GO_POLYEND 0",
          kDrawn, kEnd}},
        {"polygon: 200 points of 300, two batches",
         [&](MetafileBuilder &b) {
             b.RecordWithSize(4 + 600, META_POLYGON,
                              Bytes(Params{}.U16(300).Append(points(200).bytes)));
         },
         {}},
        {"polygon: the count alone",
         [](MetafileBuilder &b) {
             b.RecordWithSize(4 + 2 * 32767, META_POLYGON, Bytes(Params{}.U16(32767)));
         },
         {"DrawGraphicObject GO_POLYSTART 8 {2,32767}", "DrawGraphicObject GO_POLYEND 0", kDrawn,
          kEnd}},
        {"polygon set: inside the second member",
         [&](MetafileBuilder &b) {
             Params p;
             // Counts 2, 3 and 2 need 7 points and 3 are there. The first member is whole, the
             // second is opened with 3, gets 1 and is closed, and the third is not opened.
             p.U16(3).U16(2).U16(3).U16(2).Append(points(3).bytes);
             b.RecordWithSize(3 + 4 + 14, META_POLYPOLYGON, Bytes(p));
         },
         {"DrawGraphicObject GO_GROUPSTART 24 {24,0,0,100,100,0}",
          "DrawGraphicObject GO_POLYSTART 8 {2,2}", "DrawGraphicObject GO_POINTS 16 {0,0,1,-1}",
          "DrawGraphicObject GO_POLYEND 0", "DrawGraphicObject GO_MEMBEREND 0",
          "DrawGraphicObject GO_POLYSTART 8 {2,3}", "DrawGraphicObject GO_POINTS 8 {2,-2}",
          "DrawGraphicObject GO_POLYEND 0", "DrawGraphicObject GO_MEMBEREND 0",
          "DrawGraphicObject GO_GROUPEND 0", "DrawGraphicObject GO_GROUPTRAILER 4 {3}", kDrawn,
          kEnd}},
        {"polygon set: inside the counts",
         [](MetafileBuilder &b) {
             // One of 300 member counts is there, so no member is opened, but the group is still
             // opened and closed. The trailer's 3 does not follow the set count, which is 300
             // here.
             b.RecordWithSize(4 + 300, META_POLYPOLYGON, Bytes(Params{}.U16(300).U16(1)));
         },
         {"DrawGraphicObject GO_GROUPSTART 24 {24,0,0,100,100,0}",
          "DrawGraphicObject GO_GROUPEND 0", "DrawGraphicObject GO_GROUPTRAILER 4 {3}", kDrawn,
          kEnd}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        c.build(b);
        std::vector<std::string> expected = c.expected;
        if (expected.empty()) { // 200 points: a full batch and one of 72
            std::vector<Point> all;
            for (int k = 0; k < 200; ++k)
                all.push_back({static_cast<int16_t>(k), static_cast<int16_t>(-k)});
            // A whole polygon of the same 200 points gives the batches and the closing calls; only
            // the opening call differs, as it carries the announced 300.
            MetafileBuilder whole;
            whole.Polygon(all);
            expected = SliceSummaries(Drive(whole));
            expected[0] = "DrawGraphicObject GO_POLYSTART 8 {2,300}";
        }
        EXPECT_EQ(SliceSummaries(Drive(b)), expected);
    }
}

TEST(RecordBounds, APaletteCutShortSendsItsWholeEntries) {
    MetafileBuilder b;
    // 605 words announce 300 entries of 2 words behind version and count. The text gives the bytes
    // 1, 2, 3, and the low byte of 0x0400 completes the first entry. The second has 4, 5, 6 and
    // lacks its fourth byte, so it is not sent.
    b.RecordWithSize(
        5 + 2 * 300, META_CREATEPALETTE,
        Bytes(Params{}.U16(0x300).U16(300).Str("\x01\x02\x03").U16(0x0400).U16(0x0605)));
    std::vector<std::string> palette;
    for (const std::string &call : Everything(b))
        if (call.find("Palette") != std::string::npos)
            palette.push_back(call);
    EXPECT_EQ(palette,
              (std::vector<std::string>{"StartPalette", "PaletteEntry 1 2 3", "EndPalette"}));
}

// The reader is put at the next record before the break notice, so that a
// slice ends, and a checkpoint records, at the next record's start.
TEST(RecordBounds, ASliceEndsAtTheNextRecordBehindALongRecord) {
    MetafileBuilder b;
    // A polygon written with a padding word, as some programs do.
    b.Record(META_POLYGON, {2, 1, 2, 3, 4, 0});
    // The points end at byte 34: 18 of file header, 6 of record header and 10 of count and points.
    // The padding word puts the next record at 36, the position that must be saved.
    const uint32_t next = b.Offset();
    b.Rectangle({1, 2, 3, 4}).Eof();
    host::MemoryHostFile file(b.Bytes());
    host::Session session(file.file());
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    session.Read();
    const host::Checkpoint at = session.Save();
    uint32_t saved;
    // The save area starts with the reader's position as a 32-bit number. It is copied out because
    // a byte buffer need not be aligned for one.
    std::memcpy(&saved, at.saveArea.data(), sizeof saved);
    EXPECT_EQ(saved, next);
    session.ReadToEnd();
    const auto summaries = Summaries(session.recorder().calls);
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), kRectangleAfter), summaries.end());
}
