// Builds metafiles record by record, for tests, samples and benchmarks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Raw records name their function as the filter does (Record(META_SAVEDC, {})).
#include "wmfslice_format/record_functions.h"

namespace wmfs::build {

struct Point {
    int16_t x;
    int16_t y;
};

struct Rect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

// A placement: position and size, as bitmap records give them.
struct Box {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

// Red, green, blue and the flag byte, as a metafile stores a colour.
struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
};

struct LogFont {
    int16_t height = -12;
    int16_t width = 0;
    int16_t escapement = 0;
    int16_t orientation = 0;
    int16_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName = "Arial"; // written with a terminating zero when shorter than 32
};

struct DibSpec {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint32_t headerSize = 40;
    // biSizeImage as written; -1 computes it from the pixels.
    int64_t sizeImage = -1;
    std::vector<uint8_t> colourTable; // bytes, written after the header
    std::vector<uint8_t> bits;        // written after the table; empty: zero bits of the right size
};

// One scan of a region: a band of rows and its spans (left, right).
struct RegionScan {
    int16_t top;
    int16_t bottom;
    std::vector<std::pair<int16_t, int16_t>> spans;
};

// A device-dependent bitmap, as META_BITBLT and META_STRETCHBLT carry one.
struct DeviceBitmap {
    int16_t width = 8;
    int16_t height = 1;
    int16_t widthBytes = 2;
    uint8_t planes = 1;
    uint8_t bitsPixel = 1;
    std::vector<uint8_t> bits; // empty: zero bits, widthBytes * height of them
};

enum class Framing {
    Plain,     // the metafile header first
    Placeable, // a 22-byte placeable header in front
    Prefix8,   // 8 bytes in front of the header
};

class MetafileBuilder {
public:
    // Header fields; the sizes (mtSize, mtMaxRecord) are computed.
    MetafileBuilder &Objects(uint16_t count);
    MetafileBuilder &HeaderWords(uint16_t words); // mtHeaderSize, 9 by default
    MetafileBuilder &PlaceableBounds(Rect bounds, uint16_t unitsPerInch);

    // A record of 16-bit parameter words; the size is computed.
    MetafileBuilder &Record(uint16_t function, std::initializer_list<int32_t> words);
    MetafileBuilder &Record(uint16_t function, const std::vector<uint16_t> &words);
    // A record of raw parameter bytes (padded to an even length).
    MetafileBuilder &RecordBytes(uint16_t function, const std::vector<uint8_t> &params);
    // A record whose size field says sizeWords, whatever its parameters hold.
    MetafileBuilder &RecordWithSize(uint32_t sizeWords, uint16_t function,
                                    const std::vector<uint8_t> &params = {});
    // Bytes that are not a record, appended as they are.
    MetafileBuilder &Raw(const std::vector<uint8_t> &bytes);

    MetafileBuilder &Eof();

    // State records.
    MetafileBuilder &SetBkMode(int16_t mode);
    MetafileBuilder &SetPolyFillMode(int16_t mode);
    MetafileBuilder &SetTextCharExtra(int16_t extra);
    MetafileBuilder &SetBkColor(Colour colour);
    MetafileBuilder &SetTextColor(Colour colour);
    MetafileBuilder &SetTextAlign(uint16_t mode);
    MetafileBuilder &SetMapMode(int16_t mode);
    MetafileBuilder &SetRelAbs(int16_t mode);
    MetafileBuilder &SetWindowOrg(int16_t x, int16_t y);
    MetafileBuilder &SetWindowExt(int16_t width, int16_t height);
    MetafileBuilder &SetViewportExt(int16_t width, int16_t height);
    MetafileBuilder &IntersectClipRect(Rect rect);
    MetafileBuilder &Escape(int16_t function, const std::vector<uint8_t> &data);
    MetafileBuilder &SaveDc();
    MetafileBuilder &RestoreDc(int16_t level);
    MetafileBuilder &SetRop2(int16_t mode);
    MetafileBuilder &ExcludeClipRect(Rect rect);
    MetafileBuilder &OffsetClipRgn(int16_t x, int16_t y);
    MetafileBuilder &SelectClipRegion(uint16_t index);
    MetafileBuilder &SetViewportOrg(int16_t x, int16_t y);
    MetafileBuilder &OffsetWindowOrg(int16_t x, int16_t y);
    MetafileBuilder &OffsetViewportOrg(int16_t x, int16_t y);
    MetafileBuilder &ScaleWindowExt(int16_t xNum, int16_t xDenom, int16_t yNum, int16_t yDenom);
    MetafileBuilder &ScaleViewportExt(int16_t xNum, int16_t xDenom, int16_t yNum, int16_t yDenom);
    MetafileBuilder &SetTextJustification(int16_t breakExtra, int16_t breakCount);

