// The SVG host: the picture's frame, how the transform list maps
// coordinates, pens, brushes, lines and shapes, through the filter's entry
// points and the SVG read back with an XML parser.
#include <gtest/gtest.h>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::MetafileBuilder;

namespace {

// A picture of 1000 by 1000 units, its window at (0, 0).
MetafileBuilder Picture(int16_t width = 1000, int16_t height = 1000) {
    MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(width, height);
    return b;
}

// The frame comes from the first 50 records; window records after these
// change the window against it.
void PastThePrescan(MetafileBuilder &b) {
    for (int i = 0; i < 50; ++i)
        b.Escape(0, {});
}

Element Only(const Rendered &r, const std::string &name) {
    const std::vector<Element> all = Named(Drawn(r.elements), name);
    EXPECT_EQ(all.size(), 1u) << r.svg;
    return all.empty() ? Element{} : all.front();
}

struct Box {
    double x, y, w, h;
};

Box BoxOf(const Element &rect) {
    return {rect.num("x"), rect.num("y"), rect.num("width"), rect.num("height")};
}

} // namespace

// The frame and size each kind of header gives, and where rectangles land in
// it: the picture, the placeable rectangle handed beside it (if any), and
// what the SVG must say.
TEST(SvgFrame, HeaderGivesViewBoxSizeAndPlaces) {
    struct Placeable {
        build::Rect bounds;
        uint16_t inch;
    };
    struct Case {
        const char *label;
        MetafileBuilder picture;
        std::optional<Placeable> placeable;
        const char *viewBox, *width, *height;
        std::vector<Box> rects;
    };
    MetafileBuilder yUp;
    yUp.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(800, -600);
    MetafileBuilder late;
    late.Rectangle({0, 0, 200, 100});
    PastThePrescan(late);
    late.SetWindowOrg(1000, 0).SetWindowExt(4000, 2000).Rectangle({1000, 0, 3000, 1000});
    MetafileBuilder twips;
    twips.SetMapMode(6);
    const std::vector<Case> cases = {
        // 800 units at the 72 units per inch that stand without a mapping mode.
        {"header gives the viewBox and size",
         Picture(800, 600).Rectangle({10, 20, 110, 220}),
         std::nullopt,
         "0 0 800 600",
         "1066.67px",
         "800px",
         {{10, 20, 100, 200}}},
        {"a window of negative height points up",
         yUp.Rectangle({10, -10, 110, -110}),
         std::nullopt,
         "0 0 800 600",
         "1066.67px",
         "800px",
         {{10, 10, 100, 100}}},
        // The placeable rectangle gives the size; the window is drawn into it.
        {"the placeable size stretches the window",
         Picture(1000, 500).Rectangle({0, 0, 500, 250}),
         Placeable{{0, 0, 4000, 1000}, 1000},
         "0 0 1000 500",
         "384px",
         "96px",
         {{0, 0, 500, 250}}},
        {"a placeable file without a window is its own frame",
         MetafileBuilder().Rectangle({-100, -50, 0, 0}),
         Placeable{{-100, -50, 100, 50}, 100},
         "0 0 200 100",
         "192px",
         "96px",
         {{0, 0, 100, 50}}},
        // The window comes after the look ahead: the filter maps it into its
        // own frame of 100 by 100, which the host stretches over the
        // placeable rectangle. What is drawn before the window stays in
        // placeable units; the second rectangle is half the window's width,
        // so half the picture.
        {"a late window stretches the filter's frame over the placeable rectangle",
         late,
         Placeable{{0, 0, 400, 200}, 100},
         "0 0 400 200",
         "384px",
         "192px",
         {{0, 0, 200, 100}, {0, 0, 200, 100}}},
        // In twips the graphics interface puts the origin at the top left and
        // draws at negative y; the frame is turned down to show that.
        {"a fixed mode with y up shows the ten inches below the origin",
         twips.Rectangle({0, 0, 1440, -720}),
         std::nullopt,
         "0 0 14400 14400",
         "960px",
         "960px",
         {{0, 0, 1440, 720}}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.label);
        c.picture.Eof();
        const Rendered r = c.placeable
                               ? RenderPlaceable(c.picture, c.placeable->bounds, c.placeable->inch)
                               : Render(c.picture);
        ASSERT_TRUE(r.xmlError.empty()) << r.xmlError;
        ASSERT_FALSE(r.elements.empty());
        const Element &svg = r.elements.front();
        EXPECT_EQ(svg.name, "svg");
        EXPECT_EQ(svg.at("viewBox"), c.viewBox);
        EXPECT_EQ(svg.at("width"), c.width);
        EXPECT_EQ(svg.at("height"), c.height);
        EXPECT_EQ(svg.at("preserveAspectRatio"), "none");
        const std::vector<Element> rects = Named(Drawn(r.elements), "rect");
        ASSERT_EQ(rects.size(), c.rects.size()) << r.svg;
        for (size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(i);
            const Box box = BoxOf(rects[i]);
            EXPECT_DOUBLE_EQ(box.x, c.rects[i].x);
            EXPECT_DOUBLE_EQ(box.y, c.rects[i].y);
            EXPECT_DOUBLE_EQ(box.w, c.rects[i].w);
            EXPECT_DOUBLE_EQ(box.h, c.rects[i].h);
        }
        EXPECT_TRUE(r.result.ended);
        EXPECT_EQ(r.result.elements, c.rects.size());
    }
}

