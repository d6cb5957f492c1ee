// Metafiles that between them use every record the filter handles, and a
// generator of random well-formed metafiles. Shared by the fuzzer's seed
// corpus and the robustness tests, so that both start from the same files.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "wmfslice/wmfslice.h"
#include "wmfslice_builder/metafile_builder.h"

namespace wmfs::fuzz {

struct NamedMetafile {
    std::string name;
    std::vector<uint8_t> bytes;
    uint16_t fileType = FILE_TYPE_WORD_METAFILE;
};

namespace detail {

inline std::vector<build::Point> Zigzag(int count, int16_t step) {
    std::vector<build::Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({static_cast<int16_t>(i * step), static_cast<int16_t>((i & 1) * 40)});
    return points;
}

} // namespace detail

// Shapes, pens, brushes and pattern fills in an anisotropic window.
inline build::MetafileBuilder ShapesMetafile() {
    build::MetafileBuilder b;
    b.Objects(4);
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(800, 600).SetBkMode(2);
    b.CreatePen(0, 2, {10, 20, 30, 0}).SelectObject(0);
    b.CreateBrush(0, {200, 100, 50, 0}, 0).SelectObject(1);
    b.Rectangle({10, 20, 300, 200}).Ellipse({30, 40, 170, 180});
    b.RoundRect({200, 40, 370, 140}, 30, 20);
    b.Arc({60, 70, 140, 150}, {140, 110}, {60, 110});
    b.Pie({1, 2, 3, 4}, {5, 6}, {7, 8}).Chord({-10, -20, 30, 40}, {0, 0}, {9, 9});
    b.SetPixel(7, 5, {16, 32, 48, 0}).FloodFill(100, 100, {1, 2, 3, 0});
    b.PatBlt(7, 5, 20, -10);
    b.DeleteObject(1).CreateBrush(2, {0, 128, 0, 0}, 5).SelectObject(1);
    b.CreateBrush(1, {}, 0).SelectObject(2); // BS_NULL
    b.PatBlt(0, 0, 50, 50, 0x005A0049);
    b.DeleteObject(0).CreatePen(5, 0, {}).SelectObject(0);
    b.Rectangle({30, 20, 10, 40});
    b.Eof();
    return b;
}

// Moves, lines, polylines, polygons (past one batch of points) and polygon
// sets, with the fill mode and character spacing between them.
inline build::MetafileBuilder LinesMetafile() {
    build::MetafileBuilder b;
    b.SetWindowExt(1000, 1000).SetPolyFillMode(1).SetPolyFillMode(2);
    b.Record(META_SETPOLYFILLMODE, {2, 0}); // with the reserved word
    b.SetTextCharExtra(-3);
    b.MoveTo(20, 200).LineTo(180, 200).LineTo(-1, -32768);
    b.Polyline(detail::Zigzag(5, 40)).Polyline({});
    b.Polygon(detail::Zigzag(129, 3)).Polygon(detail::Zigzag(300, 2));
    b.PolyPolygon({detail::Zigzag(3, 10), detail::Zigzag(4, 10), {}});
    b.PolyPolygon({});
    b.Eof();
    return b;
}

// Fonts (scaled by a changed window extent), alignment, colours and every
// form of text, short and longer than the state's text record.
inline build::MetafileBuilder TextMetafile() {
    build::MetafileBuilder b;
    b.Objects(3);
    b.SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    build::LogFont font;
    font.height = -24;
    font.width = 10;
    font.weight = 700;
    font.faceName = "Liberation Serif";
    b.CreateFont(font).SelectObject(0);
    b.SetTextColor({16, 32, 48, 0}).SetBkColor({255, 255, 255, 0});
    b.SetTextAlign(24).TextOut(10, 20, "abc").TextOut(10, 40, "even");
    b.Record(META_SETTEXTALIGN, {6, 0}); // with the reserved word
    b.TextOut(5, 5, "");
    b.SetWindowExt(500, 300);
    build::LogFont wide;
    wide.height = 12;
    wide.width = 5;
    wide.faceName = std::string(32, 'F'); // fills the field with no terminator
    b.CreateFont(wide).SelectObject(1);
    b.TextOut(0, 0, std::string(200, 'x'));
    b.SetWindowExt(1000, 1000);
    b.ExtTextOut(10, 20, 0, {}, "abc", {1, 2, 3});
    b.ExtTextOut(10, 20, 2, {0, 0, 100, 50}, "opaque");
    b.ExtTextOut(10, 20, 4, {0, 0, 100, 50}, "clip");
    b.ExtTextOut(10, 20, 6, {0, 0, 100, 50}, std::string(150, 'y'));
    b.SetTextAlign(1).TextOut(1, 2, "at the current position");
    b.ExtTextOut(0, 0, 0, {}, "cp").ExtTextOut(0, 0, 0, {}, std::string(160, 'z'));
    b.TextOut(0, 0, std::string(143, 'w'));
    b.SetTextAlign(0);
    b.DrawText(1, {0, 0, 200, 100}, "hello").DrawText(2, {0, 0, 200, 100}, "ab");
    b.DrawText(3, {0, 0, 20, 10}, std::string(160, 'q'));
    b.Eof();
    return b;
}

// A palette, pattern brushes, a region, deletions and selections of free
// and missing slots, and more objects than the header announces.
inline build::MetafileBuilder ObjectsMetafile() {
    build::MetafileBuilder b;
    b.Objects(2);
    b.CreatePalette({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}});
    b.CreatePen(2, 3, {1, 2, 3, 0}).SelectObject(1); // the palette takes index 0
    b.CreateBrush(0, {200, 0, 0, 0}, 0).SelectObject(2);
    b.CreatePatternBrush().SelectObject(3);
    b.CreateDibPatternBrush().SelectObject(4);
    b.CreateRegion().SelectObject(5);
    b.SelectObject(0).SelectObject(40).SelectObject(0xFFFF);
    b.DeleteObject(0).DeleteObject(2).DeleteObject(300);
    b.CreatePen(1, 1, {0, 0, 0, 0}).SelectObject(2);
    b.Rectangle({0, 0, 10, 10});
    for (int i = 0; i < 130; ++i)
        b.CreateBrush(static_cast<int16_t>(i % 4), {static_cast<uint8_t>(i), 0, 0, 0}, 1);
    b.SelectObject(129).SelectObject(1).Ellipse({0, 0, 5, 5});
    b.Eof();
    return b;
}

