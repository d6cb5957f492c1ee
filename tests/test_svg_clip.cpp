// The SVG host's clipping, saved states, viewports and region fills, from
// the filter's extended calls: built metafiles through the entry points,
// the SVG read back, each clip path taken apart into its rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::MetafileBuilder;
using build::RegionScan;

namespace {

// A region as the host writes it: outlines of level and upright edges,
// "M x y" then H and V to each next corner, closed by Z.
using Outline = std::vector<std::pair<double, double>>;
using Areas = std::vector<Outline>;

Areas RectsOf(const std::string &d) {
    Areas out;
    const char *p = d.c_str();
    auto number = [&p] {
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        p = end;
        return v;
    };
    while (*p != '\0') {
        const char c = *p++;
        if (c == 'M') {
            const double x = number();
            out.push_back({{x, number()}});
        } else if ((c == 'H' || c == 'V') && !out.empty()) {
            auto corner = out.back().back();
            (c == 'H' ? corner.first : corner.second) = number();
            out.back().push_back(corner);
        }
    }
    return out;
}

// Inside any outline (they do not overlap); points on an edge are not asked.
bool Covers(const Areas &areas, double x, double y) {
    for (const Outline &o : areas) {
        bool inside = false;
        for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
            if ((o[i].second > y) != (o[j].second > y) &&
                x < o[j].first +
                        (y - o[j].second) * (o[i].first - o[j].first) / (o[i].second - o[j].second))
                inside = !inside;
        if (inside)
            return true;
    }
    return false;
}

// The area the outlines enclose.
double Sum(const Areas &areas) {
    double sum = 0;
    for (const Outline &o : areas) {
        double twice = 0;
        for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++)
            twice += o[j].first * o[i].second - o[i].first * o[j].second;
        sum += std::abs(twice) / 2;
    }
    return sum;
}

bool Inside(const Rendered &r, size_t i, const std::string &name) {
    for (size_t p = r.elements[i].parent; p != SIZE_MAX; p = r.elements[p].parent)
        if (r.elements[p].name == name)
            return true;
    return false;
}

// The places of the drawn elements of one name (not those of clip paths,
// definitions or patterns).
std::vector<size_t> Shapes(const Rendered &r, const std::string &name) {
    std::vector<size_t> out;
    for (size_t i = 0; i < r.elements.size(); ++i)
        if (r.elements[i].name == name && !Inside(r, i, "clipPath") && !Inside(r, i, "defs"))
            out.push_back(i);
    return out;
}

// The clip an element is drawn under: the rectangles of the clip path on
// the group around it, nothing when no group clips it.
std::optional<Areas> ClipOf(const Rendered &r, size_t i) {
    for (size_t p = r.elements[i].parent; p != SIZE_MAX; p = r.elements[p].parent) {
        const std::string ref = r.elements[p].at("clip-path");
        if (r.elements[p].name != "g" || ref.rfind("url(#k", 0) != 0)
            continue;
        const std::string id = ref.substr(5, ref.size() - 6);
        for (size_t c = 0; c < r.elements.size(); ++c) {
            if (r.elements[c].name != "clipPath" || r.elements[c].at("id") != id)
                continue;
            Areas areas;
            for (size_t k = c + 1; k < r.elements.size() && r.elements[k].parent == c; ++k)
                for (const Outline &o : RectsOf(r.elements[k].at("d")))
                    areas.push_back(o);
            return areas;
        }
        ADD_FAILURE() << "no clip path " << id;
        return Areas{};
    }
    return std::nullopt;
}

size_t Count(const Rendered &r, const std::string &name, const std::string &attr) {
    size_t n = 0;
    for (const Element &e : r.elements)
        if (e.name == name && e.has(attr))
            ++n;
    return n;
}

void PastThePrescan(MetafileBuilder &b) {
    for (int i = 0; i < 50; ++i)
        b.Escape(0, {});
}

