// Writes the metafiles whose traces the Windows and the Linux tool must
// agree on: wmfslice-make-trace-cases DIR
//
// One file per family of records with the variations that take different
// paths (sizes at batch edges, every framing, every bitmap depth, text with
// and without its options), files cut short or bent out of shape, and
// seeded random records, which reach the sign extensions, 16-bit cuts and
// all-ones reads where a 32-bit build could part from a 64-bit one.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "wmfslice_builder/large_mix.h"
#include "wmfslice_builder/metafile_builder.h"

using namespace wmfs::build;

namespace {

// The name becomes the file's stem in main, so it must be unique within Cases: a second case of
// the same name would overwrite the first one's file without an error.
struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Gives count points that step 7 to the right while y swings between about -500 and 500. With seed
// 1 the first two are (-299, -500) and (-292, 501). The seed shifts x alone, so polygons of one
// set differ from each other. The casts lose nothing at the counts used here: point 299 with seed
// 2 is (1795, 799).
std::vector<Point> Zigzag(int count, int seed) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({static_cast<int16_t>(i * 7 - 300 + seed),
                          static_cast<int16_t>((i % 2 ? 500 : -500) + i)});
    return points;
}

// The bytes climb by 37 and wrap at 256, so seed 1 gives 1, 38, 75. As 37 is odd, a run of 256
// bytes holds every value once before it repeats, which makes a shifted or dropped byte visible in
// a trace.
std::vector<uint8_t> Bits(size_t count, uint8_t seed) {
    std::vector<uint8_t> bits(count);
    for (size_t i = 0; i < count; ++i)
        bits[i] = static_cast<uint8_t>(seed + i * 37);
    return bits;
}

// Returned by value with its end record already added, so that Cases can still change the header
// or the framing, or append raw bytes, before it asks for the bytes.
MetafileBuilder Shapes() {
    MetafileBuilder b;
    b.Objects(4).SetWindowOrg(-10, -20).SetWindowExt(1000, 800);
    b.CreatePen(0, 3, {1, 2, 3}).SelectObject(0).CreateBrush(0, {200, 100, 50}, 0).SelectObject(1);
    // The second rectangle has the corners of the first in opposite order, so a trace shows how
    // swapped edges are treated.
    b.Rectangle({10, 20, 300, 400}).Rectangle({300, 400, 10, 20}).Ellipse({-5, -5, 5, 5});
    b.RoundRect({0, 0, 100, 50}, 20, -20);
    b.Arc({0, 0, 100, 100}, {100, 50}, {0, 50}).Pie({-100, -100, 100, 100}, {0, -100}, {100, 0});
    b.Chord({1, 2, 3, 4}, {5, 6}, {7, 8});
    b.SetPixel(5, 6, {9, 8, 7}).FloodFill(50, 60, {255, 255, 255}).FloodFill(-1, -1, {0, 0, 0, 2});
    b.PatBlt(10, 10, 100, 100).PatBlt(0, 0, -50, -50, 0x00000042).PatBlt(1, 1, 1, 1, 0x00FF0062);
    b.Eof();
    return b;
}

MetafileBuilder Lines(int count) {
    MetafileBuilder b;
    // The first line joins opposite corners of the 16-bit range. Its width is 65535, which does
    // not fit in a signed 16-bit value.
    b.MoveTo(-32768, 32767).LineTo(32767, -32768).LineTo(0, 0);
    b.Polyline(Zigzag(count, 1)).Polygon(Zigzag(count, 2));
    // The degenerate counts follow the long ones: no points at all, then a polygon of a single
    // point.
    b.Polyline({}).Polygon({{1, 1}});
    b.Eof();
    return b;
}

// Member sizes cycle through each, each + 1 and each + 2, so that a mistake in stepping from one
// polygon to the next shifts the points that follow. PolygonSet(3, 5) has members of 5, 6 and 7
// points; PolygonSet(130, 3) has 519 points in all.
MetafileBuilder PolygonSet(int members, int each) {
    MetafileBuilder b;
    std::vector<std::vector<Point>> polygons;
    for (int m = 0; m < members; ++m)
        polygons.push_back(Zigzag(each + m % 3, m));
    b.SetPolyFillMode(2).PolyPolygon(polygons).SetPolyFillMode(1).PolyPolygon({{}});
    b.Eof();
    return b;
}

