// Moves, lines, polylines, polygons and polygon sets, as the host receives
// them: start object, points in batches of at most 128, end object, and
// polygon sets wrapped in a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
using build::MetafileBuilder;
using build::Point;

namespace {

// Builds the expected summary text of one points batch, covering points[first] to points[first +
// count - 1]. The size is 8 bytes per point, one 32-bit x and one 32-bit y, so three points give
// "GO_POINTS 24". The range isn't checked: first + count must not exceed points.size().
std::string PointsCall(const std::vector<Point> &points, size_t first, size_t count) {
    std::string text = "DrawGraphicObject GO_POINTS " + std::to_string(count * 8) + " {";
    // The separator test compares with first, not 0, so a later batch, say one starting at point
    // 128, also opens without a leading comma.
    for (size_t k = first; k < first + count; ++k)
        text += (k == first ? "" : ",") + std::to_string(points[k].x) + "," +
                std::to_string(points[k].y);
    return text + "}";
}

// The calls of one point sequence: start, the given batch sizes, end.
std::vector<std::string> Sequence(int kind, int count, const std::vector<Point> &points,
                                  const std::vector<size_t> &batches) {
    // The start object announces the count of the whole sequence, not of a batch: 300 points give
    // {kind,300} even though they leave as 128, 128 and 44. Kind is 1 for a polyline and 2 for a
    // polygon.
    std::vector<std::string> out{"DrawGraphicObject GO_POLYSTART 8 {" + std::to_string(kind) + "," +
                                 std::to_string(count) + "}"};
    size_t first = 0;
    // The batch sizes must add up to the number of points, since first only moves on by what each
    // batch took. An empty list yields the start directly followed by the end, which is what a
    // sequence without points looks like.
    for (size_t batch : batches) {
        out.push_back(PointsCall(points, first, batch));
        first += batch;
    }
    out.push_back("DrawGraphicObject GO_POLYEND 0");
    return out;
}

// Batches of 128 and a last partial one, as the points of a sequence leave.
std::vector<size_t> Batches(size_t count) {
    std::vector<size_t> out;
    // For 300 points, left runs 300, 172, 44, 0 and the sizes are 128, 128, 44. Subtracting the
    // smaller of left and 128 lets the unsigned counter land exactly on 0; a plain 128 would wrap
    // it at the last partial batch. A count of 0 gives no batch at all, not one of size 0.
    for (size_t left = count; left > 0; left -= std::min<size_t>(left, 128))
        out.push_back(std::min<size_t>(left, 128));
    return out;
}

// Point k is (seed + k, -seed - 3k): seed 7 starts (7,-7), (8,-10), (9,-13). All points of a
// sequence differ, and x and y advance at different rates, so a lost, repeated or swapped value
// changes the expected text.
std::vector<Point> Numbered(size_t count, int16_t seed) {
    std::vector<Point> points;
    for (size_t k = 0; k < count; ++k)
        points.push_back({static_cast<int16_t>(seed + static_cast<int16_t>(k)),
                          static_cast<int16_t>(-seed - 3 * static_cast<int16_t>(k))});
    return points;
}

void Append(std::vector<std::string> &to, const std::vector<std::string> &more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Follows each completed polyline, polygon, polygon set or rectangle in the expected lists, but
// not a move or a line.
const std::string kDrawn = "NotifyBreak BREAK_DRAWN 0";
const std::string kEnd = "NotifyBreak BREAK_END 0";

} // namespace

TEST(LinesPolygons, MovesAndLinesGoOutXFirstAndDoNotYield) {
    MetafileBuilder b;
    // Covers a line to the current position, which is still sent, the lowest 16-bit coordinate,
    // which must keep its sign when widened to 32 bits, and an empty polyline, which still
    // produces its start, its end and a yield. Metafile records hold y before x, so unswapped
    // reading would show {20,10}.
    b.MoveTo(10, 20).LineTo(10, 20).LineTo(-1, -32768).Polyline({}).Eof();
    EXPECT_EQ(SliceSummaries(Drive(b)), (std::vector<std::string>{
                                            "DrawGraphicObject GO_MOVETO 8 {10,20}",
                                            "DrawGraphicObject GO_LINETO 8 {10,20}",
                                            "DrawGraphicObject GO_LINETO 8 {-1,-32768}",
                                            "DrawGraphicObject GO_POLYSTART 8 {1,0}",
                                            "DrawGraphicObject GO_POLYEND 0",
                                            kDrawn,
                                            kEnd,
                                        }));
}

TEST(LinesPolygons, PointsLeaveInBatchesOf128) {
    struct Case {
        const char *label;
        size_t count;
        std::vector<size_t> batches;
    };
    // The batch sizes are spelled out here and don't come from Batches, so this table checks the
    // splitting independently of that helper.
    const Case cases[] = {
        {"no points", 0, {}},
        {"one point", 1, {1}},
        {"one short of a batch", 127, {127}},
        {"exactly one batch", 128, {128}},
        {"one past a batch", 129, {128, 1}},
        {"two batches", 256, {128, 128}},
        {"300 points", 300, {128, 128, 44}},
    };
    for (const Case &c : cases) {
        for (const int kind : {1, 2}) {
            SCOPED_TRACE(std::string(c.label) + (kind == 1 ? ", polyline" : ", polygon"));
            const std::vector<Point> points = Numbered(c.count, 7);
            MetafileBuilder b;
            if (kind == 1)
                b.Polyline(points);
            else
                b.Polygon(points);
            // The rectangle behind the points shows that the reader stopped exactly at the next
            // record; one point too many or too few would garble it.
            b.Rectangle({1, 2, 3, 4}).Eof();
            std::vector<std::string> expected =
                Sequence(kind, static_cast<int>(c.count), points, c.batches);
            Append(expected, {kDrawn, "DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}", kDrawn, kEnd});
            EXPECT_EQ(SliceSummaries(Drive(b)), expected);
        }
    }
}

TEST(LinesPolygons, NegativeCountIsSentAsReadAndNoPointIsRead) {
    // Only the count is in each record: had a point been read, the next
    // record's header would have been eaten.
    MetafileBuilder b;
    // As signed 16-bit counts, 0x8000 is -32768 and 0xFFFF is -1.
    b.Record(META_POLYGON, {0x8000}).Record(META_POLYLINE, {0xFFFF}).MoveTo(5, 6).Eof();
    EXPECT_EQ(SliceSummaries(Drive(b)), (std::vector<std::string>{
                                            "DrawGraphicObject GO_POLYSTART 8 {2,-32768}",
                                            "DrawGraphicObject GO_POLYEND 0",
                                            kDrawn,
                                            "DrawGraphicObject GO_POLYSTART 8 {1,-1}",
                                            "DrawGraphicObject GO_POLYEND 0",
                                            kDrawn,
                                            "DrawGraphicObject GO_MOVETO 8 {5,6}",
                                            kEnd,
                                        }));
}

TEST(LinesPolygons, PolygonSetIsAGroupWithThePictureBounds) {
    // A picture of mode 8 with origin (-10, 5) and extent 800 x 600: the
    // group carries the announced bounds, not the polygons' own.
    MetafileBuilder b;
    // The expected right and bottom are origin plus extent: -10 + 800 = 790 and 5 + 600 = 605.
    b.SetMapMode(8).SetWindowOrg(-10, 5).SetWindowExt(800, 600);
    // The first set has no members and still yields an empty group. In the second, the empty third
    // polygon keeps its own start, end and member end. Each set yields once, after its trailer,
    // not once per polygon.
    b.PolyPolygon({}).PolyPolygon(
        {{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}, {9, 10}, {11, 12}, {13, 14}}, {}});
    b.Eof();
    const std::string group = "DrawGraphicObject GO_GROUPSTART 24 {24,-10,5,790,605,0}";
    EXPECT_EQ(SliceSummaries(Drive(b)), (std::vector<std::string>{
                                            group,
                                            "DrawGraphicObject GO_GROUPEND 0",
                                            "DrawGraphicObject GO_GROUPTRAILER 4 {3}",
                                            kDrawn,
                                            group,
                                            "DrawGraphicObject GO_POLYSTART 8 {2,3}",
                                            "DrawGraphicObject GO_POINTS 24 {1,2,3,4,5,6}",
                                            "DrawGraphicObject GO_POLYEND 0",
                                            "DrawGraphicObject GO_MEMBEREND 0",
                                            "DrawGraphicObject GO_POLYSTART 8 {2,4}",
                                            "DrawGraphicObject GO_POINTS 32 {7,8,9,10,11,12,13,14}",
                                            "DrawGraphicObject GO_POLYEND 0",
                                            "DrawGraphicObject GO_MEMBEREND 0",
                                            "DrawGraphicObject GO_POLYSTART 8 {2,0}",
                                            "DrawGraphicObject GO_POLYEND 0",
                                            "DrawGraphicObject GO_MEMBEREND 0",
                                            "DrawGraphicObject GO_GROUPEND 0",
                                            "DrawGraphicObject GO_GROUPTRAILER 4 {3}",
                                            kDrawn,
                                            kEnd,
                                        }));
}