Rendered RenderPlain(const MetafileBuilder &b) {
    svg::RenderOptions options;
    options.fileType = FILE_TYPE_WORD_METAFILE;
    options.extended = false;
    return RenderWith(b.Bytes(), options);
}

} // namespace

TEST(SvgClip, IntersectLimitsWhatFollowsAndPlainDrawsWithoutIt) {
    MetafileBuilder b = SquarePicture();
    b.Rectangle({0, 0, 50, 50}).IntersectClipRect({100, 100, 500, 500});
    b.Rectangle({0, 0, 1000, 1000}).Eof();
    const Rendered r = Render(b);
    ASSERT_TRUE(r.xmlError.empty()) << r.xmlError;
    const std::vector<size_t> rects = Shapes(r, "rect");
    ASSERT_EQ(rects.size(), 2u) << r.svg;
    EXPECT_FALSE(ClipOf(r, rects[0])) << "drawn before the clip";
    const std::optional<Areas> clip = ClipOf(r, rects[1]);
    ASSERT_TRUE(clip) << r.svg;
    EXPECT_TRUE(Covers(*clip, 250, 250));
    EXPECT_FALSE(Covers(*clip, 50, 250));
    EXPECT_FALSE(Covers(*clip, 600, 600));
    EXPECT_DOUBLE_EQ(Sum(*clip), 400.0 * 400.0);

    const Rendered plain = RenderPlain(b);
    EXPECT_EQ(Named(plain.elements, "clipPath").size(), 0u) << plain.svg;
    EXPECT_EQ(Shapes(plain, "rect").size(), 2u);
}

TEST(SvgClip, StaysInDeviceSpaceWhenTheWindowMoves) {
    // Clip rectangles are mapped when they come: a later window origin moves
    // the shapes, not the clip; a clip set after it is mapped through it.
    MetafileBuilder b = SquarePicture();
    b.Rectangle({0, 0, 10, 10});
    PastThePrescan(b);
    b.IntersectClipRect({100, 100, 500, 500}).SetWindowOrg(100, 0);
    b.Rectangle({100, 100, 200, 200});
    b.IntersectClipRect({300, 0, 1000, 1000}).Rectangle({100, 100, 200, 200}).Eof();
    const Rendered r = Render(b);
    const std::vector<size_t> rects = Shapes(r, "rect");
    ASSERT_EQ(rects.size(), 3u) << r.svg;
    EXPECT_DOUBLE_EQ(r.elements[rects[1]].num("x"), 0) << "the window moved the shape";
    const std::optional<Areas> first = ClipOf(r, rects[1]), second = ClipOf(r, rects[2]);
    ASSERT_TRUE(first && second) << r.svg;
    EXPECT_TRUE(Covers(*first, 100.5, 100.5));
    EXPECT_FALSE(Covers(*first, 99.5, 100.5));
    EXPECT_TRUE(Covers(*first, 499.5, 499.5));
    // 300 in the moved window is 200 in user space.
    EXPECT_TRUE(Covers(*second, 200.5, 300));
    EXPECT_FALSE(Covers(*second, 199.5, 300));
    EXPECT_DOUBLE_EQ(Sum(*second), 300.0 * 400.0);
}

TEST(SvgClip, ExcludeCutsAHole) {
    struct Case {
        bool intersectFirst;
        double area; // of the clip, or 0 when it reaches past the picture
    };
    for (const Case c : {Case{false, 0}, Case{true, 400.0 * 400 - 200.0 * 200}}) {
        SCOPED_TRACE(c.intersectFirst ? "within a clip" : "without a clip");
        MetafileBuilder b = SquarePicture();
        if (c.intersectFirst)
            b.IntersectClipRect({100, 100, 500, 500});
        b.ExcludeClipRect({200, 200, 400, 400}).Rectangle({0, 0, 1000, 1000}).Eof();
        const Rendered r = Render(b);
        const std::vector<size_t> rects = Shapes(r, "rect");
        ASSERT_EQ(rects.size(), 1u) << r.svg;
        const std::optional<Areas> clip = ClipOf(r, rects[0]);
        ASSERT_TRUE(clip) << r.svg;
        EXPECT_FALSE(Covers(*clip, 300, 300));
        EXPECT_FALSE(Covers(*clip, 200.5, 399.5));
        EXPECT_TRUE(Covers(*clip, 150, 300));
        EXPECT_TRUE(Covers(*clip, 400.5, 300)) << "right and bottom are outside the rectangle";
        EXPECT_EQ(Covers(*clip, 900, 900), !c.intersectFirst);
        if (c.area > 0) {
            EXPECT_DOUBLE_EQ(Sum(*clip), c.area);
        }
    }
}