// A new object takes the lowest free slot of the metafile's object table. The loops delete slot 0
// after every use, so the next object lands there again and SelectObject(0) picks it up. Dropping
// a DeleteObject would shift all the later indices.
MetafileBuilder Objects() {
    MetafileBuilder b;
    b.Objects(8);
    // Widths run with the styles, from -4 at style 0 through -1 and 2 up to 20 at style 8, so
    // negative widths are covered too.
    for (int16_t style = 0; style <= 8; ++style) {
        b.CreatePen(style, static_cast<int16_t>(style * 3 - 4),
                    {static_cast<uint8_t>(style), 0, 0, 0})
            .SelectObject(0)
            .DeleteObject(0);
    }
    for (int16_t hatch = -1; hatch <= 6; ++hatch)
        b.CreateBrush(2, {0, 0, 255}, hatch).SelectObject(0).DeleteObject(0);
    for (int16_t style = 0; style <= 7; ++style)
        b.CreateBrush(style, {1, 2, 3, 1}, 0).SelectObject(0).DeleteObject(0);
    b.CreatePatternBrush().SelectObject(0).DeleteObject(0);
    b.CreateDibPatternBrush().SelectObject(0).DeleteObject(0);
    // From here on nothing is deleted until the end: the three fonts take slots 0 to 2, the
    // palette 3 and the region 4.
    LogFont font;
    b.CreateFont(font).SelectObject(0);
    font.height = 40;
    font.escapement = 900;
    font.italic = 1;
    font.underline = 1;
    font.strikeOut = 1;
    font.charSet = 2;
    // These are 48 bytes, while the face name field of a metafile font holds 32.
    font.faceName = "A face name that is longer than thirty-two bytes";
    b.CreateFont(font).SelectObject(1);
    // The third font changes just the name and the height; escapement, italic and the other
    // settings carry over from the second. The height -32768 has no positive counterpart in 16
    // bits.
    font.faceName = "";
    font.height = -32768;
    b.CreateFont(font).SelectObject(2);
    b.CreatePalette({{1, 2, 3}, {4, 5, 6}}).SelectObject(3).CreateRegion().SelectObject(4);
    // Slots 100 and 0xFFFF lie outside the table of 8 declared above. The rectangle after them is
    // drawn with whatever selection is left.
    b.SelectObject(0).SelectObject(100).SelectObject(0xFFFF).DeleteObject(0xFFFF).SelectObject(1);
    b.Rectangle({0, 0, 1, 1});
    b.Eof();
    return b;
}

MetafileBuilder State() {
    MetafileBuilder b;
    b.SetBkMode(1).SetBkMode(2).SetBkMode(-1).SetPolyFillMode(1).SetPolyFillMode(2);
    b.SetTextCharExtra(-5).SetTextCharExtra(32767).SetBkColor({1, 2, 3}).SetBkColor({1, 2, 3, 1});
    b.SetTextColor({10, 20, 30}).SetTextColor({10, 20, 30, 2}).SetRelAbs(1).SetRelAbs(2);
    for (int align : {0, 1, 2, 6, 8, 24, 0x100, 0xFFFF})
        b.SetTextAlign(static_cast<uint16_t>(align)).TextOut(1, 2, "a");
    b.IntersectClipRect({0, 0, 10, 10}).Rectangle({1, 2, 3, 4});
    b.Eof();
    return b;
}

// Sets a mapping, draws, then changes the mode and swaps the window extents before drawing again.
// The second mode is mode % 8 + 1, which stays within 1 to 8: mode 7 moves on to 8, mode 8 wraps
// to 1. The viewport extent is not set again after the change.
MetafileBuilder Mapping(int16_t mode, int16_t extX, int16_t extY) {
    MetafileBuilder b;
    b.SetMapMode(mode).SetWindowOrg(100, -100).SetWindowExt(extX, extY).SetViewportExt(640, 480);
    b.Rectangle({0, 0, 50, 50}).SetMapMode(static_cast<int16_t>(mode % 8 + 1));
    b.SetWindowExt(extY, extX).SetWindowOrg(-3, 7).Ellipse({0, 0, 50, 50});
    b.Eof();
    return b;
}

