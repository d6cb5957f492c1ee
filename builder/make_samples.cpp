// Writes the bundled sample metafiles into a folder: wmfslice-make-samples DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "wmfslice_builder/metafile_builder.h"

using namespace wmfs::build;

namespace {

// Builds 24-bit rows in the order they are stored. Both sides must be at least 2, since the ramps
// divide by width - 1 and height - 1. For 16 pixels a step is 255 / 15 = 17, running from 0 to
// 255.
std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> bits;
    const int row = ((width * 24 + 31) / 32) * 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bits.push_back(static_cast<uint8_t>(255 * y / (height - 1))); // blue
            bits.push_back(static_cast<uint8_t>(128));                    // green
            bits.push_back(static_cast<uint8_t>(255 * x / (width - 1)));  // red
        }
        // Pads the row to its 4-byte boundary: 10 pixels fill 30 bytes and get 2 more. At 16
        // pixels the 48 bytes already fit.
        bits.resize(static_cast<size_t>(row * (y + 1)), 0);
    }
    return bits;
}

// A small picture with a little of everything: shapes, lines, text, a bitmap.
MetafileBuilder Sample() {
    MetafileBuilder b;
    // The brush lives in slot 0, the pen in 1 and the font in 2. Each replacement below deletes
    // before it creates, so the new object falls into the slot just freed.
    b.Objects(6);
    b.SetWindowOrg(0, 0).SetWindowExt(400, 300).SetBkMode(1);
    b.CreateBrush(0, {0xF4, 0xF1, 0xE8}, 0).SelectObject(0); // paper
    b.CreatePen(5, 0, {}).SelectObject(1);                   // no outline
    b.Rectangle({0, 0, 400, 300});
    b.DeleteObject(1).CreatePen(0, 3, {0x1F, 0x3A, 0x93}).SelectObject(1);
    b.DeleteObject(0).CreateBrush(0, {0xF2, 0xB1, 0x34}, 0).SelectObject(0);
    b.Ellipse({30, 40, 170, 180});
    b.DeleteObject(0).CreateBrush(2, {0x2E, 0x8B, 0x57}, 5).SelectObject(0);
    // The opaque mode fills the gaps between the hatch lines with white. It is switched back right
    // after the shape, so the dotted line and the text leave their background alone.
    b.SetBkMode(2).SetBkColor({0xFF, 0xFF, 0xFF});
    b.RoundRect({200, 40, 370, 140}, 30, 30);
    b.SetBkMode(1);
    b.DeleteObject(0).CreateBrush(0, {0xC0, 0x39, 0x2B}, 0).SelectObject(0);
    b.Polygon({{210, 280}, {290, 185}, {370, 280}});
    b.DeleteObject(1).CreatePen(2, 1, {0x33, 0x33, 0x33}).SelectObject(1);
    b.MoveTo(20, 200).LineTo(180, 200);
    b.DeleteObject(1).CreatePen(0, 2, {0x6A, 0x1B, 0x9A}).SelectObject(1);
    b.Polyline({{75, 280}, {100, 220}, {125, 270}, {150, 215}, {180, 275}});
    // Runs counterclockwise from the rightmost point of the circle to the leftmost, which gives
    // its upper half.
    b.Arc({60, 70, 140, 150}, {140, 110}, {60, 110});
    LogFont font;
    font.height = -22;
    font.weight = 700;
    font.faceName = "Liberation Sans";
    b.CreateFont(font).SelectObject(2);
    // 24 is baseline alignment, so the y of the text is its baseline, not its top.
    b.SetTextColor({0x1F, 0x3A, 0x93}).SetTextAlign(24);
    b.TextOut(238, 172, "wmfslice");
    DibSpec dib;
    dib.width = 16;
    dib.height = 16;
    dib.bits = Gradient(16, 16);
    b.StretchDib({20, 225, 40, 40}, {0, 0, 16, 16}, dib);
    b.Eof();
    return b;
}

// A failed open leaves the stream in a failed state, in which the write does nothing, so the one
// test at the end covers both.
bool Write(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wmfslice-make-samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const MetafileBuilder sample = Sample();
    // The second file builds its own sample because PlaceableBounds changes the builder and the
    // first one is const. At 96 units per inch, 400 by 300 units come to about 4.17 by 3.13
    // inches.
    if (!Write(dir + "/sample.wmf", sample.Bytes(Framing::Plain)) ||
        !Write(dir + "/sample-placeable.wmf",
               Sample().PlaceableBounds({0, 0, 400, 300}, 96).Bytes(Framing::Placeable))) {
        std::fprintf(stderr, "wmfslice-make-samples: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