TEST(SvgFrame, EmptyPictureIsAWholeSvg) {
    MetafileBuilder b;
    b.Eof();
    const Rendered r = Render(b);
    EXPECT_TRUE(r.xmlError.empty()) << r.xmlError;
    EXPECT_TRUE(r.result.pictureAnnounced);
    EXPECT_TRUE(Drawn(r.elements).empty());
}

TEST(SvgFrame, NativePictureOfType1508IsEmpty) {
    MetafileBuilder b = Picture();
    b.Rectangle({0, 0, 10, 10}).Eof();
    const Rendered r = RenderBytes(b.Bytes(), std::nullopt, FILE_TYPE_WINDOWS_METAFILE);
    EXPECT_TRUE(r.result.pictureAnnounced);
    EXPECT_TRUE(r.result.ended);
    EXPECT_EQ(r.elements.front().at("viewBox"), "0 0 10000 10000");
    EXPECT_TRUE(Drawn(r.elements).empty());
}

TEST(SvgFrame, UnknownFileTypeAnnouncesNothing) {
    MetafileBuilder b = Picture();
    b.Eof();
    const Rendered r = RenderBytes(b.Bytes(), std::nullopt, 4242);
    EXPECT_EQ(r.result.openStatus, WMFS_STATUS_UNKNOWN_FILE_TYPE);
    EXPECT_FALSE(r.result.pictureAnnounced);
    EXPECT_TRUE(r.svg.empty());
}

// Window records after the pre-scan, then a rectangle (100, 100)-(200, 200):
// where the graphics interface puts it in the picture's frame.
TEST(SvgTransforms, WindowChangesMapLikeTheGraphicsInterface) {
    struct Case {
        const char *label;
        void (*records)(MetafileBuilder &);
        Box expected;
    };
    const Case cases[] = {
        {"origin moved", [](MetafileBuilder &b) { b.SetWindowOrg(500, 0); }, {-400, 100, 100, 100}},
        {"extent doubled",
         [](MetafileBuilder &b) { b.SetWindowExt(2000, 2000); },
         {50, 50, 50, 50}},
        {"origin, then extent",
         [](MetafileBuilder &b) { b.SetWindowOrg(-500, 0).SetWindowExt(2000, 2000); },
         {300, 50, 50, 50}},
        // The same window reached the other way round: the offset lands in
        // the other slot, and is still taken off before the scale.
        {"extent, then origin",
         [](MetafileBuilder &b) { b.SetWindowExt(2000, 2000).SetWindowOrg(-500, 0); },
         {300, 50, 50, 50}},
        {"extent back to the picture's",
         [](MetafileBuilder &b) {
             b.SetWindowExt(2000, 2000).SetWindowOrg(-500, 0).SetWindowExt(1000, 1000);
         },
         {600, 100, 100, 100}},
        {"origin back to the picture's",
         [](MetafileBuilder &b) { b.SetWindowOrg(-500, 0).SetWindowOrg(0, 0); },
         {100, 100, 100, 100}},
        {"extent turned upside down",
         [](MetafileBuilder &b) { b.SetWindowExt(1000, -1000); },
         {100, -200, 100, 100}},
        // Mapping mode 1 counts 1440 units to the inch against the picture's 72.
        {"mapping mode changed", [](MetafileBuilder &b) { b.SetMapMode(1); }, {5, 5, 5, 5}},
    };
    for (const Case &c : cases) {
        MetafileBuilder b = Picture();
        PastThePrescan(b);
        c.records(b);
        b.Rectangle({100, 100, 200, 200}).Eof();
        const Rendered r = Render(b);
        const Box got = BoxOf(Only(r, "rect"));
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.label;
        EXPECT_NEAR(got.y, c.expected.y, 1e-9) << c.label;
        EXPECT_NEAR(got.w, c.expected.w, 1e-9) << c.label;
        EXPECT_NEAR(got.h, c.expected.h, 1e-9) << c.label;
    }
}