// Changes of mapping mode and window that build up the transform list.
inline build::MetafileBuilder MappingMetafile() {
    build::MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(800, 600);
    b.SetWindowExt(400, 300).SetWindowOrg(50, 20).SetWindowOrg(0, 0);
    b.SetWindowExt(800, 600).SetWindowOrg(50, 20).SetWindowExt(200, 150);
    b.SetWindowExt(200, -100).SetWindowExt(0, 0).SetWindowOrg(0, 0);
    b.Rectangle({0, 0, 100, 100});
    b.SetMapMode(8).SetMapMode(1).SetMapMode(4).SetMapMode(8).SetMapMode(3);
    b.SetWindowOrg(10, 10).SetViewportExt(100, 100);
    b.Rectangle({0, 0, 100, 100});
    b.Eof();
    return b;
}

// A picture in a fixed mapping mode, whose window records are ignored.
inline build::MetafileBuilder FixedModeMetafile() {
    build::MetafileBuilder b;
    b.SetMapMode(4).SetWindowExt(300, 300).SetWindowOrg(5, 5);
    b.SetMapMode(1).SetRelAbs(1).IntersectClipRect({0, 0, 10, 10});
    b.Polyline(detail::Zigzag(3, 100));
    b.Eof();
    return b;
}

// Both bitmap records, with colour tables, bit fields and no image size.
inline build::MetafileBuilder BitmapsMetafile() {
    build::MetafileBuilder b;
    build::DibSpec palette8;
    palette8.width = 4;
    palette8.height = -3;
    palette8.bitCount = 8;
    palette8.clrUsed = 3;
    palette8.colourTable = std::vector<uint8_t>(12, 0x80);
    b.StretchDib({10, 20, 40, -30}, {0, 0, 4, 3}, palette8);
    build::DibSpec rgb;
    b.DibStretchBlt({-5, 0, 16, 16}, {0, 0, 2, 2}, rgb);
    build::DibSpec fields;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.colourTable = std::vector<uint8_t>(12, 0x1F);
    fields.sizeImage = 0;
    b.StretchDib({0, 0, 8, 8}, {0, 0, 2, 2}, fields);
    build::DibSpec mono;
    mono.bitCount = 1;
    mono.width = 9;
    mono.colourTable = {0, 0, 0, 0, 255, 255, 255, 0};
    b.StretchDib({0, 0, 9, 2}, {0, 0, 9, 2}, mono);
    b.Rectangle({0, 0, 1, 1});
    b.Eof();
    return b;
}

