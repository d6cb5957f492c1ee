/*
 * Turns draws from one Random into metafile records and streams them to disk, so the output
 * depends on the order of the draws: adding or dropping one shifts what follows. StartMix must run
 * first, because it fills the object slots that later steps delete and create again.
 * WriteLargeMetafile knows nothing of mixes; it calls step in batches, empties the builder after
 * each one and puts the real header over a placeholder at the end.
 */
#include "wmfslice_builder/large_mix.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace wmfs::build {
namespace {

std::string Letters(Random &random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text.push_back(static_cast<char>('a' + random.Range(0, 25)));
    return text;
}

void StartMixImpl(MetafileBuilder &b, Mix mix) {
    b.SetWindowOrg(0, 0).SetWindowExt(10000, 10000);
    // A new object takes the lowest free slot, so the pen lands in 0, the brush in 1 and the text
    // mix's font in 2. The churn below names these numbers, so the order of creation matters.
    b.CreatePen(0, 1, {}).SelectObject(0);
    b.CreateBrush(0, {200, 200, 200, 0}, 0).SelectObject(1);
    if (mix == Mix::Text)
        b.CreateFont(LogFont{}).SelectObject(2);
}

void AddPolyline(MetafileBuilder &b, Random &random) {
    if (random.Range(0, 9) == 0) {
        // Occasional object churn: replace the pen and the brush.
        b.DeleteObject(0)
            .CreatePen(static_cast<int16_t>(random.Range(0, 4)),
                       static_cast<int16_t>(random.Range(0, 5)), random.AnyColour())
            .SelectObject(0);
        // Deleting first frees slot 1, which the new brush then takes; created before the delete,
        // it would land in another slot and the select would miss it.
        b.DeleteObject(1).CreateBrush(0, random.AnyColour(), 0).SelectObject(1);
        return;
    }
    std::vector<Point> points(static_cast<size_t>(random.Range(100, 300)));
    for (Point &p : points)
        p = {random.Coord(), random.Coord()};
    if (random.Range(0, 1) == 0)
        b.Polyline(points);
    else
        b.Polygon(points);
}

void AddSmall(MetafileBuilder &b, Random &random) {
    // The bounds add up: 20% moves, 20% lines, 30% rectangles, 15% text colours and 15% background
    // modes, in records of 8 to 14 bytes.
    const int pick = random.Range(0, 99);
    if (pick < 20)
        b.MoveTo(random.Coord(), random.Coord());
    else if (pick < 40)
        b.LineTo(random.Coord(), random.Coord());
    else if (pick < 70)
        b.Rectangle({random.Coord(), random.Coord(), random.Coord(), random.Coord()});
    else if (pick < 85)
        b.SetTextColor(random.AnyColour());
    else
        b.SetBkMode(static_cast<int16_t>(random.Range(1, 2)));
}

void AddText(MetafileBuilder &b, Random &random) {
    const int pick = random.Range(0, 99);
    if (pick < 5) {
        LogFont font;
        font.height = static_cast<int16_t>(-random.Range(8, 72));
        font.weight = static_cast<int16_t>(random.Range(0, 1) ? 400 : 700);
        font.faceName = random.Range(0, 1) ? "Arial" : "Times New Roman";
        b.DeleteObject(2).CreateFont(font).SelectObject(2);
        return;
    }
    const std::string text = Letters(random, random.Range(5, 60));
    if (pick < 60) {
        b.TextOut(random.Coord(), random.Coord(), text);
    } else {
        // Gives 0, 2, 4 or 6; the builder writes the rectangle for all but 0.
        const uint16_t options = static_cast<uint16_t>(random.Range(0, 3) * 2);
        std::vector<int16_t> widths(text.size(), 7);
        const int16_t x = random.Coord(), y = random.Coord();
        b.ExtTextOut(x, y, options,
                     {x, y, static_cast<int16_t>(x + 400), static_cast<int16_t>(y + 40)}, text,
                     widths);
    }
}

void AddBitmap(MetafileBuilder &b, Random &random) {
    DibSpec dib;
    dib.width = random.Range(16, 64);
    dib.height = random.Range(16, 64);
    dib.bitCount = random.Range(0, 1) ? 8 : 24;
    if (dib.bitCount == 8) {
        dib.colourTable.resize(1024);
        for (uint8_t &c : dib.colourTable)
            c = static_cast<uint8_t>(random.Next());
    }
    // Rows are rounded up to 4 bytes, as DibBytes does: 17 pixels of 24 bits are 408 bits, which
    // take 13 words of 32 bits, or 52 bytes.
    const uint32_t row = ((static_cast<uint32_t>(dib.width) * dib.bitCount + 31) / 32) * 4;
    dib.bits.resize(row * static_cast<uint32_t>(dib.height));
    for (uint8_t &c : dib.bits)
        c = static_cast<uint8_t>(random.Next());
    const int16_t x = random.Coord(), y = random.Coord();
    b.StretchDib(
        {x, y, static_cast<int16_t>(dib.width * 10), static_cast<int16_t>(dib.height * 10)},
        {0, 0, static_cast<int16_t>(dib.width), static_cast<int16_t>(dib.height)}, dib);
}

} // namespace

