// The SVG host's clips and region fills as librsvg draws them: pixels of
// built metafiles, inside and outside each clip.
#if !__has_include("wmfslice_raster/raster.h")
#include <gtest/gtest.h>
// Built where pkg-config finds librsvg and cairo (cli/raster.cmake).
TEST(RasterClip, NotBuilt) { GTEST_SKIP() << "built without librsvg and cairo: no png or pdf"; }
#else
#include <gtest/gtest.h>

#include "raster_support.h"
#include "wmfslice_raster/raster.h"

using namespace wmfs;
using build::MetafileBuilder;
using build::RegionScan;

namespace {

// Packed as red, green, blue from the high byte down, the form in which image.pixel is compared.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kCyan = 0x00FFFF;

// The picture of 1000 by 1000 units drawn at 100 by 100 pixels on white.
svgtest::Image Pixels(const MetafileBuilder &b) {
    // The metafile becomes SVG first and pixels second. One pixel covers 10 units, so a probe at
    // (25, 50) looks at the units around (250, 500).
    const svgtest::Rendered r = svgtest::Render(b);
    raster::DrawOptions options;
    options.width = 100;
    options.height = 100;
    options.background = raster::Colour{255, 255, 255, 255};
    svg::StringSink png;
    const raster::Drawn drawn = raster::Draw(r.svg, options, png);
    EXPECT_TRUE(drawn.ok) << drawn.error;
    return rastertest::DecodePng(png.text);
}

MetafileBuilder RedPicture() {
    MetafileBuilder b = svgtest::SquarePicture();
    // Objects are numbered in order of creation: pen 0, brush 1. A region created afterwards is
    // therefore object 2, the number the tests below select and invert; another object made here
    // would shift it.
    b.CreatePen(5, 0, {}).SelectObject(0).CreateBrush(0, {0xFF, 0, 0}, 0).SelectObject(1);
    return b;
}

} // namespace

TEST(RasterClip, WhatTheClipLeavesOutIsNotDrawn) {
    struct Probe {
        uint32_t x, y, colour;
    };
    struct Case {
        const char *name;
        void (*clip)(MetafileBuilder &);
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"intersect",
         [](MetafileBuilder &b) {
             b.IntersectClipRect({0, 0, 500, 1000});
         },
         {{25, 50, kRed}, {75, 50, kWhite}}},
        {"exclude",
         [](MetafileBuilder &b) {
             b.ExcludeClipRect({250, 250, 750, 750});
         },
         {{50, 50, kWhite}, {10, 10, kRed}, {90, 50, kRed}}},
        {"intersections that meet nowhere",
         [](MetafileBuilder &b) {
             // Each probe lies inside one of the two rectangles. A clip that kept just the first
             // or the last of them, or treated an empty result as no clip, would leave one probe
             // red.
             b.IntersectClipRect({0, 0, 100, 100}).IntersectClipRect({500, 500, 600, 600});
         },
         {{5, 5, kWhite}, {55, 55, kWhite}}},
        {"region",
         [](MetafileBuilder &b) {
             // The scan leaves a gap from 300 to 700, probed at x 50, and the region stops at 500,
             // so y 75 lies below it.
             b.CreateRegion({0, 0, 1000, 500}, {RegionScan{0, 500, {{0, 300}, {700, 1000}}}});
             b.SelectClipRegion(2);
         },
         {{10, 25, kRed}, {50, 25, kWhite}, {90, 25, kRed}, {50, 75, kWhite}}},
        {"saved and restored",
         [](MetafileBuilder &b) {
             b.IntersectClipRect({0, 0, 500, 1000}).SaveDc();
             // Pixel (25, 50) lies outside the small square but inside the saved left half, so red
             // there proves that the restore brought the wider clip back.
             b.IntersectClipRect({0, 0, 100, 100}).RestoreDc(-1);
         },
         {{25, 50, kRed}, {75, 50, kWhite}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MetafileBuilder b = RedPicture();
        c.clip(b);
        // The rectangle covers the whole picture, so a white probe can come from nothing but the
        // clip set before it.
        b.Rectangle({0, 0, 1000, 1000}).Eof();
        const svgtest::Image image = Pixels(b);
        ASSERT_EQ(image.width, 100u);
        for (const Probe &p : c.probes)
            EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
    }
}

TEST(RasterClip, InvertRegionTurnsRedToCyan) {
    MetafileBuilder b = RedPicture();
    b.Rectangle({0, 0, 1000, 1000});
    // The region is inverted after the fill, since it works on what is already drawn: 0xFF0000
    // becomes 0x00FFFF inside, and (75, 75) outside stays red.
    b.CreateRegion({0, 0, 500, 500}, {RegionScan{0, 500, {{0, 500}}}}).InvertRegion(2).Eof();
    const svgtest::Image image = Pixels(b);
    ASSERT_EQ(image.width, 100u);
    EXPECT_EQ(image.pixel(25, 25), kCyan);
    EXPECT_EQ(image.pixel(75, 75), kRed);
}

#endif