// Escapes and records the loop passes over, some of odd sizes.
inline build::MetafileBuilder PassedOverMetafile() {
    build::MetafileBuilder b;
    b.Escape(15, {1, 2, 3, 4}).Escape(0x1234, {});
    b.RecordWithSize(4, META_ESCAPE, {0, 0}); // an escape of one parameter word
    b.Record(META_SAVEDC, std::vector<uint16_t>{});
    b.Record(META_RESTOREDC, {-1});
    b.Record(0x0001, {1, 2, 3});
    b.Record(META_BITBLT, std::vector<uint16_t>(12, 7));
    b.Record(META_SETBKMODE, {1, 0}); // a background mode with a spare word
    b.LineTo(3, 4).Rectangle({1, 1, 2, 2});
    b.Eof();
    b.Rectangle({5, 5, 6, 6}); // after the end record
    b.Eof();
    return b;
}

// A polygon set of more members than the state holds counts for.
inline build::MetafileBuilder ManyMembersMetafile() {
    build::MetafileBuilder b;
    std::vector<std::vector<build::Point>> members;
    for (int i = 0; i < 140; ++i)
        members.push_back(detail::Zigzag(i % 5, 7));
    b.PolyPolygon(members).Eof();
    return b;
}

// Objects created in one window of the reader and selected from a later
// one, around a polygon of 3000 points: the selections make the reader
// leave its window and come back, so that the host is asked to seek.
inline build::MetafileBuilder AcrossWindowsMetafile() {
    build::MetafileBuilder b;
    b.Objects(3);
    b.CreatePen(0, 4, {1, 2, 3, 0});
    build::LogFont font;
    font.faceName = "Liberation Mono";
    b.CreateFont(font);
    b.Polygon(detail::Zigzag(3000, 1));
    b.SelectObject(0).SelectObject(1).TextOut(1, 1, "after");
    b.CreateBrush(0, {9, 9, 9, 0}, 0).Polyline(detail::Zigzag(1000, 2));
    b.SelectObject(2).SelectObject(0).Rectangle({0, 0, 4, 4});
    b.Eof();
    return b;
}

// A region of rows rows, each of spans spans of one unit.
inline std::vector<build::RegionScan> Stripes(int rows, int spans) {
    std::vector<build::RegionScan> scans;
    for (int r = 0; r < rows; ++r) {
        build::RegionScan scan{static_cast<int16_t>(r), static_cast<int16_t>(r + 1), {}};
        for (int s = 0; s < spans; ++s)
            scan.spans.push_back({static_cast<int16_t>(2 * s), static_cast<int16_t>(2 * s + 1)});
        scans.push_back(scan);
    }
    return scans;
}

// Every record the extension routines report: saved states, clip rectangles
// and regions (one of more rectangles than a region part holds, one in 16-bit
// object count form, an empty one), raster operations, the other blits,
// character widths (and x and y advances) past a width part, viewports and
// region fills.
inline build::MetafileBuilder ExtendedMetafile() {
    build::MetafileBuilder b;
    b.Objects(6).SetWindowExt(1000, 1000).SaveDc();
    b.IntersectClipRect({10, 10, 900, 900}).ExcludeClipRect({20, 20, 30, 30});
    b.OffsetClipRgn(5, -5).SaveDc().RestoreDc(-1).RestoreDc(1);
    b.CreateRegion({0, 0, 200, 60}, Stripes(30, 100)); // 3000 rectangles, two parts
    b.CreateRegion({0, 0, 10, 10}, {{0, 10, {{0, 10}}}}, true);
    b.CreateRegion({0, 0, 0, 0}, {});
    b.CreateBrush(0, {10, 20, 30, 0}, 0);
    b.SelectClipRegion(0).SelectClipRegion(1).SelectClipRegion(2).SelectClipRegion(5);
    b.SelectObject(1).SelectObject(3);
    b.FillRegion(0, 3).PaintRegion(1).FrameRegion(2, 3, 2, 2).InvertRegion(4);
    b.FillRegion(4, 4).ExtFloodFill(5, 5, {1, 2, 3, 0}, 1).ExtFloodFill(5, 5, {}, 0);
    b.SetRop2(7).SetRop2(16).PatBlt(0, 0, 10, 10, 0x00550009);
    build::DeviceBitmap device;
    b.BitBlt({0, 0, 8, 1}, {0, 0}, device).StretchBlt({0, 0, 16, 2}, {0, 0, 8, 1}, device);
    for (const uint16_t function :
         {META_BITBLT, META_STRETCHBLT, META_DIBBITBLT, META_DIBSTRETCHBLT})
        b.BlitWithoutBitmap(function, {1, 2, 3, 4}, {0, 0, 3, 4}, 0x00000042);
    const build::DibSpec dib;
    b.DibBitBlt({3, 4, 2, 2}, {0, 0}, dib, 0x008800C6).SetDibToDev({5, 6, 2, 2}, {0, 0}, 0, 2, dib);
    b.SetTextJustification(20, 3).ExtTextOut(10, 20, 0, {}, "widths", {1, 2, 3, 4, 5, 6});
    b.ExtTextOut(0, 0, 0, {}, std::string(9000, 'w'), std::vector<int16_t>(9000, 7));
    b.ExtTextOut(0, 0, 0, {}, "short", {1, 2});
    // An x and a y advance per character, past a part's 4096 characters.
    b.ExtTextOut(0, 0, 0x2000, {}, std::string(5000, 'p'), std::vector<int16_t>(10000, 3));
    b.SetViewportOrg(10, 20).SetViewportExt(300, 300).OffsetWindowOrg(-3, 4);
    b.OffsetViewportOrg(1, 1).ScaleWindowExt(1, 2, 3, 4).ScaleViewportExt(-1, 2, 0, 0);
    b.Rectangle({0, 0, 100, 100}).Eof();
    return b;
}