TEST(SvgTransforms, PointsOfPolygonsFollowTheWindow) {
    MetafileBuilder b = Picture();
    PastThePrescan(b);
    b.SetWindowOrg(-10, -20).Polygon({{0, 0}, {10, 0}, {10, 10}}).Eof();
    EXPECT_EQ(Only(Render(b), "polygon").at("points"), "10,20 20,20 20,30");
}

TEST(SvgPens, StyleWidthAndColour) {
    struct Case {
        int16_t style, width;
        const char *stroke, *strokeWidth, *dashes;
    };
    // The picture is 640 units wide, so that a device pixel is one unit.
    const Case cases[] = {
        {0, 4, "#102030", "4", ""},
        {0, 0, "#102030", "1", ""},        // a hairline: one pixel
        {1, 1, "#102030", "1", "18 6"},    // dashes
        {2, 0, "#102030", "1", "3 3"},     // dots
        {3, 1, "#102030", "1", "9 6 3 6"}, // dash dot
        {4, 1, "#102030", "1", "9 3 3 3 3 3"},
        {1, 5, "#102030", "5", ""}, // a wide styled pen draws solid
        {5, 1, "", "", ""},         // the null pen draws no outline
    };
    for (const Case &c : cases) {
        MetafileBuilder b = Picture(640, 480);
        b.CreatePen(c.style, c.width, {0x10, 0x20, 0x30}).SelectObject(0);
        b.Polyline({{0, 0}, {100, 100}}).Eof();
        const Element e = Only(Render(b), "polyline");
        EXPECT_EQ(e.at("stroke"), c.stroke) << c.style << "/" << c.width;
        EXPECT_EQ(e.at("stroke-width"), c.strokeWidth) << c.style << "/" << c.width;
        EXPECT_EQ(e.at("stroke-dasharray"), c.dashes) << c.style << "/" << c.width;
        EXPECT_EQ(e.at("fill"), "none");
    }
}

TEST(SvgPens, InsideFrameKeepsTheOutlineInsideTheShape) {
    MetafileBuilder b = Picture(640, 480);
    b.CreatePen(6, 10, {}).SelectObject(0).Rectangle({0, 0, 100, 100}).Eof();
    const Box box = BoxOf(Only(Render(b), "rect"));
    EXPECT_DOUBLE_EQ(box.x, 5);
    EXPECT_DOUBLE_EQ(box.w, 90);
}

TEST(SvgBrushes, SolidNullAndHatched) {
    MetafileBuilder b = Picture(640, 480);
    b.CreateBrush(0, {0xFF, 0x80, 0x00}, 0).SelectObject(0).Rectangle({0, 0, 10, 10});
    b.DeleteObject(0).CreateBrush(1, {}, 0).SelectObject(0).Rectangle({0, 0, 10, 10});
    b.DeleteObject(0).CreateBrush(2, {0, 0, 0xFF}, 4).SelectObject(0).Rectangle({0, 0, 10, 10});
    b.Eof();
    const Rendered r = Render(b);
    const std::vector<Element> rects = Named(Drawn(r.elements), "rect");
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].at("fill"), "#ff8000");
    EXPECT_EQ(rects[1].at("fill"), "none");
    ASSERT_EQ(rects[2].at("fill").rfind("url(#", 0), 0u);
    // The pattern is defined, with the brush's colour and crossing lines.
    const std::string id = rects[2].at("fill").substr(5, rects[2].at("fill").size() - 6);
    bool found = false;
    for (const Element &e : r.elements)
        if (e.name == "pattern" && e.at("id") == id) {
            found = true;
            EXPECT_EQ(e.at("width"), "8");
            EXPECT_EQ(e.at("patternUnits"), "userSpaceOnUse");
        }
    EXPECT_TRUE(found) << r.svg;
    EXPECT_NE(r.svg.find("stroke=\"#0000ff\""), std::string::npos);
}