void StartMix(MetafileBuilder &builder, Mix mix) { StartMixImpl(builder, mix); }

void AddMixStep(MetafileBuilder &builder, Mix mix, Random &random) {
    switch (mix) {
    case Mix::Polyline: AddPolyline(builder, random); break;
    case Mix::Small: AddSmall(builder, random); break;
    case Mix::Text: AddText(builder, random); break;
    case Mix::Bitmap: AddBitmap(builder, random); break;
    }
}

// Must match the slots StartMix fills: 0 and 1, and 2 for text.
uint16_t MixObjects(Mix mix) { return mix == Mix::Text ? 3 : 2; }

bool WriteLargeMetafile(const char *path, uint64_t target, const std::vector<uint8_t> &front,
                        uint16_t objects, MetafileBuilder &builder,
                        const std::function<void()> &step) {
    std::FILE *out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    std::fwrite(front.data(), 1, front.size(), out);
    const std::vector<uint8_t> placeholder = MetafileBuilder::Header(0, 0, 0);
    std::fwrite(placeholder.data(), 1, placeholder.size(), out);
    // Counts from the metafile header on, without front, because the header's size field does the
    // same.
    uint64_t written = placeholder.size();
    const auto flush = [&] {
        const std::vector<uint8_t> records = builder.TakeRecords();
        std::fwrite(records.data(), 1, records.size(), out);
        written += records.size();
    };
    // The size is checked once per 256 steps, so the file may pass target by most of a batch.
    // Records the builder already held leave with the first flush.
    while (written < target) {
        for (int i = 0; i < 256; ++i)
            step();
        flush();
    }
    builder.Eof();
    flush();
    // The size goes in as 16-bit words: a header of 18 bytes and an end record of 6 give 12. The
    // largest record is still known, since TakeRecords does not reset it.
    const std::vector<uint8_t> header = MetafileBuilder::Header(static_cast<uint32_t>(written / 2),
                                                                objects, builder.MaxRecordWords());
    std::fseek(out, static_cast<long>(front.size()), SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), out);
    return std::fclose(out) == 0;
}

// Fractions work: "1.5K" gives 1500. Text without a leading number, zero and negative values
// return false with size untouched; a value that is too large, such as "4.3G", returns false after
// size was set.
bool ParseFileSize(const char *text, uint64_t &size) {
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || value <= 0)
        return false;
    double scale = 1;
    if (*end == 'K' || *end == 'k')
        scale = 1e3;
    else if (*end == 'M' || *end == 'm')
        scale = 1e6;
    else if (*end == 'G' || *end == 'g')
        scale = 1e9;
    size = static_cast<uint64_t>(value * scale);
    return size < 0xFFFFFFFFull;
}

} // namespace wmfs::build