MetafileBuilder Text() {
    MetafileBuilder b;
    b.Objects(1);
    LogFont font;
    font.height = -30;
    b.CreateFont(font).SelectObject(0);
    // An empty string, one of three bytes, which needs padding because records are made of 16-bit
    // words, and one of 300, a length that does not fit in a byte.
    b.TextOut(10, 20, "").TextOut(-10, -20, "odd").TextOut(0, 0, std::string(300, 'x'));
    b.SetTextAlign(1).TextOut(5, 5, "at the current position");
    b.ExtTextOut(1, 2, 0, {0, 0, 0, 0}, "plain");
    // One spacing per character: six for this string, four for "both" below. The other calls give
    // no spacings.
    b.ExtTextOut(1, 2, 2, {10, 20, 30, 40}, "opaque", {5, 6, 7, 8, 9, 10});
    b.ExtTextOut(1, 2, 4, {-10, -20, 30, 40}, "clipped");
    b.ExtTextOut(1, 2, 6, {0, 0, 100, 100}, "both", {1, 2, 3, 4});
    b.ExtTextOut(1, 2, 0, {}, "");
    for (int format : {0, 1, 2, 4, 8, 16, 32, 0x400, 0xFFFF})
        b.DrawText(static_cast<uint16_t>(format), {0, 0, 200, 100}, "framed text\r\nsecond line");
    b.DrawText(0, {10, 10, 0, 0}, "");
    b.Eof();
    return b;
}

MetafileBuilder Escapes() {
    MetafileBuilder b;
    // The payload is three times the low three bits of the function number: 3 bytes for 1, 21 for
    // 15, none for 4096 and 21 for -1. Odd lengths and an empty one are thus both covered.
    for (int function : {1, 15, 23, 38, 4096, 4097, 4098, -1})
        b.Escape(static_cast<int16_t>(function), Bits(static_cast<size_t>(function & 7) * 3, 1));
    b.Rectangle({0, 0, 1, 1}).Eof();
    return b;
}

MetafileBuilder Bitmaps() {
    MetafileBuilder b;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        const auto depth = static_cast<uint16_t>(bits);
        DibSpec dib;
        dib.width = 5;
        dib.height = depth == 8 ? -3 : 3;
        dib.bitCount = depth;
        if (depth <= 8) {
            // Depth 4 names 3 colours and gets a 12-byte table. The other depths leave clrUsed at
            // 0, so the table must have its full size: 2 entries or 8 bytes for depth 1, 256
            // entries or 1024 bytes for depth 8.
            dib.clrUsed = depth == 4 ? 3 : 0;
            const size_t entries = dib.clrUsed ? dib.clrUsed : (1u << depth);
            dib.colourTable = Bits(entries * 4, static_cast<uint8_t>(depth));
        }
        b.StretchDib({10, 10, 50, 30}, {0, 0, 5, 3}, dib);
        b.DibStretchBlt({-10, -10, 5, 3}, {1, 1, 4, 2}, dib, 0x00EE0086);
    }
    DibSpec rle;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.colourTable = Bits(256 * 4, 3);
    rle.bits = {2, 1, 0, 0, 2, 2, 0, 1};
    b.StretchDib({0, 0, 2, 2}, {0, 0, 2, 2}, rle);
    DibSpec core;
    core.headerSize = 12;
    b.StretchDib({0, 0, 2, 2}, {0, 0, 2, 2}, core);
    DibSpec noSize;
    noSize.sizeImage = 0;
    b.StretchDib({0, 0, 2, 2}, {0, 0, 2, 2}, noSize);
    DibSpec bogus;
    // The header claims 2147483647 bytes of image, together with a negative width.
    bogus.sizeImage = 0x7FFFFFFF;
    bogus.width = -4;
    b.StretchDib({0, 0, 2, 2}, {0, 0, 2, 2}, bogus, 0);
    b.Eof();
    return b;
}

MetafileBuilder Palettes() {
    MetafileBuilder b;
    b.Objects(3);
    std::vector<Colour> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({static_cast<uint8_t>(i * 12), static_cast<uint8_t>(255 - i), 7,
                           static_cast<uint8_t>(i % 3)});
    b.CreatePalette(entries).SelectObject(0).CreatePalette({{9, 9, 9}}).SelectObject(1);
    b.SetTextColor({1, 0, 0, 1}).CreateBrush(0, {5, 0, 0, 1}, 0).SelectObject(2);
    b.Rectangle({0, 0, 10, 10}).Eof();
    return b;
}