TEST(SvgClip, ThousandsOfExclusionsMakeOneSmallClip) {
    // A shape cut out one scan line at a time, as some writers clip: each
    // row loses its ends, in steps of 100 rows. The rows of a step merge.
    MetafileBuilder b = SquarePicture();
    b.IntersectClipRect({0, 0, 1000, 1000});
    for (int16_t y = 0; y < 1000; ++y) {
        const auto cut = static_cast<int16_t>(y / 100 * 40);
        b.ExcludeClipRect({0, y, cut, static_cast<int16_t>(y + 1)});
        b.ExcludeClipRect({static_cast<int16_t>(1000 - cut), y, 1000, static_cast<int16_t>(y + 1)});
    }
    b.Rectangle({0, 0, 1000, 1000}).Ellipse({0, 0, 1000, 1000}).Eof();
    const Rendered r = Render(b);
    const std::vector<size_t> rects = Shapes(r, "rect"), ellipses = Shapes(r, "ellipse");
    ASSERT_EQ(rects.size(), 1u) << r.result.svgBytes;
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(Count(r, "g", "clip-path"), 1u) << "one group for both shapes";
    EXPECT_EQ(Named(r.elements, "clipPath").size(), 1u);
    const std::optional<Areas> clip = ClipOf(r, rects[0]);
    ASSERT_TRUE(clip);
    EXPECT_LE(clip->size(), 2u) << "the steps make one outline";
    EXPECT_TRUE(Covers(*clip, 500, 950));
    EXPECT_FALSE(Covers(*clip, 359.5, 950));
    EXPECT_TRUE(Covers(*clip, 360.5, 950));
    EXPECT_TRUE(Covers(*clip, 0.5, 50));
    EXPECT_LT(r.result.svgBytes, 4000u);
}

TEST(SvgClip, AClipPastItsBoundStaysAsItWas) {
    // Holes in a grid cut the clip into more and more rectangles; past 4096
    // the exclusions change nothing and one warning says so.
    MetafileBuilder b = SquarePicture();
    b.IntersectClipRect({0, 0, 1000, 1000});
    for (int16_t i = 0; i < 5000; ++i) {
        const auto x = static_cast<int16_t>(i % 100 * 10), y = static_cast<int16_t>(i / 100 * 10);
        b.ExcludeClipRect({static_cast<int16_t>(x + 3), static_cast<int16_t>(y + 3),
                           static_cast<int16_t>(x + 6), static_cast<int16_t>(y + 6)});
    }
    b.Rectangle({0, 0, 1000, 1000}).Eof();
    const Rendered r = Render(b);
    const std::vector<size_t> rects = Shapes(r, "rect");
    ASSERT_EQ(rects.size(), 1u);
    const std::optional<Areas> clip = ClipOf(r, rects[0]);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(Covers(*clip, 4.5, 4.5)) << "the first hole";
    EXPECT_TRUE(Covers(*clip, 994.5, 494.5)) << "the last hole came past the bound";
    ASSERT_EQ(r.result.warningKinds.count("clip size"), 1u);
    EXPECT_EQ(r.result.warningKinds.at("clip size"), 1u) << "the later ones cost nothing";
}

