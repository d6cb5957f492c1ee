// The record loop: slices and the host's answers, the attributes that open
// a slice, dispatch and skipping, records whose size would not move the
// reader forwards, and a host without a break routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/stream_session.h"

using namespace wmfs;
using namespace wmfs::test;
using host::FileOp;

namespace {

using Slices = std::vector<std::vector<std::string>>;

// The calls of each KyStreamRead, in order.
Slices SlicesOf(const Picture &picture) {
    // Calls made before the first slice, such as the section's, are left out. Slice k runs up to
    // the start of slice k + 1 and the last one to the end of the calls: starts 2 and 8 with 10
    // calls give [2, 8) and [8, 10).
    Slices out;
    for (size_t k = 0; k < picture.sliceStarts.size(); ++k) {
        const size_t end =
            k + 1 < picture.sliceStarts.size() ? picture.sliceStarts[k + 1] : picture.calls.size();
        out.push_back(Summaries(
            std::vector<HostCall>(picture.calls.begin() + static_cast<long>(picture.sliceStarts[k]),
                                  picture.calls.begin() + static_cast<long>(end))));
    }
    return out;
}

const std::string kRelAbs = "SetGraphicAttribute GA_RELABS 4 {0}";
const std::string kNullBrush = "SetGraphicAttribute GA_BRUSH 12 {1,0,0}";
const std::string kBkMode = "SetGraphicAttribute GA_BKMODE 4 {0}";
const std::string kDrawn = "NotifyBreak BREAK_DRAWN 0";
const std::string kEnd = "NotifyBreak BREAK_END 0";

// Builds the expected text from the corners in the order the builder takes them. The name Rect
// belongs to this function here, so the rectangle type is written build::Rect.
std::string Rect(int a, int b, int c, int d) {
    return "DrawGraphicObject GO_RECTANGLE 16 {" + std::to_string(a) + "," + std::to_string(b) +
           "," + std::to_string(c) + "," + std::to_string(d) + "}";
}

// A host that answers 0 to the first `zeros` end notices and 1 after that,
// and 1 to every drawing notice.
host::BreakAnswer ZeroToTheFirstEnds(size_t zeros) {
    // The count sits behind a shared pointer, so that copies of the lambda go on counting together
    // instead of each starting from 0.
    auto ends = std::make_shared<size_t>(0);
    return [ends, zeros](uint32_t code, size_t) -> uint16_t {
        if (code != BREAK_END)
            return 1;
        // The count is compared before it goes up. With zeros = 1 the first end sees 0 < 1 and is
        // answered 0, the second sees 1 < 1 and is answered 1, which ends the slice.
        return (*ends)++ < zeros ? 0 : 1;
    };
}

// ---------------------------------------------------------------------------

TEST(RecordLoop, EmptyMetafile) {
    build::MetafileBuilder b;
    b.Eof();
    const Picture picture = Drive(b);
    EXPECT_EQ(picture.slices, 1u);
    EXPECT_EQ(Summaries(picture.calls),
              (std::vector<std::string>{"StartSection 6 0 0",
                                        "SetPictureHeader {48,0,0,100,100,72,72,1,50331647,0,0,0}",
                                        kRelAbs, kNullBrush, kBkMode, kEnd}));
}

build::MetafileBuilder MixedPicture() {
    build::MetafileBuilder b;
    // Mixes an attribute, drawing records that earn a notice, a move that does not, and an unknown
    // function, 0x0001, that must leave no trace in the calls. The order decides which slice each
    // call lands in, so a change here changes the expected lists of the slicing tests below.
    b.SetBkColor({1, 0, 0, 0})
        .Rectangle({1, 2, 3, 4})
        .MoveTo(5, 6)
        .Ellipse({7, 8, 9, 10})
        .Record(0x0001, {1, 2, 3})
        .Rectangle({11, 12, 13, 14})
        .Eof();
    return b;
}

const std::string kBkColor = "SetGraphicAttribute GA_BKCOLOR 4 {1}";
const std::string kMoveTo = "DrawGraphicObject GO_MOVETO 8 {5,6}";
const std::string kEllipse = "DrawGraphicObject GO_ELLIPSE 16 {7,8,9,10}";

// Every slice ends at a drawing record or the end; only the first sends the
// section's starting attributes, every one opens with the background mode.
TEST(Slicing, AnswerOneToEveryNotice) {
    const Picture picture = Drive(MixedPicture(), {.answer = host::AnswerEveryRecord()});
    EXPECT_EQ(SlicesOf(picture),
              (Slices{{kRelAbs, kNullBrush, kBkMode, kBkColor, Rect(1, 2, 3, 4), kDrawn},
                      {kBkMode, kMoveTo, kEllipse, kDrawn},
                      {kBkMode, Rect(11, 12, 13, 14), kDrawn},
                      {kBkMode, kEnd}}));
}

TEST(Slicing, AnswerZeroToDrawingAndOneAtTheEnd) {
    // An answer of 0 does not suppress the notices, it only keeps the slice going. The background
    // mode therefore appears once: it belongs to the opening of a slice, not to the record after a
    // notice.
    const Picture picture = Drive(MixedPicture(), {.answer = host::AnswerAtEndOnly()});
    EXPECT_EQ(SlicesOf(picture),
              (Slices{{kRelAbs, kNullBrush, kBkMode, kBkColor, Rect(1, 2, 3, 4), kDrawn, kMoveTo,
                       kEllipse, kDrawn, Rect(11, 12, 13, 14), kDrawn, kEnd}}));
}

// After an end answered 0 the loop reads on; at the end of the data every
// further record is an end again, each with the reader further on, until
// the host answers non-zero.
TEST(Slicing, AnswerZeroToTheFirstEnds) {
    struct Case {
        const char *label;
        std::function<void(build::MetafileBuilder &)> tail;
    };
    for (const Case &c : {
             Case{"end record", [](build::MetafileBuilder &b) { b.Eof(); }},
             Case{"end of the data", [](build::MetafileBuilder &) {}},
             Case{"records of no words",
                  [](build::MetafileBuilder &b) {
                      // With no further arguments only the six header bytes are written. Four such
                      // records are fewer than the 13 ends that 12 zeros ask for, so the reader
                      // passes from them into the end of the data.
                      for (int i = 0; i < 4; ++i)
                          b.RecordWithSize(0, META_RECTANGLE);
                  }},
         }) {
        for (size_t zeros : {0u, 1u, 3u, 12u}) {
            SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(zeros) + " zeros");
            build::MetafileBuilder b;
            b.Rectangle({1, 2, 3, 4});
            // With an empty tail this is the end of the file. The first end is still expected 6
            // bytes further on, so the position goes on counting past the data.
            const uint32_t tailStart = b.Offset();
            c.tail(b);
            StreamSession s(b);
            s.recorder().answer = ZeroToTheFirstEnds(zeros);
            std::vector<uint32_t> positions;
            s.recorder().onCall = [&](const HostCall &call) {
                if (call.id == RTN_NOTIFY_BREAK && call.code() == BREAK_END)
                    positions.push_back(s.Tell());
            };
            s.Start();
            EXPECT_EQ(s.Slice(), (std::vector<std::string>{kRelAbs, kNullBrush, kBkMode,
                                                           Rect(1, 2, 3, 4), kDrawn}));
            std::vector<std::string> expected{kBkMode};
            // The ends answered 0 stay in the same slice, so the background mode comes once, ahead
            // of zeros + 1 notices; the last notice is the one answered 1.
            expected.insert(expected.end(), zeros + 1, kEnd);
            EXPECT_EQ(s.Slice(), expected);
            ASSERT_EQ(positions.size(), zeros + 1);
            // The first end stands just after the header of the first record
            // of the tail, and every later one further on.
            EXPECT_EQ(positions[0], tailStart + 6);
            for (size_t i = 1; i < positions.size(); ++i)
                EXPECT_GT(positions[i], positions[i - 1]) << "notice " << i;
        }
    }
}