TEST(LinesPolygons, PolygonSetsBeyond128MembersKeepEveryCount) {
    struct Case {
        const char *label;
        size_t members;
    };
    // 32767 is the largest member count that a signed 16-bit number can hold.
    const Case cases[] = {{"129 members", 129}, {"200 members", 200}, {"32767 members", 32767}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Counts 0 to 4 in turn, with a 130-point member among the first
        // 128 and one past them, so that batches also split inside a set.
        std::vector<std::vector<Point>> polygons;
        for (size_t j = 0; j < c.members; ++j) {
            // Index 128 is the 129th member, so even the smallest case includes it. A 130-point
            // member leaves as batches of 128 and 2.
            const size_t count = (j == 5 || j == 128) ? 130 : j % 5;
            // The remainder keeps seeds below 30000, so that neither seed + k nor -seed - 3k
            // leaves the 16-bit range. Unreduced, member 32764 with its four points would reach y
            // = -32773 and wrap.
            polygons.push_back(Numbered(count, static_cast<int16_t>(j % 30000)));
        }
        MetafileBuilder b;
        b.PolyPolygon(polygons).LineTo(1, 1).Eof();
        // The stream sets no window origin or extent, and the group then carries the bounds
        // 0,0,100,100.
        std::vector<std::string> expected{"DrawGraphicObject GO_GROUPSTART 24 {24,0,0,100,100,0}"};
        for (const auto &polygon : polygons) {
            Append(expected,
                   Sequence(2, static_cast<int>(polygon.size()), polygon, Batches(polygon.size())));
            expected.push_back("DrawGraphicObject GO_MEMBEREND 0");
        }
        // The line comes out intact only if the reader consumed every count and point of the set.
        // No drawn notification separates it from the end, because lines don't yield.
        Append(expected,
               {"DrawGraphicObject GO_GROUPEND 0", "DrawGraphicObject GO_GROUPTRAILER 4 {3}",
                kDrawn, "DrawGraphicObject GO_LINETO 8 {1,1}", kEnd});
        EXPECT_EQ(SliceSummaries(Drive(b)), expected);
    }
}

TEST(LinesPolygons, NegativeMemberCountReadsNoCounts) {
    // A negative number of polygons reads nothing more; the line record
    // right behind the number is read next.
    MetafileBuilder b;
    // 0x8000 reads as -32768 polygons. The group is still opened, closed and followed by a yield,
    // just as for a set of zero polygons.
    b.Record(META_POLYPOLYGON, {0x8000}).LineTo(3, 4).Eof();
    EXPECT_EQ(SliceSummaries(Drive(b)), (std::vector<std::string>{
                                            "DrawGraphicObject GO_GROUPSTART 24 {24,0,0,100,100,0}",
                                            "DrawGraphicObject GO_GROUPEND 0",
                                            "DrawGraphicObject GO_GROUPTRAILER 4 {3}",
                                            kDrawn,
                                            "DrawGraphicObject GO_LINETO 8 {3,4}",
                                            kEnd,
                                        }));
}