// The test metafiles, each with the file-type code it is read under.
inline std::vector<NamedMetafile> HandledRecordMetafiles() {
    std::vector<NamedMetafile> set = {
        {"shapes", ShapesMetafile().Bytes()},
        {"lines", LinesMetafile().Bytes()},
        {"text", TextMetafile().Bytes()},
        {"objects", ObjectsMetafile().Bytes()},
        {"mapping", MappingMetafile().Bytes()},
        {"fixed-mode", FixedModeMetafile().Bytes()},
        {"bitmaps", BitmapsMetafile().Bytes()},
        {"passed-over", PassedOverMetafile().Bytes()},
        {"many-members", ManyMembersMetafile().Bytes()},
        {"across-windows", AcrossWindowsMetafile().Bytes()},
        {"extended", ExtendedMetafile().Bytes()},
        {"prefix8", ShapesMetafile().Bytes(build::Framing::Prefix8), FILE_TYPE_WORD6_PICTURE},
        {"placeable", ShapesMetafile().Bytes(build::Framing::Placeable)},
        {"native", LinesMetafile().Bytes(), FILE_TYPE_WINDOWS_METAFILE},
    };
    // Cut short inside a polygon: the rest reads as the end of the data.
    std::vector<uint8_t> cut = LinesMetafile().Bytes();
    cut.resize(cut.size() / 2);
    set.push_back({"cut-short", cut});
    return set;
}