TEST(Slicing, NativePictureEndsEverySliceAndReadsNothing) {
    StreamSession s(MixedPicture());
    // In a word metafile an end answered 0 makes the loop read on. Here each slice has to return
    // whatever the answer is.
    s.recorder().answer = [](uint32_t, size_t) -> uint16_t { return 0; };
    s.Start(FILE_TYPE_WINDOWS_METAFILE);
    // The first slice lacks the starting attributes a word metafile sends, so it looks like the
    // later ones, and a call after the end gives the same again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.Slice(), (std::vector<std::string>{kBkMode, kEnd})) << "slice " << i;
    EXPECT_EQ(s.file.calls(FileOp::Read) + s.file.calls(FileOp::Seek) + s.file.calls(FileOp::Tell),
              0u);
}

// The first slice clears the object table, which the open left as the heap
// gave it; later slices leave it alone.
TEST(Slicing, FirstSliceClearsTheObjectTable) {
    build::MetafileBuilder b;
    b.Objects(4).Rectangle({1, 2, 3, 4}).Rectangle({1, 2, 3, 4}).Eof();
    StreamSession s(b);
    s.Start();
    StreamState &state = s.state();
    // Asserted because both helpers loop up to the capacity: with 0 entries the fill would do
    // nothing and the comparison would hold for an empty table.
    ASSERT_EQ(state.objectCapacity, 4u);
    const auto fill = [&](uint32_t value) {
        for (uint32_t i = 0; i < state.objectCapacity; ++i)
            state.objectPositions[i] = value;
    };
    const auto all = [&](uint32_t value) {
        for (uint32_t i = 0; i < state.objectCapacity; ++i)
            if (state.objectPositions[i] != value)
                return false;
        return true;
    };
    // Has to come after the start, which sets up the table, and before the first slice, which
    // clears it. The pattern makes sure that zeros found later were written by the slice and were
    // not in the memory already.
    fill(0xDEADBEEF);
    s.Slice();
    EXPECT_TRUE(all(0));
    // Not 0, so that a second clearing would show.
    fill(0x1234);
    s.Slice();
    EXPECT_TRUE(all(0x1234));
}