TEST(SvgBrushes, HatchingOnAnOpaqueBackgroundFillsTheGaps) {
    MetafileBuilder b = Picture(640, 480);
    b.SetBkMode(2).SetBkColor({0xEE, 0xDD, 0xCC});
    b.CreateBrush(2, {0, 0, 0}, 0).SelectObject(0).Rectangle({0, 0, 10, 10}).Eof();
    const Rendered r = Render(b);
    bool background = false;
    for (const Element &e : r.elements)
        if (e.name == "rect" && e.under == "pattern")
            background = e.at("fill") == "#eeddcc";
    EXPECT_TRUE(background) << r.svg;
}

TEST(SvgColours, PaletteIndexesLookUpThePaletteSent) {
    // Flag 1: an index into the palette, in the low 16 bits; flag 2 and 0 are RGB.
    struct Case {
        build::Colour colour;
        const char *fill;
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, "#040506"},          // the second entry
        {{0, 0, 0, 1}, "#010203"},          // the first
        {{2, 1, 0x55, 1}, "#070809"},       // index 0x102 past the end: the last entry
        {{0x12, 0x34, 0x56, 2}, "#123456"}, // palette-relative: RGB
        {{0x12, 0x34, 0x56, 0}, "#123456"},
    };
    MetafileBuilder b = Picture();
    // A palette takes an object slot; freeing it gives each brush slot 0.
    b.CreatePalette({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).DeleteObject(0);
    for (const Case &c : cases)
        b.CreateBrush(0, c.colour, 0).SelectObject(0).Rectangle({0, 0, 10, 10}).DeleteObject(0);
    b.CreatePen(0, 1, {2, 0, 0, 1}).SelectObject(0).SetTextColor({1, 0, 0, 1});
    b.MoveTo(0, 0).LineTo(10, 10).TextOut(0, 100, "ab").Eof();
    const Rendered r = Render(b);
    const std::vector<Element> rects = Named(Drawn(r.elements), "rect");
    ASSERT_EQ(rects.size(), std::size(cases)) << r.svg;
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_EQ(rects[i].at("fill"), cases[i].fill) << i;
    EXPECT_EQ(Only(r, "path").at("stroke"), "#070809");
    EXPECT_EQ(Only(r, "text").at("fill"), "#040506");
}

TEST(SvgColours, PaletteIndexWithoutAPaletteIsBlack) {
    MetafileBuilder b = Picture();
    b.CreateBrush(0, {1, 0, 0, 1}, 0).SelectObject(0).Rectangle({0, 0, 10, 10}).Eof();
    EXPECT_EQ(Only(Render(b), "rect").at("fill"), "#000000");
}

TEST(SvgBrushes, FillModeAndCharacterSpacingShareACode) {
    // 1 and 2 are fill modes; any other value under the code is spacing.
    MetafileBuilder b = Picture(640, 480);
    b.CreateBrush(0, {}, 0).SelectObject(0);
    b.Polygon({{0, 0}, {10, 0}, {0, 10}});
    b.SetPolyFillMode(2).Polygon({{0, 0}, {10, 0}, {0, 10}});
    b.SetTextCharExtra(5).Polygon({{0, 0}, {10, 0}, {0, 10}});
    b.TextOut(0, 100, "ab");
    b.SetPolyFillMode(1).Polygon({{0, 0}, {10, 0}, {0, 10}}).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> polygons = Named(Drawn(r.elements), "polygon");
    ASSERT_EQ(polygons.size(), 4u);
    EXPECT_EQ(polygons[0].at("fill-rule"), "evenodd"); // the device's default
    EXPECT_EQ(polygons[1].at("fill-rule"), "");        // winding: SVG's own default
    EXPECT_EQ(polygons[2].at("fill-rule"), "");        // spacing left the fill mode alone
    EXPECT_EQ(polygons[3].at("fill-rule"), "evenodd");
    EXPECT_EQ(Only(r, "text").at("letter-spacing"), "5");
}