TEST(SvgSavedState, RestoreBringsTheClipOfItsLevelBack) {
    // Two saves, the second after clip A, then clip B within A; levels count
    // back when negative, name a save when positive; others are refused.
    struct Case {
        int16_t level;
        double side; // the clip's side after the restore, 0 for none
    };
    for (const Case c : {Case{-1, 500}, Case{-2, 0}, Case{1, 0}, Case{2, 500}, Case{0, 200},
                         Case{-3, 200}, Case{3, 200}}) {
        SCOPED_TRACE("RestoreDC " + std::to_string(c.level));
        MetafileBuilder b = SquarePicture();
        b.SaveDc().IntersectClipRect({0, 0, 500, 500}).SaveDc();
        b.IntersectClipRect({0, 0, 200, 700}).Rectangle({0, 0, 1000, 1000});
        b.RestoreDc(c.level).Rectangle({0, 0, 1000, 1000}).Eof();
        const Rendered r = Render(b);
        const std::vector<size_t> rects = Shapes(r, "rect");
        ASSERT_EQ(rects.size(), 2u) << r.svg;
        const std::optional<Areas> before = ClipOf(r, rects[0]), after = ClipOf(r, rects[1]);
        ASSERT_TRUE(before);
        EXPECT_DOUBLE_EQ(Sum(*before), 200.0 * 500);
        if (c.side == 0) {
            EXPECT_FALSE(after) << r.svg;
            continue;
        }
        ASSERT_TRUE(after) << r.svg;
        EXPECT_DOUBLE_EQ(Sum(*after), c.side * (c.side == 200 ? 500 : c.side));
    }
}

TEST(SvgSavedState, ARestoredClipIsWrittenOnceAndObjectsComeBack) {
    // The graphics interface restores the objects selected at the save; the
    // filter does not send them again, so the host keeps them itself.
    MetafileBuilder b = SquarePicture();
    // The clip is saved before its path is written, and the restore finds it written.
    b.CreateBrush(0, {0xFF, 0, 0}, 0).SelectObject(0).IntersectClipRect({0, 0, 500, 500});
    b.SaveDc().Rectangle({0, 0, 100, 100});
    b.CreateBrush(0, {0, 0, 0xFF}, 0).SelectObject(1).ExcludeClipRect({0, 0, 50, 50});
    b.Rectangle({0, 0, 100, 100}).RestoreDc(-1).Rectangle({0, 0, 100, 100}).Eof();
    const Rendered r = Render(b);
    const std::vector<size_t> rects = Shapes(r, "rect");
    ASSERT_EQ(rects.size(), 3u) << r.svg;
    EXPECT_EQ(r.elements[rects[0]].at("fill"), "#ff0000");
    EXPECT_EQ(r.elements[rects[1]].at("fill"), "#0000ff");
    EXPECT_EQ(r.elements[rects[2]].at("fill"), "#ff0000");
    EXPECT_EQ(Named(r.elements, "clipPath").size(), 2u) << "the first clip is used again";
    const Element &group0 = r.elements[r.elements[rects[0]].parent];
    const Element &group2 = r.elements[r.elements[rects[2]].parent];
    EXPECT_EQ(group0.at("clip-path"), group2.at("clip-path"));
    ASSERT_TRUE(ClipOf(r, rects[1]));
    EXPECT_FALSE(Covers(*ClipOf(r, rects[1]), 25, 25));
    EXPECT_DOUBLE_EQ(Sum(*ClipOf(r, rects[2])), 500.0 * 500);
}