// ---------------------------------------------------------------------------
// Dispatch

// Records the loop does not act on are passed over by their size inside the
// slice, however long they are, and also when their low byte is that of a
// handled function.
TEST(Dispatch, UnhandledRecordsAreSkippedBySize) {
    struct Case {
        const char *label;
        std::function<void(build::MetafileBuilder &)> record;
    };
    // Read as a polygon these words are a count of 2 with points behind it, so a record wrongly
    // acted on would send calls that break the expected slices.
    const std::vector<uint16_t> pointLike = {2, 1, 1, 2, 2, 3, 3, 4, 4};
    for (const Case &c : {
             Case{"unknown 0x0001",
                  [&](build::MetafileBuilder &b) { b.Record(0x0001, pointLike); }},
             Case{"unknown, 5000 bytes",
                  [](build::MetafileBuilder &b) {
                      b.RecordBytes(0x0001, std::vector<uint8_t>(5000, 0x41));
                  }},
             Case{"META_SAVEDC", [](build::MetafileBuilder &b) { b.Record(META_SAVEDC, {}); }},
             Case{"META_SETROP2", [](build::MetafileBuilder &b) { b.Record(META_SETROP2, {13}); }},
             Case{"META_SETRELABS", [](build::MetafileBuilder &b) { b.SetRelAbs(1); }},
             Case{"META_CREATEPALETTE",
                  [](build::MetafileBuilder &b) {
                      // The palette goes out with the section, before the first slice, so the loop
                      // sends nothing for this record.
                      b.CreatePalette({{1, 2, 3, 0}});
                  }},
             Case{"META_SETVIEWPORTEXT",
                  [](build::MetafileBuilder &b) { b.SetViewportExt(100, 100); }},
             Case{"META_INTERSECTCLIPRECT",
                  [](build::MetafileBuilder &b) {
                      b.IntersectClipRect({1, 2, 3, 4});
                  }},
             Case{"META_BITBLT",
                  [&](build::MetafileBuilder &b) { b.Record(META_BITBLT, pointLike); }},
             Case{"low byte of META_POLYGON",
                  [&](build::MetafileBuilder &b) { b.Record(0x0124, pointLike); }},
             Case{"low byte of META_RECTANGLE",
                  [](build::MetafileBuilder &b) {
                      // META_RECTANGLE is 0x041B. The four words stand as that record stores its
                      // corners, bottom first, so a dispatch on 0x1B alone would draw one more
                      // rectangle.
                      b.Record(0x0A1B, {4, 3, 2, 1});
                  }},
             Case{"low byte of META_EOF", [](build::MetafileBuilder &b) { b.Record(0x0100, {}); }},
         }) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        // The first rectangle closes its slice, so the record under test opens the second, and the
        // rectangle behind it shows where the reader went on. An extra notice or call would change
        // the lists.
        b.Rectangle({1, 2, 3, 4});
        c.record(b);
        b.Rectangle({5, 6, 7, 8}).Eof();
        const Picture picture = Drive(b);
        EXPECT_EQ(SlicesOf(picture),
                  (Slices{{kRelAbs, kNullBrush, kBkMode, Rect(1, 2, 3, 4), kDrawn},
                          {kBkMode, Rect(5, 6, 7, 8), kDrawn},
                          {kBkMode, kEnd}}));
    }
}