TEST(SvgLines, RunsOfLinesShareOnePath) {
    MetafileBuilder b = Picture();
    b.CreatePen(0, 2, {}).SelectObject(0);
    b.MoveTo(10, 10).LineTo(20, 10).LineTo(20, 20).MoveTo(50, 50).LineTo(60, 60);
    b.DeleteObject(0).CreatePen(0, 3, {}).SelectObject(0).LineTo(70, 70).Eof();
    const std::vector<Element> paths = Named(Drawn(Render(b).elements), "path");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].at("d"), "M10 10L20 10L20 20M50 50L60 60");
    EXPECT_EQ(paths[0].at("stroke-width"), "2");
    // The new pen starts a new path from the current position.
    EXPECT_EQ(paths[1].at("d"), "M60 60L70 70");
    EXPECT_EQ(paths[1].at("stroke-width"), "3");
}

TEST(SvgLines, NullPenMovesWithoutDrawing) {
    MetafileBuilder b = Picture();
    b.CreatePen(5, 1, {}).SelectObject(0).MoveTo(0, 0).LineTo(10, 10);
    b.DeleteObject(0).CreatePen(0, 1, {}).SelectObject(0).LineTo(20, 10).Eof();
    EXPECT_EQ(Only(Render(b), "path").at("d"), "M10 10L20 10");
}

TEST(SvgLines, PolygonSetIsOnePath) {
    MetafileBuilder b = Picture();
    b.CreateBrush(0, {0xFF, 0, 0}, 0).SelectObject(0);
    b.PolyPolygon({{{0, 0}, {100, 0}, {100, 100}}, {{10, 10}, {20, 10}, {20, 20}}}).Eof();
    const Element path = Only(Render(b), "path");
    EXPECT_EQ(path.at("d"), "M0 0 100 0 100 100ZM10 10 20 10 20 20Z");
    EXPECT_EQ(path.at("fill"), "#ff0000");
    EXPECT_EQ(path.at("fill-rule"), "evenodd");
}

TEST(SvgLines, LongPolylineArrivesInBatches) {
    std::vector<build::Point> points;
    for (int i = 0; i < 300; ++i)
        points.push_back({static_cast<int16_t>(i), static_cast<int16_t>(i % 7)});
    MetafileBuilder b = Picture();
    b.Polyline(points).Eof();
    const std::string all = Only(Render(b), "polyline").at("points");
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), 300);
    EXPECT_EQ(all.substr(all.size() - 5), "299,5");
}

TEST(SvgShapes, PatternFillPaintsTheBrushWithoutAnOutline) {
    MetafileBuilder b = Picture();
    b.CreateBrush(0, {0, 0xFF, 0}, 0).SelectObject(0).CreatePen(0, 7, {}).SelectObject(1);
    b.PatBlt(10, 20, 30, 40);
    // The same pen drawn on purpose keeps its outline.
    b.CreatePen(0, 1, {}).SelectObject(2).Rectangle({0, 0, 5, 5});
    b.SelectObject(1).Rectangle({0, 0, 6, 6}).Eof();
    const std::vector<Element> rects = Named(Drawn(Render(b).elements), "rect");
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].at("fill"), "#00ff00");
    EXPECT_FALSE(rects[0].has("stroke"));
    EXPECT_DOUBLE_EQ(BoxOf(rects[0]).w, 30);
    EXPECT_EQ(rects[1].at("stroke"), "#000000");
    EXPECT_EQ(rects[2].at("stroke-width"), "7"); // the pen after the fill is the metafile's
}