TEST(SvgClip, RegionClipOffsetAndNone) {
    // Two spans on top, one below; moved by 50, 10; then a slot without a
    // region takes the clip away.
    MetafileBuilder b = SquarePicture();
    b.CreateRegion({100, 100, 400, 300}, {RegionScan{100, 200, {{100, 200}, {300, 400}}},
                                          RegionScan{200, 300, {{100, 400}}}});
    b.SelectClipRegion(0).Rectangle({0, 0, 1000, 1000});
    b.OffsetClipRgn(50, 10).Rectangle({0, 0, 1000, 1000});
    // A record too short for a region: the clip is kept.
    b.CreateRegion().SelectClipRegion(1).Rectangle({0, 0, 1000, 1000});
    // A region without scans is empty and clips everything away.
    b.CreateRegion({100, 100, 400, 300}, {}).SelectClipRegion(2).Rectangle({0, 0, 1000, 1000});
    b.SelectClipRegion(7).Rectangle({0, 0, 1000, 1000}).Eof();
    const Rendered r = Render(b);
    const std::vector<size_t> rects = Shapes(r, "rect");
    ASSERT_EQ(rects.size(), 5u) << r.svg;
    const std::optional<Areas> region = ClipOf(r, rects[0]), moved = ClipOf(r, rects[1]);
    ASSERT_TRUE(region && moved) << r.svg;
    EXPECT_TRUE(Covers(*region, 150, 150));
    EXPECT_FALSE(Covers(*region, 250, 150)) << "between the spans";
    EXPECT_TRUE(Covers(*region, 250, 250));
    EXPECT_FALSE(Covers(*region, 420, 250));
    EXPECT_DOUBLE_EQ(Sum(*region), 100.0 * 200 + 300.0 * 100);
    EXPECT_TRUE(Covers(*moved, 420, 250));
    EXPECT_FALSE(Covers(*moved, 110, 150));
    EXPECT_TRUE(Covers(*moved, 160, 115));
    EXPECT_DOUBLE_EQ(Sum(*moved), Sum(*region));
    const std::optional<Areas> kept = ClipOf(r, rects[2]);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(Covers(*kept, 420, 250));
    const std::optional<Areas> empty = ClipOf(r, rects[3]);
    ASSERT_TRUE(empty);
    EXPECT_DOUBLE_EQ(Sum(*empty), 0.0);
    EXPECT_FALSE(ClipOf(r, rects[4]));
}

TEST(SvgRegionFill, FillPaintFrameAndInvert) {
    MetafileBuilder b = SquarePicture();
    b.CreateRegion({100, 100, 400, 300}, {RegionScan{100, 300, {{100, 400}}}});
    b.CreateBrush(0, {0xFF, 0, 0}, 0).CreateBrush(0, {0, 0, 0xFF}, 0).SelectObject(2);
    b.FillRegion(0, 1).PaintRegion(0).FrameRegion(0, 1, 10, 20).InvertRegion(0);
    b.FillRegion(9, 1); // no region in the slot: nothing
    b.ExtFloodFill(5, 5, {}, 1).Eof();
    const Rendered r = Render(b);
    const std::vector<size_t> paths = Shapes(r, "path");
    ASSERT_EQ(paths.size(), 4u) << r.svg;
    const Element &fill = r.elements[paths[0]], &paint = r.elements[paths[1]];
    const Element &frame = r.elements[paths[2]], &invert = r.elements[paths[3]];
    EXPECT_EQ(fill.at("fill"), "#ff0000");
    EXPECT_EQ(paint.at("fill"), "#0000ff") << "the brush in force";
    EXPECT_EQ(frame.at("fill"), "#ff0000");
    EXPECT_FALSE(fill.has("stroke"));
    EXPECT_DOUBLE_EQ(Sum(RectsOf(fill.at("d"))), 300.0 * 200);
    EXPECT_DOUBLE_EQ(Sum(RectsOf(paint.at("d"))), 300.0 * 200);
    // Ten units wide at the sides, twenty high at the top and bottom.
    const Areas border = RectsOf(frame.at("d"));
    EXPECT_DOUBLE_EQ(Sum(border), 300.0 * 200 - 280.0 * 160);
    EXPECT_TRUE(Covers(border, 105, 200));
    EXPECT_FALSE(Covers(border, 111, 200));
    EXPECT_TRUE(Covers(border, 200, 119));
    EXPECT_FALSE(Covers(border, 200, 121));
    EXPECT_NE(invert.at("style").find("mix-blend-mode:difference"), std::string::npos);
    EXPECT_DOUBLE_EQ(Sum(RectsOf(invert.at("d"))), 300.0 * 200);
    EXPECT_EQ(r.result.warningKinds.count("flood fill"), 1u);
}