TEST(Dispatch, MovesAndLinesDoNotEndTheSlice) {
    build::MetafileBuilder b;
    b.MoveTo(1, 2).LineTo(3, 4).LineTo(5, 6).Rectangle({1, 2, 3, 4}).Eof();
    const Picture picture = Drive(b);
    EXPECT_EQ(SlicesOf(picture),
              (Slices{{kRelAbs, kNullBrush, kBkMode, "DrawGraphicObject GO_MOVETO 8 {1,2}",
                       "DrawGraphicObject GO_LINETO 8 {3,4}", "DrawGraphicObject GO_LINETO 8 {5,6}",
                       Rect(1, 2, 3, 4), kDrawn},
                      {kBkMode, kEnd}}));
}

TEST(Dispatch, EmptyPolylineAndPolygonStillYield) {
    build::MetafileBuilder b;
    // The first number of the start call is 1 for the polyline and 2 for the polygon, the second
    // is the number of points. With 0 points the points call is left out, but start, end and
    // notice are sent.
    b.Polyline({}).Polygon({}).Eof();
    const Picture picture = Drive(b);
    EXPECT_EQ(SlicesOf(picture),
              (Slices{{kRelAbs, kNullBrush, kBkMode, "DrawGraphicObject GO_POLYSTART 8 {1,0}",
                       "DrawGraphicObject GO_POLYEND 0", kDrawn},
                      {kBkMode, "DrawGraphicObject GO_POLYSTART 8 {2,0}",
                       "DrawGraphicObject GO_POLYEND 0", kDrawn},
                      {kBkMode, kEnd}}));
}