// Records of the filter's functions and others, their parameters random
// words, the size field sometimes at odds with them.
MetafileBuilder RandomRecords(uint64_t seed) {
    static const uint16_t kFunctions[] = {
        0x0102, 0x0103, 0x0105, 0x0106, 0x0108, 0x012D, 0x012E, 0x0142, 0x01F0, 0x01F9, 0x0201,
        0x0209, 0x020B, 0x020C, 0x020E, 0x0213, 0x0214, 0x02FA, 0x02FB, 0x02FC, 0x0324, 0x0325,
        0x0418, 0x0419, 0x041B, 0x041F, 0x0521, 0x0538, 0x061C, 0x061D, 0x0626, 0x062F, 0x06FF,
        0x0817, 0x081A, 0x0830, 0x0A32, 0x0B41, 0x0F43, 0x00F7, 0x0234, 0x0416, 0x0940, 0x0DDD};
    // The whole file follows from the seed. Adding, removing or reordering a draw changes
    // everything drawn after it, and so the contents of the random cases.
    Random random(seed);
    MetafileBuilder b;
    b.Objects(static_cast<uint16_t>(random.Range(0, 6)));
    const int records = random.Range(5, 60);
    for (int r = 0; r < records; ++r) {
        // Dividing by 2 gives the number of entries because they are uint16_t; a wider element
        // type would need another divisor.
        const uint16_t function = kFunctions[random.Next() % (sizeof kFunctions / 2)];
        std::vector<uint16_t> words(static_cast<size_t>(random.Range(0, 24)));
        for (uint16_t &word : words) {
            // Of eight picks, one gives all ones, one the lowest signed value, three a small
            // number that can pass as a count, mode or index, and three any 16 bits.
            const uint32_t pick = random.Next() % 8;
            word = pick == 0   ? 0xFFFF
                   : pick == 1 ? 0x8000
                   : pick < 5  ? static_cast<uint16_t>(random.Range(0, 8))
                               : static_cast<uint16_t>(random.Next());
        }
        // About one record in ten gets a size field drawn apart from its parameters, from 0 to 39
        // words. Sizes below 3 do not even cover the record's own header. The words are split low
        // byte first, so 0x1234 becomes 0x34, 0x12.
        if (random.Next() % 10 == 0) {
            std::vector<uint8_t> params;
            for (uint16_t word : words) {
                params.push_back(static_cast<uint8_t>(word));
                params.push_back(static_cast<uint8_t>(word >> 8));
            }
            b.RecordWithSize(random.Next() % 40, function, params);
        } else {
            b.Record(function, words);
        }
    }
    // About a third of the files stop without an end record.
    if (random.Next() % 3 != 0)
        b.Eof();
    return b;
}