    // Objects.
    MetafileBuilder &CreatePen(int16_t style, int16_t width, Colour colour);
    MetafileBuilder &CreateBrush(int16_t style, Colour colour, int16_t hatch);
    MetafileBuilder &CreatePatternBrush();    // META_CREATEPATTERNBRUSH with a tiny pattern
    MetafileBuilder &CreateDibPatternBrush(); // META_DIBCREATEPATTERNBRUSH
    MetafileBuilder &CreateFont(const LogFont &font);
    MetafileBuilder &CreatePalette(const std::vector<Colour> &entries);
    MetafileBuilder &CreateRegion();
    // A region with its bounding box and scans; shortObjectCount writes the
    // object count in 16 bits, as some writers do.
    MetafileBuilder &CreateRegion(Rect bounds, const std::vector<RegionScan> &scans,
                                  bool shortObjectCount = false);
    MetafileBuilder &SelectObject(uint16_t index);
    MetafileBuilder &DeleteObject(uint16_t index);

    // Lines and shapes.
    MetafileBuilder &MoveTo(int16_t x, int16_t y);
    MetafileBuilder &LineTo(int16_t x, int16_t y);
    MetafileBuilder &Polyline(const std::vector<Point> &points);
    MetafileBuilder &Polygon(const std::vector<Point> &points);
    MetafileBuilder &PolyPolygon(const std::vector<std::vector<Point>> &polygons);
    MetafileBuilder &Rectangle(Rect rect);
    MetafileBuilder &Ellipse(Rect rect);
    MetafileBuilder &RoundRect(Rect rect, int16_t cornerWidth, int16_t cornerHeight);
    MetafileBuilder &Arc(Rect rect, Point start, Point end);
    MetafileBuilder &Pie(Rect rect, Point start, Point end);
    MetafileBuilder &Chord(Rect rect, Point start, Point end);
    MetafileBuilder &SetPixel(int16_t x, int16_t y, Colour colour);
    MetafileBuilder &FloodFill(int16_t x, int16_t y, Colour colour);
    MetafileBuilder &PatBlt(int16_t x, int16_t y, int16_t width, int16_t height,
                            uint32_t rop = 0x00F00021);
    MetafileBuilder &FillRegion(uint16_t region, uint16_t brush);
    MetafileBuilder &PaintRegion(uint16_t region);
    MetafileBuilder &FrameRegion(uint16_t region, uint16_t brush, int16_t width, int16_t height);
    MetafileBuilder &InvertRegion(uint16_t region);
    MetafileBuilder &ExtFloodFill(int16_t x, int16_t y, Colour colour, uint16_t mode);

    // Text.
    MetafileBuilder &TextOut(int16_t x, int16_t y, std::string_view text);
    // rect is written when options has 2 or 4; widths (one per character,
    // or none) follow the string.
    MetafileBuilder &ExtTextOut(int16_t x, int16_t y, uint16_t options, Rect rect,
                                std::string_view text, const std::vector<int16_t> &widths = {});
    MetafileBuilder &DrawText(uint16_t format, Rect rect, std::string_view text);

    // Bitmaps.
    MetafileBuilder &StretchDib(Box dest, Box source, const DibSpec &dib,
                                uint32_t rop = 0x00CC0020);
    MetafileBuilder &DibStretchBlt(Box dest, Box source, const DibSpec &dib,
                                   uint32_t rop = 0x00CC0020);
    // source gives x and y only: the width and height are the destination's.
    MetafileBuilder &DibBitBlt(Box dest, Point source, const DibSpec &dib,
                               uint32_t rop = 0x00CC0020);
    MetafileBuilder &SetDibToDev(Box dest, Point dibOrigin, uint16_t startScan, uint16_t scanCount,
                                 const DibSpec &dib);
    MetafileBuilder &BitBlt(Box dest, Point source, const DeviceBitmap &bitmap,
                            uint32_t rop = 0x00CC0020);
    MetafileBuilder &StretchBlt(Box dest, Box source, const DeviceBitmap &bitmap,
                                uint32_t rop = 0x00CC0020);
    // A blit record of one of the four bitmap functions without its bitmap:
    // the reserved word and the parameters, as the size (function >> 8) + 3
    // words marks it.
    MetafileBuilder &BlitWithoutBitmap(uint16_t function, Box dest, Box source, uint32_t rop);

    // Byte offset, from the start of the metafile header, of the next record.
    uint32_t Offset() const;
    // The whole file.
    std::vector<uint8_t> Bytes(Framing framing = Framing::Plain) const;

    // The records written so far, handed over and forgotten, so that a large
    // file can be written in pieces; Header() then gives its header.
    std::vector<uint8_t> TakeRecords();
    // The 9-word metafile header of a file of totalWords words.
    static std::vector<uint8_t> Header(uint32_t totalWords, uint16_t objects,
                                       uint32_t maxRecordWords);
    uint32_t MaxRecordWords() const { return maxRecordWords_; }

    // The bytes of a device-independent bitmap (header, table, bits).
    static std::vector<uint8_t> DibBytes(const DibSpec &dib);

private:
    uint32_t HeaderBytes() const;

    std::vector<uint8_t> records_;
    uint16_t objects_ = 0;
    uint16_t headerWords_ = 9;
    uint32_t maxRecordWords_ = 3;
    Rect placeableBounds_{0, 0, 1000, 1000};
    uint16_t placeableInch_ = 1440;
};

} // namespace wmfs::build