TEST(SvgMapping, ViewportAndWindowRecordsMoveWhatFollows) {
    // The viewport before the first drawing is the one the frame fills; what
    // comes after it scales and moves the drawing against that one.
    struct Case {
        const char *name;
        void (*records)(MetafileBuilder &);
        double x, y, w, h;
    };
    const Case cases[] = {
        {"nothing", [](MetafileBuilder &) {}, 0, 0, 100, 100},
        {"viewport extent doubled", [](MetafileBuilder &b) { b.SetViewportExt(1000, 1000); }, 0, 0,
         200, 200},
        {"viewport origin", [](MetafileBuilder &b) { b.SetViewportOrg(100, 50); }, 200, 100, 100,
         100},
        {"viewport origin moved", [](MetafileBuilder &b) { b.OffsetViewportOrg(10, 20); }, 20, 40,
         100, 100},
        {"viewport extent halved", [](MetafileBuilder &b) { b.ScaleViewportExt(1, 2, 1, 4); }, 0, 0,
         50, 25},
        {"window origin moved", [](MetafileBuilder &b) { b.OffsetWindowOrg(50, 0); }, -50, 0, 100,
         100},
        {"window extent doubled", [](MetafileBuilder &b) { b.ScaleWindowExt(2, 1, 2, 1); }, 0, 0,
         50, 50},
        {"window origin set after a move",
         [](MetafileBuilder &b) { b.OffsetWindowOrg(50, 0).SetWindowOrg(10, 0); }, -10, 0, 100,
         100},
    };
    // Without a viewport before the first drawing, device units are the
    // frame's: a viewport origin moves by itself, an extent scales against
    // the frame's window.
    for (const bool extent : {false, true}) {
        SCOPED_TRACE(extent ? "no viewport before: extent" : "no viewport before: origin");
        MetafileBuilder b = SquarePicture();
        b.Rectangle({0, 0, 100, 100});
        PastThePrescan(b);
        if (extent)
            b.SetViewportExt(250, 500);
        else
            b.SetViewportOrg(30, 40);
        b.Rectangle({0, 0, 100, 100}).Eof();
        const Rendered r = Render(b);
        const std::vector<size_t> rects = Shapes(r, "rect");
        ASSERT_EQ(rects.size(), 2u) << r.svg;
        const Element &second = r.elements[rects[1]];
        EXPECT_DOUBLE_EQ(second.num("x"), extent ? 0 : 30);
        EXPECT_DOUBLE_EQ(second.num("y"), extent ? 0 : 40);
        EXPECT_DOUBLE_EQ(second.num("width"), extent ? 25 : 100);
        EXPECT_DOUBLE_EQ(second.num("height"), extent ? 50 : 100);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MetafileBuilder b = SquarePicture();
        b.SetViewportOrg(0, 0).SetViewportExt(500, 500).Rectangle({0, 0, 100, 100});
        PastThePrescan(b);
        c.records(b);
        b.Rectangle({0, 0, 100, 100}).Eof();
        const Rendered r = Render(b);
        const std::vector<size_t> rects = Shapes(r, "rect");
        ASSERT_EQ(rects.size(), 2u) << r.svg;
        const Element &first = r.elements[rects[0]], &second = r.elements[rects[1]];
        EXPECT_DOUBLE_EQ(first.num("width"), 100) << "a viewport before drawing moves nothing";
        EXPECT_DOUBLE_EQ(second.num("x"), c.x);
        EXPECT_DOUBLE_EQ(second.num("y"), c.y);
        EXPECT_DOUBLE_EQ(second.num("width"), c.w);
        EXPECT_DOUBLE_EQ(second.num("height"), c.h);
    }
}