// Which records earn a drawing notice: each record alone before a marker
// rectangle, with a host that stops at every notice.
TEST(Dispatch, DrawingRecordsYieldAndStateRecordsDoNot) {
    using Add = std::function<void(build::MetafileBuilder &)>;
    struct Case {
        const char *label;
        Add add;
        bool yields;
    };
    const build::Rect r{1, 2, 30, 40};
    const build::Point p{3, 4}, q{5, 6};
    const build::DibSpec dib;
    // The lambdas hold r, p, q and dib by reference, so these must live as long as the table is
    // used. The cases that select or delete object 0 create a pen first, so that the index refers
    // to something.
    const std::vector<Case> cases = {
        {"POLYGON",
         [&](auto &b) {
             b.Polygon({p, q, p});
         },
         true},
        {"POLYLINE",
         [&](auto &b) {
             b.Polyline({p, q});
         },
         true},
        {"ELLIPSE", [&](auto &b) { b.Ellipse(r); }, true},
        {"FLOODFILL", [&](auto &b) { b.FloodFill(1, 2, {}); }, true},
        {"RECTANGLE", [&](auto &b) { b.Rectangle(r); }, true},
        {"SETPIXEL", [&](auto &b) { b.SetPixel(1, 2, {}); }, true},
        {"TEXTOUT", [&](auto &b) { b.TextOut(1, 2, "abc"); }, true},
        {"POLYPOLYGON",
         [&](auto &b) {
             b.PolyPolygon({{p, q, p}, {q, p, q}});
         },
         true},
        {"ROUNDRECT", [&](auto &b) { b.RoundRect(r, 2, 3); }, true},
        {"PATBLT", [&](auto &b) { b.PatBlt(1, 2, 3, 4); }, true},
        {"DRAWTEXT", [&](auto &b) { b.DrawText(0, r, "abc"); }, true},
        {"ARC", [&](auto &b) { b.Arc(r, p, q); }, true},
        {"PIE", [&](auto &b) { b.Pie(r, p, q); }, true},
        {"CHORD", [&](auto &b) { b.Chord(r, p, q); }, true},
        {"EXTTEXTOUT", [&](auto &b) { b.ExtTextOut(1, 2, 0, r, "abc"); }, true},
        {"SETBKMODE", [&](auto &b) { b.SetBkMode(2); }, false},
        {"SETMAPMODE", [&](auto &b) { b.SetMapMode(8); }, false},
        {"SETPOLYFILLMODE", [&](auto &b) { b.SetPolyFillMode(2); }, false},
        {"SETTEXTCHAREXTRA", [&](auto &b) { b.SetTextCharExtra(2); }, false},
        {"SELECTOBJECT", [&](auto &b) { b.CreatePen(0, 1, {}).SelectObject(0); }, false},
        {"SETTEXTALIGN", [&](auto &b) { b.SetTextAlign(6); }, false},
        {"DIBCREATEPATTERNBRUSH", [&](auto &b) { b.CreateDibPatternBrush(); }, false},
        {"DELETEOBJECT", [&](auto &b) { b.CreatePen(0, 1, {}).DeleteObject(0); }, false},
        {"CREATEPATTERNBRUSH", [&](auto &b) { b.CreatePatternBrush(); }, false},
        {"SETBKCOLOR", [&](auto &b) { b.SetBkColor({}); }, false},
        {"SETTEXTCOLOR", [&](auto &b) { b.SetTextColor({}); }, false},
        {"SETWINDOWORG", [&](auto &b) { b.SetWindowOrg(5, 5); }, false},
        {"SETWINDOWEXT", [&](auto &b) { b.SetWindowExt(50, 50); }, false},
        {"LINETO", [&](auto &b) { b.LineTo(1, 2); }, false},
        {"MOVETO", [&](auto &b) { b.MoveTo(1, 2); }, false},
        {"CREATEPENINDIRECT", [&](auto &b) { b.CreatePen(0, 1, {}); }, false},
        {"CREATEFONTINDIRECT", [&](auto &b) { b.CreateFont({}); }, false},
        {"CREATEBRUSHINDIRECT", [&](auto &b) { b.CreateBrush(0, {}, 0); }, false},
        {"ESCAPE",
         [&](auto &b) {
             b.Escape(15, {1, 2, 3, 4});
         },
         false},
        {"CREATEREGION", [&](auto &b) { b.CreateRegion(); }, false},
        {"DIBSTRETCHBLT",
         [&](auto &b) {
             // A bitmap record is expected to earn no drawing notice, although it paints; the same
             // goes for STRETCHDIB below.
             b.DibStretchBlt({0, 0, 2, 2}, {0, 0, 2, 2}, dib);
         },
         false},
        {"STRETCHDIB",
         [&](auto &b) {
             b.StretchDib({0, 0, 2, 2}, {0, 0, 2, 2}, dib);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        c.add(b);
        // The corners differ from r, so the marker cannot be taken for the rectangle that a case
        // draws itself.
        b.Rectangle({7, 7, 8, 8}).Eof();
        const Picture picture = Drive(b);
        std::vector<std::string> notices;
        for (const HostCall &call : Only(picture.calls, RTN_NOTIFY_BREAK))
            notices.push_back(Summary(call));
        std::vector<std::string> expected;
        if (c.yields)
            expected.push_back(kDrawn);
        expected.insert(expected.end(), {kDrawn, kEnd});
        EXPECT_EQ(notices, expected);
        // The marker comes last, in a slice of its own when the record yielded.
        const std::vector<std::string> last = SlicesOf(picture)[picture.slices - 2];
        EXPECT_EQ(last.end()[-2], Rect(7, 7, 8, 8));
        // Record, marker and end make 3 slices. A record without a notice shares the marker's
        // slice and leaves 2.
        EXPECT_EQ(picture.slices, c.yields ? 3u : 2u);
    }
}

// ---------------------------------------------------------------------------
// Records that would not move the reader forwards

// The record is taken as the end of the data, with the reader just after
// its six header bytes, whatever its function says; a host that reads on
// gets the record after those bytes.
TEST(ForwardProgress, ShortOrOverlongRecordsEndThePicture) {
    struct Case {
        const char *label;
        // The size field, in 16-bit words with the 3 header words included. The braces below
        // narrow the 64-bit value of the 4 GiB case to this type, which the language allows only
        // for a constant that fits, so start must remain a constant.
        uint32_t words;
        uint16_t function;
        bool ends;
    };
    // The record starts after one rectangle (18 + 14 bytes).
    const uint32_t start = 32;
    // 0x7FFFFFF0 words, the value of the 4 GiB case, are 0xFFFFFFE0 bytes; counted from byte 32
    // the next record would stand at 2^32, which is 0 in 32 bits. 0xFFFFFFF0 words come to 0 as
    // well, so either size would send a 32-bit position back to the start of the file. Three
    // words, the bare header, are the smallest size that moves on.
    for (const Case &c : {
             Case{"0 words", 0, 0x041B, true},
             Case{"1 word", 1, 0x0001, true},
             Case{"2 words", 2, 0x0325, true},
             Case{"2 words, end function", 2, 0x0000, true},
             Case{"ends at 4 GiB", (0x100000000u - start) / 2, 0x0001, true},
             Case{"ends past 4 GiB", 0xFFFFFFF0u, 0x041B, true},
             Case{"3 words", 3, 0x0001, false},
         }) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        b.Rectangle({1, 2, 3, 4});
        // Guards the 32 above, on which the 4 GiB case and the expected position rest, should the
        // builder's output change in length.
        ASSERT_EQ(b.Offset(), start);
        b.RecordWithSize(c.words, c.function).Rectangle({5, 6, 7, 8}).Eof();
        StreamSession s(b);
        s.Start();
        s.Slice();
        // An ending record takes up a slice with just the opening and the end notice, and leaves
        // the reader at 32 + 6 = 38. The rectangle's record begins there, because only a header
        // was written, so the next slice draws it. The 3-word record is passed over and brings no
        // such slice.
        if (c.ends) {
            EXPECT_EQ(s.Slice(), (std::vector<std::string>{kBkMode, kEnd}));
            EXPECT_EQ(s.Tell(), start + 6);
        }
        EXPECT_EQ(s.Slice(), (std::vector<std::string>{kBkMode, Rect(5, 6, 7, 8), kDrawn}));
        EXPECT_EQ(s.Slice(), (std::vector<std::string>{kBkMode, kEnd}));
    }
}

// ---------------------------------------------------------------------------
// A host without a break routine

TEST(NoBreakRoutine, WholePictureInOneCall) {
    struct Case {
        const char *label;
        std::function<void(build::MetafileBuilder &)> tail;
    };
    for (const Case &c : {
             Case{"end record", [](build::MetafileBuilder &b) { b.Eof(); }},
             Case{"end of the data", [](build::MetafileBuilder &) {}},
             Case{"record of no words",
                  [](build::MetafileBuilder &b) {
                      // This rectangle must not be drawn: with no host to ask whether to read on,
                      // the first end is final.
                      b.RecordWithSize(0, META_RECTANGLE).Rectangle({9, 9, 9, 9});
                  }},
         }) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        b.Rectangle({1, 2, 3, 4}).MoveTo(5, 6).Ellipse({7, 8, 9, 10});
        c.tail(b);
        StreamSession s(b);
        s.session.api().SetSoRtn(RTN_NOTIFY_BREAK, nullptr, s.session.instance());
        s.Start();
        // Both drawing records come out of one call, without notices and with the background mode
        // sent once, since nobody can ask the loop to stop at a drawing record.
        EXPECT_EQ(s.Slice(), (std::vector<std::string>{kRelAbs, kNullBrush, kBkMode,
                                                       Rect(1, 2, 3, 4), kMoveTo, kEllipse}));
    }
}

