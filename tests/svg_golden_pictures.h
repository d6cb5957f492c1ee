// Small pictures made with the builder, one per family of records, whose
// SVG is stored in tests/golden/ (and, drawn by a browser, as PNG).
#pragma once

#include <string>
#include <vector>

#include "wmfslice_builder/metafile_builder.h"

namespace wmfs::svgtest {

// Builds five small metafiles in memory, each a name paired with the builder that holds its
// records. They share one start: room for eight objects, a 400 by 300 window at the origin and a
// transparent background. From there each block creates and selects what it needs, draws, closes
// with the end record and joins the returned list. Created objects take the lowest free slot, so
// the numbers passed to SelectObject and DeleteObject depend on the order of the create calls.
struct GoldenPicture {
    std::string name;
    build::MetafileBuilder builder;
};

inline std::vector<GoldenPicture> GoldenPictures() {
    using build::Colour;
    using build::LogFont;
    using build::MetafileBuilder;
    std::vector<GoldenPicture> out;
    // Background mode 1 leaves the gaps of dashed pens, hatching and text transparent until a
    // picture asks for mode 2.
    auto start = [](int16_t w, int16_t h) {
        MetafileBuilder b;
        b.Objects(8).SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(w, h).SetBkMode(1);
        return b;
    };

    { // Lines: the current position, polylines, polygons, polygon sets, pen styles.
        MetafileBuilder b = start(400, 300);
        b.CreatePen(0, 3, {0x1F, 0x3A, 0x93}).SelectObject(0);
        b.MoveTo(20, 20).LineTo(180, 20).LineTo(180, 60).MoveTo(20, 60).LineTo(100, 100);
        const int16_t styles[] = {1, 2, 3, 4};
        // Deleting slot 0 first lets the next pen land there again, so SelectObject(0) picks the
        // new one. The four lines lie at y 130, 145, 160 and 175.
        for (int i = 0; i < 4; ++i) {
            b.DeleteObject(0).CreatePen(styles[i], 0, {0x33, 0x33, 0x33}).SelectObject(0);
            const auto y = static_cast<int16_t>(130 + 15 * i);
            b.MoveTo(20, y).LineTo(180, y);
        }
        b.DeleteObject(0).CreatePen(0, 2, {0x6A, 0x1B, 0x9A}).SelectObject(0);
        b.Polyline({{20, 280}, {60, 220}, {100, 270}, {140, 215}, {180, 275}});
        b.CreateBrush(0, {0xC0, 0x39, 0x2B}, 0).SelectObject(1);
        b.Polygon({{210, 140}, {290, 20}, {370, 140}});
        // Mode 2 is winding fill. Both rings of the polygon set below run in the same direction,
        // so the inner one has winding number 2 and stays filled; alternate fill would leave a
        // hole.
        b.SetPolyFillMode(2);
        b.DeleteObject(1).CreateBrush(0, {0x2E, 0x8B, 0x57}, 0).SelectObject(1);
        b.PolyPolygon({{{210, 170}, {370, 170}, {370, 280}, {210, 280}},
                       {{240, 200}, {340, 200}, {340, 250}, {240, 250}}});
        b.Eof();
        out.push_back({"lines", b});
    }
    { // Shapes and brushes: rectangles, ellipses, arcs, pies, chords, hatching, fills.
        MetafileBuilder b = start(400, 300);
        b.CreatePen(0, 2, {}).SelectObject(0);
        b.CreateBrush(0, {0xF2, 0xB1, 0x34}, 0).SelectObject(1);
        b.Rectangle({10, 10, 90, 70}).RoundRect({110, 10, 190, 70}, 30, 20);
        b.Ellipse({210, 10, 290, 70});
        b.Pie({310, 10, 390, 70}, {390, 40}, {350, 70});
        b.Chord({10, 90, 90, 150}, {90, 120}, {10, 120});
        b.Arc({110, 90, 190, 150}, {190, 120}, {110, 120});
        // Each box is 55 wide at a step of 65, so x runs from 10 to 335 and the last box ends at
        // 390, inside the window.
        for (int16_t hatch = 0; hatch < 6; ++hatch) {
            b.DeleteObject(1).CreateBrush(2, {0x1F, 0x3A, 0x93}, hatch).SelectObject(1);
            const auto x = static_cast<int16_t>(10 + 65 * hatch);
            b.Rectangle({x, 170, static_cast<int16_t>(x + 55), 220});
        }
        // The last hatched brush is still selected here, so in opaque mode the background colour
        // fills the space between its lines.
        b.SetBkMode(2).SetBkColor({0xFF, 0xF0, 0xC0});
        b.Rectangle({210, 90, 290, 150});
        b.SetBkMode(1);
        b.DeleteObject(1).CreateBrush(0, {0x2E, 0x8B, 0x57}, 0).SelectObject(1);
        b.PatBlt(310, 90, 80, 60);
        for (int16_t i = 0; i < 20; ++i)
            b.SetPixel(static_cast<int16_t>(20 + 4 * i), 250, {0xC0, 0x39, 0x2B});
        b.Eof();
        out.push_back({"shapes", b});
    }
    { // Text: faces, sizes, weights, alignment, rotation, opaque and clipped text, frames.
        MetafileBuilder b = start(400, 300);
        LogFont f;
        f.height = -24;
        f.faceName = "Liberation Sans";
        b.CreateFont(f).SelectObject(0).SetTextColor({0x1F, 0x3A, 0x93}).SetTextAlign(24);
        b.TextOut(10, 30, "Left on the baseline");
        b.SetTextAlign(24 | 6).TextOut(200, 60, "Centred");
        b.SetTextAlign(24 | 2).TextOut(390, 90, "Right");
        LogFont bold = f;
        bold.weight = 700;
        bold.italic = 1;
        bold.faceName = "Liberation Serif";
        b.DeleteObject(0).CreateFont(bold).SelectObject(0).SetTextAlign(0);
        b.TextOut(10, 100, "Bold italic serif, top");
        LogFont turned = f;
        // Escapement counts tenths of a degree: 450 turns the baseline by 45 degrees, rising from
        // a start near the bottom edge.
        turned.escapement = 450;
        b.DeleteObject(0).CreateFont(turned).SelectObject(0).SetTextAlign(24);
        b.TextOut(90, 298, "Turned");
        b.DeleteObject(0).CreateFont(f).SelectObject(0).SetTextColor({0, 0, 0});
        b.SetBkColor({0xF2, 0xB1, 0x34});
        b.ExtTextOut(200, 170, 2, {190, 145, 390, 180}, "Opaque rectangle");
        b.ExtTextOut(200, 215, 4, {190, 190, 300, 225}, "Clipped to its box");
        b.SetBkMode(2).SetBkColor({0xC0, 0xE0, 0xFF}).TextOut(200, 250, "Opaque cell").SetBkMode(1);
        b.DrawText(1, {10, 165, 180, 225}, "Formatted text\r\ncentred in its frame");
        LogFont cyrillic = f;
        // The bytes above 0x7F get their letters from this character set. The angle brackets and
        // ampersand in the same string must be escaped for the SVG to parse.
        cyrillic.charSet = 204;
        b.DeleteObject(0).CreateFont(cyrillic).SelectObject(0);
        b.TextOut(10, 150, "\xCF\xF0\xE8\xE2\xE5\xF2 <&> \xB9");
        b.Eof();
        out.push_back({"text", b});
    }
    { // Bitmaps: a paletted one and a true-colour one, stretched.
        MetafileBuilder b = start(400, 300);
        build::DibSpec paletted;
        paletted.width = 4;
        paletted.height = 4;
        paletted.bitCount = 8;
        paletted.clrUsed = 4;
        // Entries are blue, green, red and a zero byte, so the first is the red C0392B. Their
        // number must agree with clrUsed, because the pixels follow the table directly.
        paletted.colourTable = {0x2B, 0x39, 0xC0, 0, 0x57, 0x8B, 0x2E, 0,
                                0x93, 0x3A, 0x1F, 0, 0x34, 0xB1, 0xF2, 0};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                paletted.bits.push_back(static_cast<uint8_t>((x + y) % 4));
        b.StretchDib({20, 20, 160, 160}, {0, 0, 4, 4}, paletted);
        build::DibSpec colour;
        colour.width = 16;
        colour.height = 16;
        // Red grows with x and blue with the stored row, up to 240. A row takes 48 bytes, a
        // multiple of 4, so it needs no padding.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                colour.bits.insert(colour.bits.end(), {static_cast<uint8_t>(16 * y), 0x80,
                                                       static_cast<uint8_t>(16 * x)});
        b.DibStretchBlt({220, 20, 160, 260}, {0, 0, 16, 16}, colour);
        b.Eof();
        out.push_back({"bitmaps", b});
    }
    { // Transforms: the window moves and changes its extent after the frame is set.
        MetafileBuilder b = start(400, 300);
        // These records fill the look-ahead over the first 50, so the window records after them
        // act as transforms and leave the frame at 400 by 300.
        for (int i = 0; i < 50; ++i)
            b.Escape(0, {});
        b.CreatePen(0, 2, {}).SelectObject(0).CreateBrush(0, {0xF2, 0xB1, 0x34}, 0).SelectObject(1);
        b.Rectangle({10, 10, 110, 110});
        b.SetWindowOrg(-150, 0).Rectangle({10, 10, 110, 110});
        // The origin of -150 still holds while the extent doubles, so x 10 to 110 lands at (10 +
        // 150) / 2 = 80 to 130, and y at 5 to 55.
        b.SetWindowExt(800, 600).Ellipse({10, 10, 110, 110});
        // Back to the picture's extent, turned upside down: y runs up from the bottom.
        b.SetWindowOrg(0, 300).SetWindowExt(400, -300).Rectangle({10, 10, 110, 110});
        b.Eof();
        out.push_back({"transforms", b});
    }
    return out;
}

} // namespace wmfs::svgtest
