/*
 * Encodes metafile records as little-endian bytes in one growing buffer. The typed methods lay out
 * their parameters in file order and pass them through Record or RecordBytes to RecordWithSize,
 * which writes the size and function and tracks the largest record; Raw goes around that. Bytes
 * puts a header with computed sizes in front of a copy of the buffer, while TakeRecords empties it
 * for callers that write in pieces. Values are not checked against each other, and the end record
 * is there only if the caller adds it with Eof.
 */
#include "wmfslice_builder/metafile_builder.h"

#include <algorithm>
#include <cstdlib>

namespace wmfs::build {
namespace {

// Low byte first, whatever the machine: 0x1234 becomes 34 12. Bits above 16 are dropped, so a
// count or size of 65536 passed in here is written as 0.
void Put16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The low word goes first, so 0x00CC0020 becomes 20 00 CC 00.
void Put32(std::vector<uint8_t> &out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutColour(std::vector<uint8_t> &out, Colour c) {
    // One byte at a time: GCC 12 at -O3 takes an insert of the four into an
    // empty vector for an overflow (-Wstringop-overflow).
    for (const uint8_t byte : {c.red, c.green, c.blue, c.flags})
        out.push_back(byte);
}

// With pad, a zero byte after an odd-length text keeps the next field on a word boundary. The
// callers write text.size() as the length, so the pad byte is not counted in it.
void PutString(std::vector<uint8_t> &out, std::string_view text, bool pad) {
    out.insert(out.end(), text.begin(), text.end());
    if (pad && (text.size() & 1))
        out.push_back(0);
}

// Keeps the low 16 bits, so a negative coordinate is stored in two's complement: -1 becomes
// 0xFFFF.
uint16_t U16(int32_t v) { return static_cast<uint16_t>(v); }

// A blit's source as bitmap records store it: its size first where the
// record stretches, then y and x.
void PutSource(std::vector<uint8_t> &out, Box source, bool withSize) {
    // Without withSize the width and height of source are ignored; callers that have none pass
    // zeros.
    if (withSize)
        for (int16_t v : {source.height, source.width})
            Put16(out, U16(v));
    for (int16_t v : {source.y, source.x})
        Put16(out, U16(v));
}

// A destination as bitmap records store it: height, width, y, x.
void PutDestination(std::vector<uint8_t> &out, Box dest) {
    for (int16_t v : {dest.height, dest.width, dest.y, dest.x})
        Put16(out, U16(v));
}

} // namespace

// The count goes into the header as given; it is not derived from the objects created.
MetafileBuilder &MetafileBuilder::Objects(uint16_t count) {
    objects_ = count;
    return *this;
}

// Sets what the header says of its own length; HeaderBytes decides how many bytes are really
// written for it.
MetafileBuilder &MetafileBuilder::HeaderWords(uint16_t words) {
    headerWords_ = words;
    return *this;
}

// Used only when Bytes is asked for Framing::Placeable.
MetafileBuilder &MetafileBuilder::PlaceableBounds(Rect bounds, uint16_t unitsPerInch) {
    placeableBounds_ = bounds;
    placeableInch_ = unitsPerInch;
    return *this;
}

// All records except Raw bytes end up here. sizeWords counts the whole record, with 2 words for
// the size itself and 1 for the function, and is not compared with params, so a caller can make a
// record that claims more or less than it holds. The maximum follows the claimed size.
MetafileBuilder &MetafileBuilder::RecordWithSize(uint32_t sizeWords, uint16_t function,
                                                 const std::vector<uint8_t> &params) {
    Put32(records_, sizeWords);
    Put16(records_, function);
    records_.insert(records_.end(), params.begin(), params.end());
    maxRecordWords_ = std::max(maxRecordWords_, sizeWords);
    return *this;
}

MetafileBuilder &MetafileBuilder::RecordBytes(uint16_t function,
                                              const std::vector<uint8_t> &params) {
    // Sizes are in words, so an odd byte count needs a pad byte: 5 parameter bytes become 6, and
    // the size is 3 + 3 = 6 words.
    std::vector<uint8_t> padded = params;
    if (padded.size() & 1)
        padded.push_back(0);
    return RecordWithSize(static_cast<uint32_t>(3 + padded.size() / 2), function, padded);
}

MetafileBuilder &MetafileBuilder::Record(uint16_t function, const std::vector<uint16_t> &words) {
    std::vector<uint8_t> params;
    for (uint16_t w : words)
        Put16(params, w);
    return RecordBytes(function, params);
}

// The list takes int32_t so that signed coordinates and unsigned indexes can stand in one call
// without a narrowing error; each is then cut to 16 bits.
MetafileBuilder &MetafileBuilder::Record(uint16_t function, std::initializer_list<int32_t> words) {
    std::vector<uint16_t> list;
    for (int32_t w : words)
        list.push_back(U16(w));
    return Record(function, list);
}

// Adds to the file size that Bytes computes but leaves the largest record size alone.
MetafileBuilder &MetafileBuilder::Raw(const std::vector<uint8_t> &bytes) {
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    return *this;
}

// A record without parameters is 3 words long, here the bytes 03 00 00 00 00 00.
MetafileBuilder &MetafileBuilder::Eof() { return Record(META_EOF, std::vector<uint16_t>{}); }

MetafileBuilder &MetafileBuilder::SetBkMode(int16_t mode) { return Record(META_SETBKMODE, {mode}); }
MetafileBuilder &MetafileBuilder::SetPolyFillMode(int16_t mode) {
    return Record(META_SETPOLYFILLMODE, {mode});
}
MetafileBuilder &MetafileBuilder::SetTextCharExtra(int16_t extra) {
    return Record(META_SETTEXTCHAREXTRA, {extra});
}
MetafileBuilder &MetafileBuilder::SetMapMode(int16_t mode) {
    return Record(META_SETMAPMODE, {mode});
}
MetafileBuilder &MetafileBuilder::SetRelAbs(int16_t mode) { return Record(META_SETRELABS, {mode}); }
MetafileBuilder &MetafileBuilder::SetTextAlign(uint16_t mode) {
    return Record(META_SETTEXTALIGN, {mode});
}
// Most fixed-size records store their arguments from last to first, so y precedes x and height
// precedes width: SetWindowExt(10000, 5000) writes 5000, then 10000. Swapping them still gives a
// well-formed record, only with the axes exchanged.
MetafileBuilder &MetafileBuilder::SetWindowOrg(int16_t x, int16_t y) {
    return Record(META_SETWINDOWORG, {y, x});
}
MetafileBuilder &MetafileBuilder::SetWindowExt(int16_t width, int16_t height) {
    return Record(META_SETWINDOWEXT, {height, width});
}
MetafileBuilder &MetafileBuilder::SetViewportExt(int16_t width, int16_t height) {
    return Record(META_SETVIEWPORTEXT, {height, width});
}
// A rectangle is reversed in the same way, bottom first and left last.
MetafileBuilder &MetafileBuilder::IntersectClipRect(Rect r) {
    return Record(META_INTERSECTCLIPRECT, {r.bottom, r.right, r.top, r.left});
}

MetafileBuilder &MetafileBuilder::SaveDc() { return Record(META_SAVEDC, std::vector<uint16_t>{}); }
// A negative level counts back from the latest save, so -1, stored as 0xFFFF, restores the last
// one.
MetafileBuilder &MetafileBuilder::RestoreDc(int16_t level) {
    return Record(META_RESTOREDC, {level});
}
MetafileBuilder &MetafileBuilder::SetRop2(int16_t mode) { return Record(META_SETROP2, {mode}); }
MetafileBuilder &MetafileBuilder::ExcludeClipRect(Rect r) {
    return Record(META_EXCLUDECLIPRECT, {r.bottom, r.right, r.top, r.left});
}
MetafileBuilder &MetafileBuilder::OffsetClipRgn(int16_t x, int16_t y) {
    return Record(META_OFFSETCLIPRGN, {y, x});
}
MetafileBuilder &MetafileBuilder::SelectClipRegion(uint16_t index) {
    return Record(META_SELECTCLIPREGION, {index});
}
MetafileBuilder &MetafileBuilder::SetViewportOrg(int16_t x, int16_t y) {
    return Record(META_SETVIEWPORTORG, {y, x});
}
MetafileBuilder &MetafileBuilder::OffsetWindowOrg(int16_t x, int16_t y) {
    return Record(META_OFFSETWINDOWORG, {y, x});
}
MetafileBuilder &MetafileBuilder::OffsetViewportOrg(int16_t x, int16_t y) {
    return Record(META_OFFSETVIEWPORTORG, {y, x});
}
// The reversal also puts each denominator ahead of its numerator, with the y pair first.
MetafileBuilder &MetafileBuilder::ScaleWindowExt(int16_t xNum, int16_t xDenom, int16_t yNum,
                                                 int16_t yDenom) {
    return Record(META_SCALEWINDOWEXT, {yDenom, yNum, xDenom, xNum});
}
MetafileBuilder &MetafileBuilder::ScaleViewportExt(int16_t xNum, int16_t xDenom, int16_t yNum,
                                                   int16_t yDenom) {
    return Record(META_SCALEVIEWPORTEXT, {yDenom, yNum, xDenom, xNum});
}
MetafileBuilder &MetafileBuilder::SetTextJustification(int16_t breakExtra, int16_t breakCount) {
    return Record(META_SETTEXTJUSTIFICATION, {breakCount, breakExtra});
}

// A colour is four bytes rather than a 16-bit word, so it takes the RecordBytes way; the record
// comes to 3 + 2 = 5 words.
MetafileBuilder &MetafileBuilder::SetBkColor(Colour colour) {
    std::vector<uint8_t> p;
    PutColour(p, colour);
    return RecordBytes(META_SETBKCOLOR, p);
}

MetafileBuilder &MetafileBuilder::SetTextColor(Colour colour) {
    std::vector<uint8_t> p;
    PutColour(p, colour);
    return RecordBytes(META_SETTEXTCOLOR, p);
}

MetafileBuilder &MetafileBuilder::Escape(int16_t function, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> p;
    Put16(p, U16(function));
    // The length of the data as given, before padding. With 3 bytes the field says 3, the
    // parameters grow from 7 to 8 bytes and the record is 7 words long.
    Put16(p, static_cast<uint32_t>(data.size()));
    p.insert(p.end(), data.begin(), data.end());
    return RecordBytes(META_ESCAPE, p);
}

MetafileBuilder &MetafileBuilder::CreatePen(int16_t style, int16_t width, Colour colour) {
    std::vector<uint8_t> p;
    Put16(p, U16(style));
    Put16(p, U16(width));
    // The pen width is stored as a point whose y is unused; leaving this word out would shift the
    // colour.
    Put16(p, 0);
    PutColour(p, colour);
    return RecordBytes(META_CREATEPENINDIRECT, p);
}

MetafileBuilder &MetafileBuilder::CreateBrush(int16_t style, Colour colour, int16_t hatch) {
    std::vector<uint8_t> p;
    Put16(p, U16(style));
    PutColour(p, colour);
    Put16(p, U16(hatch));
    return RecordBytes(META_CREATEBRUSHINDIRECT, p);
}

MetafileBuilder &MetafileBuilder::CreatePatternBrush() {
    // A bitmap16 of 8x8 at 1 bit per pixel, a reserved block, then bits.
    std::vector<uint8_t> p;
    Put16(p, 0);    // type
    Put16(p, 8);    // width
    Put16(p, 8);    // height
    Put16(p, 2);    // width in bytes
    p.push_back(1); // planes
    p.push_back(1); // bits per pixel
    p.insert(p.end(), 18, 0);
    // 8 rows of 2 bytes each; 0xAA sets alternate pixels.
    p.insert(p.end(), 16, 0xAA);
    return RecordBytes(META_CREATEPATTERNBRUSH, p);
}

MetafileBuilder &MetafileBuilder::CreateDibPatternBrush() {
    std::vector<uint8_t> p;
    Put16(p, 5); // BS_DIBPATTERNPT
    Put16(p, 0); // DIB_RGB_COLORS
    DibSpec dib;
    dib.width = 8;
    dib.height = 8;
    dib.bitCount = 1;
    // One bit per pixel needs two table entries of 4 bytes, black and white. The bits stay empty,
    // so DibBytes adds 8 rows of 4 zero bytes.
    dib.colourTable = {0, 0, 0, 0, 255, 255, 255, 0};
    const auto bytes = DibBytes(dib);
    p.insert(p.end(), bytes.begin(), bytes.end());
    return RecordBytes(META_DIBCREATEPATTERNBRUSH, p);
}

MetafileBuilder &MetafileBuilder::CreateFont(const LogFont &f) {
    std::vector<uint8_t> p;
    for (int16_t v : {f.height, f.width, f.escapement, f.orientation, f.weight})
        Put16(p, U16(v));
    p.insert(p.end(), {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision,
                       f.clipPrecision, f.quality, f.pitchAndFamily});
    // The name field holds at most 32 bytes. A shorter name gets a terminating zero, so "Arial"
    // takes 6 bytes after the 18 fixed ones; a name of 32 or more fills the field and has no
    // terminator.
    PutString(p, f.faceName.substr(0, 32), false);
    if (f.faceName.size() < 32)
        p.push_back(0);
    return RecordBytes(META_CREATEFONTINDIRECT, p);
}

MetafileBuilder &MetafileBuilder::CreatePalette(const std::vector<Colour> &entries) {
    std::vector<uint8_t> p;
    Put16(p, 0x300);
    Put16(p, static_cast<uint32_t>(entries.size()));
    for (const Colour &c : entries)
        PutColour(p, c);
    return RecordBytes(META_CREATEPALETTE, p);
}

// Ten zero words, 13 words with the record's head: a region without bounds or scans.
MetafileBuilder &MetafileBuilder::CreateRegion() {
    std::vector<uint8_t> p(20, 0);
    return RecordBytes(META_CREATEREGION, p);
}

MetafileBuilder &MetafileBuilder::CreateRegion(Rect bounds, const std::vector<RegionScan> &scans,
                                               bool shortObjectCount) {
    // The scans are encoded first because the fixed fields in front of them need their total size
    // and the largest count.
    std::vector<uint8_t> body; // the scans, behind the fixed fields
    uint16_t maxScan = 0;
    for (const RegionScan &scan : scans) {
        // Counts coordinates, not spans: two spans give 4. The same number is written again behind
        // the coordinates of the scan.
        const auto count = static_cast<uint16_t>(2 * scan.spans.size());
        maxScan = std::max(maxScan, count);
        Put16(body, count);
        Put16(body, U16(scan.top));
        Put16(body, U16(scan.bottom));
        for (const auto &[left, right] : scan.spans) {
            Put16(body, U16(left));
            Put16(body, U16(right));
        }
        Put16(body, count);
    }
    std::vector<uint8_t> p;
    Put16(p, 0); // nextInChain
    Put16(p, 6); // the region object type
    if (shortObjectCount)
        Put16(p, 0);
    else
        Put32(p, 0);
    // What p holds so far plus the fields still to come: the size itself (2), the two counts (4)
    // and the bounds (8). That is 8 + 14 = 22 bytes, or 20 with the short object count. One scan
    // of one span adds 12, for a size of 34. A field added below must be added here too.
    const size_t fixed = p.size() + 2 + 4 + 8;
    Put16(p, static_cast<uint32_t>(fixed + body.size())); // the region's size in bytes
    Put16(p, static_cast<uint32_t>(scans.size()));
    Put16(p, maxScan);
    for (int16_t v : {bounds.left, bounds.top, bounds.right, bounds.bottom})
        Put16(p, U16(v));
    p.insert(p.end(), body.begin(), body.end());
    return RecordBytes(META_CREATEREGION, p);
}

// index is a slot of the reader's object table, where a new object takes the lowest free slot. The
// builder keeps no such table, so the caller has to follow the numbering.
MetafileBuilder &MetafileBuilder::SelectObject(uint16_t index) {
    return Record(META_SELECTOBJECT, {index});
}
MetafileBuilder &MetafileBuilder::DeleteObject(uint16_t index) {
    return Record(META_DELETEOBJECT, {index});
}

// Stored y first, unlike the points of Polyline and Polygon.
MetafileBuilder &MetafileBuilder::MoveTo(int16_t x, int16_t y) {
    return Record(META_MOVETO, {y, x});
}
MetafileBuilder &MetafileBuilder::LineTo(int16_t x, int16_t y) {
    return Record(META_LINETO, {y, x});
}

// The count comes first, then the points in order with x before y. Two points make 1 + 4 parameter
// words and a record of 8.
MetafileBuilder &MetafileBuilder::Polyline(const std::vector<Point> &points) {
    std::vector<uint16_t> w{static_cast<uint16_t>(points.size())};
    for (const Point &pt : points) {
        w.push_back(U16(pt.x));
        w.push_back(U16(pt.y));
    }
    return Record(META_POLYLINE, w);
}

// Same layout as Polyline; the reader closes the figure, so the first point need not be repeated.
MetafileBuilder &MetafileBuilder::Polygon(const std::vector<Point> &points) {
    std::vector<uint16_t> w{static_cast<uint16_t>(points.size())};
    for (const Point &pt : points) {
        w.push_back(U16(pt.x));
        w.push_back(U16(pt.y));
    }
    return Record(META_POLYGON, w);
}

// All the point counts come before the first point, hence the two loops. A triangle and a square
// give 2, 3, 4 and then 7 points: 17 parameter words, 20 with the record's head.
MetafileBuilder &MetafileBuilder::PolyPolygon(const std::vector<std::vector<Point>> &polygons) {
    std::vector<uint16_t> w{static_cast<uint16_t>(polygons.size())};
    for (const auto &poly : polygons)
        w.push_back(static_cast<uint16_t>(poly.size()));
    for (const auto &poly : polygons)
        for (const Point &pt : poly) {
            w.push_back(U16(pt.x));
            w.push_back(U16(pt.y));
        }
    return Record(META_POLYPOLYGON, w);
}

MetafileBuilder &MetafileBuilder::Rectangle(Rect r) {
    return Record(META_RECTANGLE, {r.bottom, r.right, r.top, r.left});
}
MetafileBuilder &MetafileBuilder::Ellipse(Rect r) {
    return Record(META_ELLIPSE, {r.bottom, r.right, r.top, r.left});
}
// The corner size stands in front of the rectangle, height before width.
MetafileBuilder &MetafileBuilder::RoundRect(Rect r, int16_t cw, int16_t ch) {
    return Record(META_ROUNDRECT, {ch, cw, r.bottom, r.right, r.top, r.left});
}
// Reversed as a whole: the end point, the start point, then the rectangle. Pie and Chord share
// this layout.
MetafileBuilder &MetafileBuilder::Arc(Rect r, Point s, Point e) {
    return Record(META_ARC, {e.y, e.x, s.y, s.x, r.bottom, r.right, r.top, r.left});
}
MetafileBuilder &MetafileBuilder::Pie(Rect r, Point s, Point e) {
    return Record(META_PIE, {e.y, e.x, s.y, s.x, r.bottom, r.right, r.top, r.left});
}
MetafileBuilder &MetafileBuilder::Chord(Rect r, Point s, Point e) {
    return Record(META_CHORD, {e.y, e.x, s.y, s.x, r.bottom, r.right, r.top, r.left});
}

// The colour was the last argument, so it leads the record, with its bytes in their own order.
MetafileBuilder &MetafileBuilder::SetPixel(int16_t x, int16_t y, Colour colour) {
    std::vector<uint8_t> p;
    PutColour(p, colour);
    Put16(p, U16(y));
    Put16(p, U16(x));
    return RecordBytes(META_SETPIXEL, p);
}

MetafileBuilder &MetafileBuilder::FloodFill(int16_t x, int16_t y, Colour colour) {
    std::vector<uint8_t> p;
    PutColour(p, colour);
    Put16(p, U16(y));
    Put16(p, U16(x));
    return RecordBytes(META_FLOODFILL, p);
}

MetafileBuilder &MetafileBuilder::PatBlt(int16_t x, int16_t y, int16_t width, int16_t height,
                                         uint32_t rop) {
    std::vector<uint8_t> p;
    // The raster operation is a 32-bit value and leads the record, as in the bitmap blits below.
    Put32(p, rop);
    for (int16_t v : {height, width, y, x})
        Put16(p, U16(v));
    return RecordBytes(META_PATBLT, p);
}

// The position follows the string, so a reader finds it by rounding the length up to even. "abc"
// gives the length 3, four bytes of text with the pad, then y and x: 10 bytes, a record of 8
// words.
MetafileBuilder &MetafileBuilder::TextOut(int16_t x, int16_t y, std::string_view text) {
    std::vector<uint8_t> p;
    Put16(p, static_cast<uint32_t>(text.size()));
    PutString(p, text, true);
    Put16(p, U16(y));
    Put16(p, U16(x));
    return RecordBytes(META_TEXTOUT, p);
}

MetafileBuilder &MetafileBuilder::ExtTextOut(int16_t x, int16_t y, uint16_t options, Rect rect,
                                             std::string_view text,
                                             const std::vector<int16_t> &widths) {
    std::vector<uint8_t> p;
    Put16(p, U16(y));
    Put16(p, U16(x));
    Put16(p, static_cast<uint32_t>(text.size()));
    Put16(p, options);
    // Bits 2 and 4 are the opaque and clipped flags. Without either, rect is ignored and the
    // string follows options directly, so a reader must test the same bits to find the text.
    if (options & 6)
        for (int16_t v : {rect.left, rect.top, rect.right, rect.bottom})
            Put16(p, U16(v));
    PutString(p, text, true);
    // The widths start on a word boundary thanks to the pad. Their number is not stored or
    // checked; a reader learns from the record size whether any are there.
    for (int16_t w : widths)
        Put16(p, U16(w));
    return RecordBytes(META_EXTTEXTOUT, p);
}

// Unlike the shape records, the rectangle here runs from left to bottom, in front of the text.
MetafileBuilder &MetafileBuilder::DrawText(uint16_t format, Rect rect, std::string_view text) {
    std::vector<uint8_t> p;
    Put16(p, format);
    Put16(p, static_cast<uint32_t>(text.size()));
    for (int16_t v : {rect.left, rect.top, rect.right, rect.bottom})
        Put16(p, U16(v));
    PutString(p, text, true);
    return RecordBytes(META_DRAWTEXT, p);
}

std::vector<uint8_t> MetafileBuilder::DibBytes(const DibSpec &dib) {
    // Rows end on a 4-byte boundary: 2 pixels of 24 bits are 48 bits, rounded up to 64, or 8
    // bytes. The absolute values let a negative height, which marks a top-down bitmap, give the
    // same image size while the header keeps the sign.
    const uint32_t rowBytes =
        ((static_cast<uint32_t>(std::abs(dib.width)) * dib.bitCount + 31) / 32) * 4;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(std::abs(dib.height));
    std::vector<uint8_t> out;
    Put32(out, dib.headerSize);
    Put32(out, static_cast<uint32_t>(dib.width));
    Put32(out, static_cast<uint32_t>(dib.height));
    Put16(out, 1);
    Put16(out, dib.bitCount);
    Put32(out, dib.compression);
    // With a negative sizeImage the field tells the number of bits bytes that follow, given or
    // filled in. Any other value is written as it is, even if it disagrees with them.
    Put32(out, dib.sizeImage < 0
                   ? (dib.bits.empty() ? imageBytes : static_cast<uint32_t>(dib.bits.size()))
                   : static_cast<uint32_t>(dib.sizeImage));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, dib.clrUsed);
    Put32(out, 0); // biClrImportant
    // A longer header is filled up with zeros, 68 of them for a headerSize of 108. A smaller value
    // changes only the size field: the 40 bytes are written all the same.
    if (dib.headerSize > 40)
        out.insert(out.end(), dib.headerSize - 40, 0);
    out.insert(out.end(), dib.colourTable.begin(), dib.colourTable.end());
    // The zero bits come from width, height and bitCount alone; compression plays no part.
    if (dib.bits.empty())
        out.insert(out.end(), imageBytes, 0);
    else
        out.insert(out.end(), dib.bits.begin(), dib.bits.end());
    return out;
}

// The colour-use word after the raster operation sets this record apart from DibStretchBlt. It
// puts the bitmap 22 bytes into the parameters, against 20 there.
MetafileBuilder &MetafileBuilder::StretchDib(Box dest, Box source, const DibSpec &dib,
                                             uint32_t rop) {
    std::vector<uint8_t> p;
    Put32(p, rop);
    Put16(p, 0); // DIB_RGB_COLORS
    PutSource(p, source, true);
    PutDestination(p, dest);
    const auto bytes = DibBytes(dib);
    p.insert(p.end(), bytes.begin(), bytes.end());
    return RecordBytes(META_STRETCHDIB, p);
}

MetafileBuilder &MetafileBuilder::DibStretchBlt(Box dest, Box source, const DibSpec &dib,
                                                uint32_t rop) {
    std::vector<uint8_t> p;
    Put32(p, rop);
    PutSource(p, source, true);
    PutDestination(p, dest);
    const auto bytes = DibBytes(dib);
    p.insert(p.end(), bytes.begin(), bytes.end());
    return RecordBytes(META_DIBSTRETCHBLT, p);
}

// The region records keep the order region, then brush; only FrameRegion's height and width are
// turned round.
MetafileBuilder &MetafileBuilder::FillRegion(uint16_t region, uint16_t brush) {
    return Record(META_FILLREGION, {region, brush});
}
MetafileBuilder &MetafileBuilder::PaintRegion(uint16_t region) {
    return Record(META_PAINTREGION, {region});
}
MetafileBuilder &MetafileBuilder::FrameRegion(uint16_t region, uint16_t brush, int16_t width,
                                              int16_t height) {
    return Record(META_FRAMEREGION, {region, brush, height, width});
}
MetafileBuilder &MetafileBuilder::InvertRegion(uint16_t region) {
    return Record(META_INVERTREGION, {region});
}
MetafileBuilder &MetafileBuilder::ExtFloodFill(int16_t x, int16_t y, Colour colour, uint16_t mode) {
    std::vector<uint8_t> p;
    // The fill mode leads the record, ahead of the fields that FloodFill writes.
    Put16(p, mode);
    PutColour(p, colour);
    Put16(p, U16(y));
    Put16(p, U16(x));
    return RecordBytes(META_EXTFLOODFILL, p);
}

MetafileBuilder &MetafileBuilder::DibBitBlt(Box dest, Point source, const DibSpec &dib,
                                            uint32_t rop) {
    std::vector<uint8_t> p;
    Put32(p, rop);
    // The zeros only fill the Box and are not written, so 16 bytes stand in front of the bitmap.
    PutSource(p, Box{source.x, source.y, 0, 0}, false);
    PutDestination(p, dest);
    const auto bytes = DibBytes(dib);
    p.insert(p.end(), bytes.begin(), bytes.end());
    return RecordBytes(META_DIBBITBLT, p);
}

MetafileBuilder &MetafileBuilder::SetDibToDev(Box dest, Point dibOrigin, uint16_t startScan,
                                              uint16_t scanCount, const DibSpec &dib) {
    std::vector<uint8_t> p;
    Put16(p, 0); // DIB_RGB_COLORS
    // The scan count comes before the first scan, the reverse of the parameter order. There is no
    // raster operation in this record.
    Put16(p, scanCount);
    Put16(p, startScan);
    PutSource(p, Box{dibOrigin.x, dibOrigin.y, 0, 0}, false);
    PutDestination(p, dest);
    const auto bytes = DibBytes(dib);
    p.insert(p.end(), bytes.begin(), bytes.end());
    return RecordBytes(META_SETDIBTODEV, p);
}

namespace {

// Writes a 10-byte head and then the bits, with no colour table.
void PutDeviceBitmap(std::vector<uint8_t> &p, const DeviceBitmap &bitmap) {
    Put16(p, 0); // bmType
    Put16(p, U16(bitmap.width));
    Put16(p, U16(bitmap.height));
    Put16(p, U16(bitmap.widthBytes));
    p.push_back(bitmap.planes);
    p.push_back(bitmap.bitsPixel);
    if (bitmap.bits.empty())
        p.insert(p.end(), static_cast<size_t>(std::max(0, bitmap.widthBytes * bitmap.height)), 0);
    else
        p.insert(p.end(), bitmap.bits.begin(), bitmap.bits.end());
}

} // namespace

MetafileBuilder &MetafileBuilder::BitBlt(Box dest, Point source, const DeviceBitmap &bitmap,
                                         uint32_t rop) {
    std::vector<uint8_t> p;
    Put32(p, rop);
    PutSource(p, Box{source.x, source.y, 0, 0}, false);
    PutDestination(p, dest);
    PutDeviceBitmap(p, bitmap);
    return RecordBytes(META_BITBLT, p);
}

// The source size is written here but not in BitBlt, so the bitmap starts 20 bytes into the
// parameters instead of 16.
MetafileBuilder &MetafileBuilder::StretchBlt(Box dest, Box source, const DeviceBitmap &bitmap,
                                             uint32_t rop) {
    std::vector<uint8_t> p;
    Put32(p, rop);
    PutSource(p, source, true);
    PutDestination(p, dest);
    PutDeviceBitmap(p, bitmap);
    return RecordBytes(META_STRETCHBLT, p);
}

MetafileBuilder &MetafileBuilder::BlitWithoutBitmap(uint16_t function, Box dest, Box source,
                                                    uint32_t rop) {
    std::vector<uint8_t> p;
    Put32(p, rop);
    // The high byte of a function number gives its parameter words. 0x0B marks the two stretching
    // blits: 2 words of raster operation, 4 of source, 1 reserved and 4 of destination make 11,
    // and the size is 14. The other two leave out the source size: 9 words, size 12.
    PutSource(p, source, (function >> 8) == 0x0B);
    Put16(p, 0); // reserved
    PutDestination(p, dest);
    return RecordBytes(function, p);
}

std::vector<uint8_t> MetafileBuilder::TakeRecords() {
    std::vector<uint8_t> out;
    // Leaves the buffer empty but keeps the largest record size, which a header written after the
    // last piece still needs. Offset starts again from the header's end.
    out.swap(records_);
    return out;
}

// Always 9 words, 18 bytes, whatever HeaderWords was set to, so a placeholder can be overwritten
// in place. The caller supplies the total, which includes these 9 words.
std::vector<uint8_t> MetafileBuilder::Header(uint32_t totalWords, uint16_t objects,
                                             uint32_t maxRecordWords) {
    std::vector<uint8_t> out;
    Put16(out, 1);
    Put16(out, 9);
    Put16(out, 0x0300);
    Put32(out, totalWords);
    Put16(out, objects);
    Put32(out, maxRecordWords);
    Put16(out, 0);
    return out;
}

// At least 8 words are written: a setting of 5 still takes 16 bytes, 9 takes 18 and 12 takes 24.
uint32_t MetafileBuilder::HeaderBytes() const {
    return static_cast<uint32_t>(std::max<uint16_t>(headerWords_, 8) * 2u);
}

// With the default header the first record is at 18. A placeable header or prefix is not included;
// add 22 or 8 for a position in the file.
uint32_t MetafileBuilder::Offset() const {
    return static_cast<uint32_t>(HeaderBytes() + records_.size());
}

// Leaves the builder unchanged, so the same records can be fetched in several framings.
std::vector<uint8_t> MetafileBuilder::Bytes(Framing framing) const {
    std::vector<uint8_t> out;
    if (framing == Framing::Placeable) {
        std::vector<uint8_t> key;
        Put32(key, 0x9AC6CDD7);
        Put16(key, 0); // hmf
        for (int16_t v : {placeableBounds_.left, placeableBounds_.top, placeableBounds_.right,
                          placeableBounds_.bottom})
            Put16(key, U16(v));
        Put16(key, placeableInch_);
        Put32(key, 0);
        // The checksum is the XOR of the ten words before it, so it is computed on the 20 bytes
        // written so far and appended last, which makes 22.
        uint16_t checksum = 0;
        for (size_t i = 0; i < key.size(); i += 2)
            checksum ^= static_cast<uint16_t>(key[i] | (key[i + 1] << 8));
        Put16(key, checksum);
        out = key;
    } else if (framing == Framing::Prefix8) {
        out.assign(8, 0);
    }
    // Counts from the metafile header, without what stands in front of it. It uses the header
    // length as declared, so with the default 9 and only an end record it is 12.
    const uint32_t totalWords = static_cast<uint32_t>(headerWords_ + records_.size() / 2);
    Put16(out, 1);            // mtType: in a file
    Put16(out, headerWords_); // mtHeaderSize
    Put16(out, 0x0300);       // mtVersion
    Put32(out, totalWords);   // mtSize
    Put16(out, objects_);     // mtNoObjects
    Put32(out, maxRecordWords_);
    Put16(out, 0); // mtNoParameters
    // A header longer than 9 words is padded; a shorter one keeps the 8
    // words that are always read.
    const size_t headerStart = out.size() - 18;
    // Works from the 18 bytes just written: 12 header words extend them to 24, while 8 or fewer
    // cut them to 16, which drops mtNoParameters.
    out.resize(headerStart + HeaderBytes(), 0);
    out.insert(out.end(), records_.begin(), records_.end());
    return out;
}

} // namespace wmfs::build