// Shortens its own copy. The comparison keeps resize from growing it, which would pad the file
// with zero bytes.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length < bytes.size() ? length : bytes.size());
    return bytes;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto add = [&cases](std::string name, std::vector<uint8_t> bytes) {
        cases.push_back({std::move(name), std::move(bytes)});
    };
    add("shapes", Shapes().Bytes());
    for (int count : {1, 2, 127, 128, 129, 256, 300})
        add("lines-" + std::to_string(count), Lines(count).Bytes());
    add("polygon-set-3", PolygonSet(3, 5).Bytes());
    add("polygon-set-130", PolygonSet(130, 3).Bytes());
    add("polygon-set-long-members", PolygonSet(4, 200).Bytes());
    add("objects", Objects().Bytes());
    add("state", State().Bytes());
    // Modes 1 to 8 are the ones Windows defines; 0 and 9 lie just outside.
    for (int16_t mode = 0; mode <= 9; ++mode)
        add("mapping-" + std::to_string(mode), Mapping(mode, 1000, -750).Bytes());
    add("mapping-zero-extent", Mapping(8, 0, 0).Bytes());
    add("mapping-negative-extent", Mapping(7, -32768, 32767).Bytes());
    add("text", Text().Bytes());
    add("escapes", Escapes().Bytes());
    add("bitmaps", Bitmaps().Bytes());
    add("palettes", Palettes().Bytes());

    // Framings and headers.
    add("placeable",
        Shapes().PlaceableBounds({-100, -50, 900, 700}, 2540).Bytes(Framing::Placeable));
    add("prefix8", Shapes().Bytes(Framing::Prefix8));
    add("header-12-words", Shapes().HeaderWords(12).Bytes());
    add("header-no-objects", Objects().Objects(0).Bytes());
    MetafileBuilder trailing = Shapes();
    trailing.Raw({1, 2, 3, 4, 5});
    add("bytes-after-end", trailing.Bytes());
    // The rectangle and the second end record stand behind a first end record.
    MetafileBuilder unknown;
    unknown.Record(0x0DDD, {1, 2, 3}).Record(wmfs::META_EOF, {}).Rectangle({1, 1, 2, 2}).Eof();
    add("unknown-functions", unknown.Bytes());
    MetafileBuilder zero;
    zero.Rectangle({1, 1, 2, 2})
        .RecordWithSize(0, wmfs::META_RECTANGLE)
        .Rectangle({3, 3, 4, 4})
        .Eof();
    add("zero-size-record", zero.Bytes());
    // The size counts 16-bit words. Doubled to bytes, 0xFFFFFFFF needs 33 bits and would wrap to
    // 0xFFFFFFFE in 32.
    MetafileBuilder huge;
    huge.Rectangle({1, 1, 2, 2})
        .RecordWithSize(0xFFFFFFFF, wmfs::META_RECTANGLE, {1, 0, 2, 0})
        .Eof();
    add("huge-size-record", huge.Bytes());
    MetafileBuilder noEnd;
    noEnd.Rectangle({1, 1, 2, 2}).Polyline(Zigzag(5, 0));
    add("no-end-record", noEnd.Bytes());
    add("empty", {});
    add("header-only", MetafileBuilder().Bytes());

    // The sample-like shapes file cut at many lengths, through every kind
    // of record and inside the header.
    const std::vector<uint8_t> whole = Text().Bytes();
    // Lengths go 0, 3, 6 up to 42, then 95, 148 and on. Both steps are odd, so cuts fall between
    // words as well as in the middle of one.
    for (size_t length = 0; length < whole.size(); length += length < 40 ? 3 : 53)
        add("cut-text-" + std::to_string(length), Cut(whole, length));
    const std::vector<uint8_t> bitmaps = Bitmaps().Bytes();
    for (size_t length = 30; length < bitmaps.size(); length += 397)
        add("cut-bitmaps-" + std::to_string(length), Cut(bitmaps, length));

    // The benchmark mixes, small.
    const std::pair<const char *, Mix> mixes[] = {{"polyline", Mix::Polyline},
                                                  {"small", Mix::Small},
                                                  {"text", Mix::Text},
                                                  {"bitmap", Mix::Bitmap}};
    for (const auto &[name, mix] : mixes) {
        MetafileBuilder b;
        b.Objects(MixObjects(mix));
        StartMix(b, mix);
        // Seeded afresh for every mix, so adding or reordering mixes leaves the other files as
        // they were.
        Random random(7);
        for (int step = 0; step < 200; ++step)
            AddMixStep(b, mix, random);
        b.Eof();
        add(std::string("mix-") + name, b.Bytes());
    }

    for (uint64_t seed = 1; seed <= 60; ++seed)
        add("random-" + std::to_string(seed), RandomRecords(seed).Bytes());
    return cases;
}

} // namespace

// Returns 2 for a wrong call, 1 at the first file that cannot be written and 0 otherwise. DIR must
// exist, as opening a file does not create it. Files written before a failure stay in place.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wmfslice-make-trace-cases DIR\n");
        return 2;
    }
    for (const Case &c : Cases()) {
        const std::string path = std::string(argv[1]) + "/" + c.name + ".wmf";
        // Binary mode keeps Windows from writing a CR before every byte 0x0A, which would change
        // the metafile.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(c.bytes.data()),
                  static_cast<std::streamsize>(c.bytes.size()));
        // A failed open is caught here too, since writing to a failed stream leaves it failed.
        if (!out) {
            std::fprintf(stderr, "wmfslice-make-trace-cases: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