TEST(NoBreakRoutine, NativePictureReturnsToo) {
    StreamSession s(MixedPicture());
    s.session.api().SetSoRtn(RTN_NOTIFY_BREAK, nullptr, s.session.instance());
    s.Start(FILE_TYPE_WINDOWS_METAFILE);
    // The same opening as with a break routine, less the end notice; the call returns without an
    // acknowledgement.
    EXPECT_EQ(s.Slice(), (std::vector<std::string>{kBkMode}));
}

// ---------------------------------------------------------------------------
// Real pictures

struct CorpusFile {
    std::string name;
    std::vector<uint8_t> bytes; // as a host hands it over
    uint16_t fileType;
};

// An absent folder gives an empty list rather than a failure, and the test that uses the list is
// then skipped. A file that cannot be read is left out in the same quiet way.
std::vector<CorpusFile> CorpusFiles() {
    std::vector<CorpusFile> files;
    const std::filesystem::path folder = WMFSLICE_CORPUS_DIR;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return files;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".wmf")
            continue;
        CorpusFile file{entry.path().filename().string(), {}, FILE_TYPE_WORD_METAFILE};
        if (!host::ReadWholeFile(entry.path().string(), file.bytes, nullptr))
            continue;
        // A host hands a placeable file over past its 22-byte header, and
        // a picture behind an 8-byte prefix as code 5006.
        const std::vector<uint8_t> key = {0xD7, 0xCD, 0xC6, 0x9A};
        // The size is checked first, which keeps both the comparison and the erase of 22 bytes
        // within the file.
        if (file.bytes.size() >= 22 && std::equal(key.begin(), key.end(), file.bytes.begin()))
            file.bytes.erase(file.bytes.begin(), file.bytes.begin() + 22);
        // The prefix is told from the file's name and not from its bytes, so a new picture of this
        // kind must carry prefix8 in its name to be opened with this code.
        if (file.name.find("prefix8") != std::string::npos)
            file.fileType = FILE_TYPE_WORD6_PICTURE;
        files.push_back(std::move(file));
    }
    // A directory iterator gives its entries in no specified order; sorting by name makes runs
    // comparable.
    std::sort(files.begin(), files.end(),
              [](const CorpusFile &a, const CorpusFile &b) { return a.name < b.name; });
    return files;
}