// A random well-formed metafile: records of every handled kind with random
// parameters, in random order, deterministic for a seed.
inline std::vector<uint8_t> RandomMetafile(uint32_t seed) {
    std::mt19937 random(seed);
    // Not std::uniform_int_distribution, whose draws each standard library
    // makes its own way: a seed gives the same picture on every target.
    auto pick = [&random](int low, int high) {
        const auto span = static_cast<uint32_t>(high - low) + 1;
        return low + static_cast<int>(static_cast<uint32_t>(random()) % span);
    };
    auto coord = [&pick]() { return static_cast<int16_t>(pick(-2000, 2000)); };
    auto colour = [&pick]() {
        return build::Colour{static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)),
                             static_cast<uint8_t>(pick(0, 255)), 0};
    };
    auto rect = [&coord]() { return build::Rect{coord(), coord(), coord(), coord()}; };
    auto xy = [&coord]() { return build::Point{coord(), coord()}; };
    // What a call is given is drawn before it, one value after another: a
    // call's arguments are evaluated in an order each compiler chooses (the
    // elements of a braced list are not).
    auto text = [&pick]() {
        const auto length = static_cast<size_t>(pick(0, 40));
        return std::string(length, static_cast<char>('a' + pick(0, 25)));
    };
    auto points = [&pick, &coord]() {
        std::vector<build::Point> out(static_cast<size_t>(pick(0, 200)));
        for (build::Point &p : out)
            p = {coord(), coord()};
        return out;
    };

    build::MetafileBuilder b;
    b.Objects(static_cast<uint16_t>(pick(0, 8)));
    if (pick(0, 1))
        b.SetMapMode(static_cast<int16_t>(pick(1, 8)));
    if (pick(0, 1))
        b.CreatePalette({colour(), colour()});
    // A record of one point, drawn before the call.
    auto atPoint =
        [&b, &xy](build::MetafileBuilder &(build::MetafileBuilder::*record)(int16_t, int16_t)) {
            const build::Point p = xy();
            (b.*record)(p.x, p.y);
        };
    atPoint(&build::MetafileBuilder::SetWindowOrg);
    atPoint(&build::MetafileBuilder::SetWindowExt);
    const int records = pick(5, 60);
    for (int r = 0; r < records; ++r) {
        switch (pick(0, 30)) {
        case 0: b.SetBkMode(static_cast<int16_t>(pick(0, 3))); break;
        case 1: b.SetMapMode(static_cast<int16_t>(pick(0, 9))); break;
        case 2: b.SetPolyFillMode(static_cast<int16_t>(pick(0, 3))); break;
        case 3: b.SetTextCharExtra(coord()); break;
        case 4: b.SelectObject(static_cast<uint16_t>(pick(0, 10))); break;
        case 5: b.SetTextAlign(static_cast<uint16_t>(pick(0, 31))); break;
        case 6: b.DeleteObject(static_cast<uint16_t>(pick(0, 10))); break;
        case 7: b.SetBkColor(colour()); break;
        case 8: b.SetTextColor(colour()); break;
        case 9: atPoint(&build::MetafileBuilder::SetWindowOrg); break;
        case 10: atPoint(&build::MetafileBuilder::SetWindowExt); break;
        case 11: atPoint(&build::MetafileBuilder::LineTo); break;
        case 12: atPoint(&build::MetafileBuilder::MoveTo); break;
        case 13: {
            const auto style = static_cast<int16_t>(pick(0, 7));
            const auto width = static_cast<int16_t>(pick(0, 5));
            b.CreatePen(style, width, colour());
            break;
        }
        case 14: {
            build::LogFont font;
            font.height = coord();
            font.width = static_cast<int16_t>(pick(0, 30));
            font.faceName = text();
            b.CreateFont(font);
            break;
        }
        case 15: {
            const auto style = static_cast<int16_t>(pick(0, 6));
            const build::Colour c = colour();
            b.CreateBrush(style, c, static_cast<int16_t>(pick(0, 7)));
            break;
        }
        case 16: b.Polygon(points()); break;
        case 17: b.Polyline(points()); break;
        case 18: b.Ellipse(rect()); break;
        case 19: {
            const build::Point p = xy();
            b.FloodFill(p.x, p.y, colour());
            break;
        }
        case 20: b.Rectangle(rect()); break;
        case 21: {
            const build::Point p = xy();
            b.SetPixel(p.x, p.y, colour());
            break;
        }
        case 22: {
            const build::Point p = xy();
            b.TextOut(p.x, p.y, text());
            break;
        }
        case 23: b.PolyPolygon({points(), points()}); break;
        case 24: {
            const build::Rect box = rect();
            const build::Point corner = xy();
            b.RoundRect(box, corner.x, corner.y);
            break;
        }
        case 25: {
            const build::Rect box = rect();
            b.PatBlt(box.left, box.top, box.right, box.bottom);
            break;
        }
        case 26: b.Escape(coord(), {1, 2}); break;
        case 27: {
            const build::Point p = xy();
            const auto options = static_cast<uint16_t>(pick(0, 7));
            const build::Rect box = rect();
            b.ExtTextOut(p.x, p.y, options, box, text());
            break;
        }
        case 28: {
            const auto format = static_cast<uint16_t>(pick(0, 3));
            const build::Rect box = rect();
            b.DrawText(format, box, text());
            break;
        }
        case 29: {
            const int kind = pick(0, 2);
            const build::Rect box = rect();
            const build::Point start = xy(), end = xy();
            if (kind == 0)
                b.Arc(box, start, end);
            else if (kind == 1)
                b.Pie(box, start, end);
            else
                b.Chord(box, start, end);
            break;
        }
        default: {
            build::DibSpec dib;
            dib.width = pick(1, 5);
            dib.height = pick(-5, 5);
            if (dib.height == 0)
                dib.height = 1;
            if (pick(0, 1))
                b.StretchDib({coord(), coord(), coord(), coord()}, {0, 0, 1, 1}, dib);
            else
                b.DibStretchBlt({coord(), coord(), coord(), coord()}, {0, 0, 1, 1}, dib);
            break;
        }
        }
    }
    if (pick(0, 3) != 0)
        b.Eof();
    return b.Bytes();
}

} // namespace wmfs::fuzz