TEST(SvgShapes, EllipseAndRoundedRectangle) {
    MetafileBuilder b = Picture();
    b.Ellipse({10, 20, 110, 70}).RoundRect({0, 0, 100, 50}, 20, 10).Eof();
    const Rendered r = Render(b);
    const Element e = Only(r, "ellipse");
    EXPECT_DOUBLE_EQ(e.num("cx"), 60);
    EXPECT_DOUBLE_EQ(e.num("cy"), 45);
    EXPECT_DOUBLE_EQ(e.num("rx"), 50);
    EXPECT_DOUBLE_EQ(e.num("ry"), 25);
    const Element rr = Only(r, "rect");
    EXPECT_DOUBLE_EQ(rr.num("rx"), 10);
    EXPECT_DOUBLE_EQ(rr.num("ry"), 5);
}

TEST(SvgShapes, ArcsRunCounterclockwiseOnTheDevice) {
    struct Case {
        const char *label;
        bool yUp;
        const char *expected;
    };
    // From the right end to the left end: over the top as the device shows it,
    // whichever way the picture's y axis runs.
    const Case cases[] = {
        {"y down", false, "M100 50A50 50 0 0 0 0 50"},
        {"y up", true, "M100 50A50 50 0 0 0 0 50"},
    };
    for (const Case &c : cases) {
        MetafileBuilder b;
        b.SetMapMode(8);
        if (c.yUp)
            b.SetWindowOrg(0, 100).SetWindowExt(100, -100);
        else
            b.SetWindowOrg(0, 0).SetWindowExt(100, 100);
        b.Arc({0, 0, 100, 100}, {100, 50}, {0, 50}).Eof();
        const Element path = Only(Render(b), "path");
        EXPECT_EQ(path.at("d"), c.expected) << c.label;
        EXPECT_EQ(path.at("fill"), "none") << c.label;
    }
}

TEST(SvgShapes, PieChordAndWholeEllipse) {
    MetafileBuilder b = Picture(100, 100);
    b.CreateBrush(0, {}, 0).SelectObject(0);
    // Three quarters of the way round: the large arc.
    b.Pie({0, 0, 100, 100}, {100, 50}, {50, 100});
    b.Chord({0, 0, 100, 100}, {100, 50}, {0, 50});
    // Start and end on one radial draw the whole ellipse.
    b.Arc({0, 0, 100, 100}, {100, 50}, {100, 50}).Eof();
    const std::vector<Element> paths = Named(Drawn(Render(b).elements), "path");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].at("d"), "M50 50L100 50A50 50 0 1 0 50 100Z");
    EXPECT_EQ(paths[0].at("fill"), "#000000");
    EXPECT_EQ(paths[1].at("d"), "M100 50A50 50 0 0 0 0 50Z");
    EXPECT_EQ(paths[2].at("d"), "M100 50A50 50 0 0 0 0 50A50 50 0 0 0 100 50");
}

TEST(SvgShapes, PixelIsOneDevicePixel) {
    MetafileBuilder b = Picture(640, 480);
    b.SetPixel(7, 5, {0x10, 0x20, 0x30}).Eof();
    const Element e = Only(Render(b), "rect");
    EXPECT_DOUBLE_EQ(e.num("x"), 7);
    EXPECT_DOUBLE_EQ(e.num("width"), 1);
    EXPECT_EQ(e.at("fill"), "#102030");
}

TEST(SvgShapes, FloodFillIsNotedNotDrawn) {
    MetafileBuilder b = Picture();
    b.FloodFill(7, 5, {}).FloodFill(8, 5, {}).Eof();
    const Rendered r = Render(b);
    EXPECT_TRUE(Drawn(r.elements).empty());
    EXPECT_NE(r.svg.find("<!-- flood fill at 7,5"), std::string::npos);
    ASSERT_EQ(r.result.warnings.size(), 2u);
    EXPECT_EQ(r.result.warnings[0], "flood fills are not drawn");
    EXPECT_EQ(r.result.warnings[1], "1 more: flood fill");
}

TEST(SvgOutput, AFailingSinkIsReported) {
    struct Refusing : svg::Sink {
        bool Write(const char *, size_t) override { return false; }
    } sink;
    MetafileBuilder b = Picture();
    b.Rectangle({0, 0, 1, 1}).Eof();
    host::MemoryHostFile file(b.Bytes());
    const svg::RenderResult r = svg::RenderSvg(file, {}, sink);
    EXPECT_TRUE(r.writeFailed);
}