// Every real picture, sliced at every drawing record, reaches an
// acknowledged end with the reader further on at every slice boundary, and
// gives the same output as when read in one slice.
TEST(Slicing, CorpusPicturesSliceForwardsToTheSamePicture) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus in " << WMFSLICE_CORPUS_DIR;
    for (const CorpusFile &file : files) {
        SCOPED_TRACE(file.name);
        StreamSession s(file.bytes);
        s.Start(file.fileType);
        Picture sliced;
        std::vector<uint32_t> positions;
        s.recorder().endAcknowledged = false;
        // The limit turns a picture that keeps yielding slices without an end into a failure of
        // the assertion below, instead of a loop that goes on for ever.
        while (sliced.slices < 1000000 && !s.recorder().endAcknowledged) {
            // Position and number of calls are taken before the read, so both describe the start
            // of the slice, and the calls made by the start lie before the first mark.
            positions.push_back(s.Tell());
            sliced.sliceStarts.push_back(s.recorder().calls.size());
            s.session.Read();
            ++sliced.slices;
        }
        ASSERT_TRUE(s.recorder().endAcknowledged);
        for (size_t i = 1; i < positions.size(); ++i)
            ASSERT_GT(positions[i], positions[i - 1]) << "slice " << i;
        sliced.calls = s.recorder().calls;

        const Picture whole =
            Drive(file.bytes, {.fileType = file.fileType, .answer = host::AnswerAtEndOnly()});
        EXPECT_EQ(whole.slices, 1u);
        // The raw calls differ once there are several slices, as each sends the background mode
        // again, so the pictures are compared through DrawingSummaries.
        EXPECT_EQ(DrawingSummaries(sliced), DrawingSummaries(whole));
    }
}

} // namespace
