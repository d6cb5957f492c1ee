/*
 * Reads a bitmap out of a metafile and writes it as an image file. InspectDib or PlanDeviceBitmap
 * first fills a DibPlan, which records where the pixels lie, how they are coded and which rows the
 * data reaches. A run-length plan must then go through DecodeRunLength, which stores one index a
 * pixel in the plan and narrows its rows. EncodeDib comes last and only reads the plan: it copies
 * embedded JPEG or PNG bytes through, or feeds the drawn rows to a PngWriter. Failures return
 * false, with a reason for callers that pass a string.
 */
#include "dib_image.h"

#include "png_writer.h"

#include <algorithm>
#include <cstring>

namespace wmfs::svg {
namespace {

// DibPlan::IsRunLength tests for the numbers 1 and 2 directly, so kRle8 and kRle4 must keep these
// values.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5,
                   kAlphaBitFields = 6;
// Past these a picture is not plausible in a metafile and would only cost time.
constexpr int64_t kMaxSide = 1 << 16;
constexpr int64_t kMaxPixels = int64_t{1} << 28;
// Run-length bitmaps are decoded whole; keep that bounded.
constexpr int64_t kMaxRlePixels = int64_t{1} << 26;

// Put together byte by byte, low byte first, so the result depends on neither the machine's byte
// order nor the alignment of p.
uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Returns false in every case so that a check can report and leave in one statement; why may be
// null when no reason is wanted.
bool Fail(std::string *why, const char *reason) {
    if (why)
        *why = reason;
    return false;
}

// Rows of the bitmap in the order the picture shows them, top first, read
// in blocks so that a bottom-up bitmap costs few reads of the file.
class RowReader {
public:
    // A block is about 256 KiB, but at least one row and no more than the rows drawn. Rows of 300
    // bytes give 262144 / 300 = 873 rows a block. The plan is held by reference and must outlive
    // the reader.
    RowReader(ByteSource &source, const DibPlan &plan) : source_(source), plan_(plan) {
        perBlock_ =
            std::max<uint64_t>(1, (uint64_t{1} << 18) / std::max<uint64_t>(1, plan.rowBytes));
        perBlock_ = std::min<uint64_t>(perBlock_, static_cast<uint64_t>(plan.rows));
        block_.resize(static_cast<size_t>(perBlock_ * plan.rowBytes));
    }
    // The stored bytes of picture row y (0 at the top), one of the rows
    // drawn; missing padding bytes are zero.
    const uint8_t *Row(int64_t y) {
        // Bottom-up data stores the picture's last row first, so in a bitmap of height 10 picture
        // row 0 is stored row 9.
        const int64_t stored = plan_.topDown ? y : plan_.height - 1 - y;
        // With count_ at 0 no row counts as loaded, so the first call reads a block.
        if (stored < first_ || stored >= first_ + static_cast<int64_t>(count_)) {
            // Load the block that holds this row and the rows read next.
            int64_t from = plan_.topDown ? stored : stored - static_cast<int64_t>(perBlock_) + 1;
            // A bottom-up block ends at the wanted row, since the next rows asked for lie before
            // it. With height 10 and 4 rows a block, row 0 loads stored rows 6 to 9, row 4 loads 2
            // to 5, and row 8 would start at -2 and is held to 0.
            from = std::max<int64_t>(0, from);
            const int64_t to =
                std::min<int64_t>(plan_.height, from + static_cast<int64_t>(perBlock_));
            count_ = static_cast<uint64_t>(to - from);
            first_ = from;
            const uint64_t offset = static_cast<uint64_t>(from) * plan_.rowBytes;
            const size_t want = static_cast<size_t>(count_ * plan_.rowBytes);
            size_t got = 0;
            // Checked before the subtraction below, which would wrap for an offset past the data.
            // Whatever is not read, here or after a short read, is zeroed by the memset.
            if (offset < plan_.available) {
                const uint64_t there = std::min<uint64_t>(want, plan_.available - offset);
                got = source_.ReadAt(plan_.bitsStart + offset, block_.data(),
                                     static_cast<size_t>(there));
            }
            std::memset(block_.data() + got, 0, want - got);
        }
        // The pointer is good only until a call that loads another block.
        return block_.data() + static_cast<size_t>(stored - first_) * plan_.rowBytes;
    }

private:
    ByteSource &source_;
    const DibPlan &plan_;
    std::vector<uint8_t> block_;
    uint64_t perBlock_ = 1;
    int64_t first_ = 0;
    uint64_t count_ = 0;
};

// A channel from a bit mask, widened to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    // A zero mask leaves max at 0, which makes the channel read as 0 throughout. It must return
    // here, because the loop below would find no set bit to stop at.
    explicit Channel(uint32_t m) : mask(m) {
        if (mask == 0)
            return;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        max = mask >> shift;
        // A mask with holes counts its highest run only.
        while ((max & (max + 1)) != 0)
            max >>= 1;
    }
    // Scales 0..max to 0..255, rounding to the nearest. For mask 0x7C00, shift is 10 and max is
    // 31, so a value of 16 gives (16 * 255 + 15) / 31 = 132 and 31 gives 255.
    uint8_t operator()(uint32_t pixel) const {
        if (max == 0)
            return 0;
        const uint32_t v = (pixel >> shift) & max;
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

} // namespace

// Expects a plan that InspectDib accepted, whose size limit bounds the allocation here. Indices
// are stored one a byte in picture order, top row first, whatever the order of the data.
bool DecodeRunLength(ByteSource &source, DibPlan &plan, std::string *why) {
    const int64_t w = plan.width, h = plan.height;
    std::vector<uint8_t> &pixels = plan.runLength;
    // Pixels that the codes skip, by a delta or an early end of line, keep index 0.
    pixels.assign(static_cast<size_t>(w * h), 0);
    // Run-length data never needs more than two bytes a pixel and an
    // end-of-line pair a row; more would only be read for nothing.
    const uint64_t most = 2 * uint64_t(w * h) + 2 * uint64_t(h) + 2;
    std::vector<uint8_t> data(
        static_cast<size_t>(std::min({plan.available, plan.bitsBytes, most})));
    // Shrinks to the bytes really read, so that the loops below can take data.size() as the end.
    data.resize(source.ReadAt(plan.bitsStart, data.data(), data.size()));
    const bool four = plan.compression == kRle4;
    int64_t x = 0, y = 0; // y counts stored rows, bottom first unless top-down
    int64_t reached = 0;  // stored rows up to the last one a code wrote in
    // A run past the right edge is dropped rather than wrapped: x keeps counting, but nothing is
    // stored until an end of line sets it back.
    auto put = [&](uint8_t index) {
        if (x < w && y < h) {
            const int64_t row = plan.topDown ? y : h - 1 - y;
            pixels[static_cast<size_t>(row * w + x)] = index;
            reached = std::max(reached, y + 1);
        }
        ++x;
    };
    size_t i = 0;
    // Codes come in pairs, so a lone last byte is ignored; the loop also ends once y has passed
    // the last row.
    while (i + 1 < data.size() && y < h) {
        const uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            // The 4-bit form alternates the two halves of value, high one first: count 5 with 0x12
            // gives 1, 2, 1, 2, 1.
            for (int k = 0; k < count; ++k)
                put(four ? static_cast<uint8_t>((k & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= data.size())
                break;
            // Both offsets are unsigned, so a delta moves only onward in the stored order. It does
            // not raise reached, which counts rows written in.
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // a literal run of value pixels, padded to a word
            const size_t bytes = four ? (value + 1u) / 2 : value;
            // Here value is at least 3, as 0 to 2 are the escapes above. A run cut short by the
            // end of the data still draws the pixels that are there.
            for (int k = 0; k < value && i + static_cast<size_t>(four ? k / 2 : k) < data.size();
                 ++k) {
                const uint8_t b = data[i + static_cast<size_t>(four ? k / 2 : k)];
                put(four ? static_cast<uint8_t>((k & 1) ? b & 15 : b >> 4) : b);
            }
            // Five 4-bit pixels take 3 bytes and are padded to 4. This may carry i past the end,
            // which the outer loop's test catches.
            i += (bytes + 1) & ~size_t{1};
        }
    }
    // Rows past the last one a code reached are left out, as rows past the
    // end of uncompressed data are.
    plan.rows = static_cast<int32_t>(reached);
    // With height 10 and 4 rows reached, a bottom-up bitmap draws picture rows 6 to 9.
    plan.firstRow = plan.topDown ? 0 : static_cast<int32_t>(h - reached);
    if (reached == 0) {
        // Left empty, the buffer fails EncodeDib's size check, so a failed decode cannot be
        // encoded.
        pixels.clear();
        return Fail(why, "run-length bitmap draws no pixel");
    }
    return true;
}

bool InspectDib(ByteSource &source, uint64_t start, uint64_t rangeEnd, DibPlan &plan,
                std::string *why) {
    // Starts from defaults, so nothing of an earlier bitmap survives in a reused plan, even after
    // a failure.
    plan = DibPlan{};
    plan.start = start;
    const uint64_t fileSize = source.size();
    if (start >= fileSize)
        return Fail(why, "bitmap range lies outside the file");
    uint8_t head[124] = {};
    const size_t got = source.ReadAt(start, head, sizeof head);
    if (got < 4)
        return Fail(why, "bitmap header cut short by the end of the file");
    plan.headerSize = U32(head);
    const uint32_t hs = plan.headerSize;
    uint32_t tableEntry = 4;
    // The 12-byte core header has unsigned 16-bit sides, no compression field and colour entries
    // of 3 bytes, so such a bitmap stays uncompressed and bottom-up.
    if (hs == 12) {
        if (got < 12)
            return Fail(why, "bitmap header cut short by the end of the file");
        plan.width = U16(head + 4);
        plan.height = U16(head + 6);
        plan.bitCount = U16(head + 10);
        tableEntry = 3;
    } else if (hs >= 40 && hs <= 124) {
        if (got < 40)
            return Fail(why, "bitmap header cut short by the end of the file");
        const int32_t w = static_cast<int32_t>(U32(head + 4));
        const int32_t h = static_cast<int32_t>(U32(head + 8));
        plan.width = w;
        plan.topDown = h < 0;
        // INT32_MIN has no positive counterpart in 32 bits; turned into 0, it is refused by the
        // check for pixels below.
        plan.height = h == INT32_MIN ? 0 : (h < 0 ? -h : h);
        plan.bitCount = U16(head + 14);
        plan.compression = U32(head + 16);
    } else {
        return Fail(why, "bitmap header size is not one a bitmap has");
    }
    if (plan.width <= 0 || plan.height <= 0)
        return Fail(why, "bitmap has no pixels");
    if (plan.width > kMaxSide || plan.height > kMaxSide ||
        int64_t{plan.width} * plan.height > kMaxPixels)
        return Fail(why, "bitmap is implausibly large");
    const uint16_t bits = plan.bitCount;
    const uint32_t c = plan.compression;
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    switch (c) {
    case kRgb:
        if (!paletted && bits != 16 && bits != 24 && bits != 32)
            return Fail(why, "bitmap bit count is not 1, 4, 8, 16, 24 or 32");
        break;
    case kRle8:
        if (bits != 8)
            return Fail(why, "run-length (8-bit) bitmap without 8 bits per pixel");
        break;
    case kRle4:
        if (bits != 4)
            return Fail(why, "run-length (4-bit) bitmap without 4 bits per pixel");
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (bits != 16 && bits != 32)
            return Fail(why, "bit-field bitmap without 16 or 32 bits per pixel");
        break;
    case kJpeg: plan.mime = "image/jpeg"; break;
    case kPng: plan.mime = "image/png"; break;
    default: return Fail(why, "bitmap compression is not one the host decodes");
    }
    if (c == kRle8 || c == kRle4) {
        if (int64_t{plan.width} * plan.height > kMaxRlePixels)
            return Fail(why, "run-length bitmap is implausibly large");
    }

    // From here at moves over whatever lies between header and pixels: masks first, then the
    // colour table. Each step must advance it even where the contents go unused, or bitsStart
    // would be wrong.
    uint64_t at = start + hs;
    // Bit masks: inside a longer header, else behind the 40-byte one.
    if (c == kBitFields || c == kAlphaBitFields) {
        uint8_t m[12] = {};
        if (hs >= 52) {
            std::memcpy(m, head + 40, 12);
        } else if (source.ReadAt(at, m, 12) == 12) {
            // The alpha form has a fourth mask, which is passed over but not read.
            at += c == kAlphaBitFields ? 16 : 12;
        } else {
            return Fail(why, "bitmap masks cut short by the end of the file");
        }
        for (int i = 0; i < 3; ++i)
            plan.masks[i] = U32(m + 4 * i);
    } else if (bits == 16) {
        // Without masks of its own, a 16-bit pixel has five bits a channel, red highest.
        plan.masks[0] = 0x7C00;
        plan.masks[1] = 0x03E0;
        plan.masks[2] = 0x001F;
    } else if (bits == 32) {
        plan.masks[0] = 0xFF0000;
        plan.masks[1] = 0x00FF00;
        plan.masks[2] = 0x0000FF;
    }

    // The colour table: the declared number of entries, or all 2^bits.
    uint32_t used = hs >= 40 ? U32(head + 32) : 0;
    uint32_t entries = 0;
    if (paletted) {
        const uint32_t full = 1u << bits;
        entries = used == 0 || used > full ? full : used;
    } else {
        // Colours listed for a true-colour bitmap are only a hint; pass over them.
        entries = used > 256 ? 0 : used;
    }
    if (paletted && c != kJpeg && c != kPng) {
        std::vector<uint8_t> table(entries * tableEntry);
        if (source.ReadAt(at, table.data(), table.size()) != table.size())
            return Fail(why, "bitmap colour table cut short by the end of the file");
        const uint32_t full = 1u << bits;
        // The palette covers each index the bit count can express, so an 8-bit bitmap declaring 16
        // colours gets 240 black ones behind them and no pixel points outside it.
        plan.palette.assign(full * 3, 0);
        for (uint32_t i = 0; i < entries; ++i) {
            // The file stores blue, green, red; the plan keeps red, green, blue as PNG wants.
            plan.palette[i * 3 + 0] = table[i * tableEntry + 2];
            plan.palette[i * 3 + 1] = table[i * tableEntry + 1];
            plan.palette[i * 3 + 2] = table[i * tableEntry + 0];
        }
    }
    at += uint64_t{entries} * tableEntry;
    plan.bitsStart = at;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
    // bytes.
    plan.rowBytes = (uint64_t(plan.width) * bits + 31) / 32 * 4;
    const uint32_t sizeImage = hs >= 40 ? U32(head + 20) : 0;
    if (c == kRle8 || c == kRle4 || c == kJpeg || c == kPng) {
        if (sizeImage == 0 && (c == kJpeg || c == kPng))
            return Fail(why, "embedded image data has no size");
        plan.bitsBytes = sizeImage != 0 ? sizeImage : plan.rowBytes * uint64_t(plan.height);
    } else {
        plan.bitsBytes = plan.rowBytes * uint64_t(plan.height);
    }
    // The data ends at the file's end or at the declared range's, whichever
    // comes first; a core header's range is no guide, since the length was
    // reckoned from fields that header does not have.
    const uint64_t end = hs >= 40 ? std::min(fileSize, rangeEnd) : fileSize;
    // Must come before the subtraction below, which is unsigned and would wrap.
    if (plan.bitsStart >= end)
        return Fail(why, "bitmap holds no pixel data");
    plan.available = std::min<uint64_t>(plan.bitsBytes, end - plan.bitsStart);
    if ((c == kJpeg || c == kPng) && plan.available < plan.bitsBytes)
        return Fail(why, "embedded image data cut short by the end of its data");
    plan.firstRow = 0;
    plan.rows = plan.height;
    if (c == kRle8 || c == kRle4 || c == kJpeg || c == kPng)
        return true; // the codes, or the embedded image, tell which rows there are
    return CountRows(plan, why);
}

bool CountRows(DibPlan &plan, std::string *why) {
    // Whole rows only, where a row's padding may be missing; no row is made up.
    const uint64_t pixelBytes = (uint64_t(plan.width) * plan.bitCount + 7) / 8;
    // For 5 pixels of 24 bits, a row takes 16 bytes of which 15 are pixels. With 47 bytes
    // available there are two whole rows and 15 bytes left, so a third row counts; RowReader
    // zeroes its missing padding byte. Callers must have set a rowBytes above 0.
    uint64_t rows = plan.available / plan.rowBytes;
    if (plan.available % plan.rowBytes >= pixelBytes)
        ++rows;
    if (rows == 0)
        return Fail(why, "bitmap holds no pixel data");
    plan.rows = static_cast<int32_t>(std::min<uint64_t>(rows, uint64_t(plan.height)));
    plan.firstRow = plan.topDown ? 0 : plan.height - plan.rows;
    return true;
}

bool PlanDeviceBitmap(ByteSource &source, const DeviceBitmap &bitmap, DibPlan &plan,
                      std::string *why) {
    plan = DibPlan{};
    if (bitmap.planes != 1 ||
        (bitmap.bitsPixel != 1 && bitmap.bitsPixel != 24 && bitmap.bitsPixel != 32))
        return Fail(why, "device bitmap is not of one plane with 1, 24 or 32 bits a pixel");
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return Fail(why, "bitmap has no pixels");
    if (bitmap.width > kMaxSide || bitmap.height > kMaxSide ||
        int64_t{bitmap.width} * bitmap.height > kMaxPixels)
        return Fail(why, "bitmap is implausibly large");
    const uint64_t pixelBytes = (uint64_t(bitmap.width) * bitmap.bitsPixel + 7) / 8;
    // widthBytes becomes the row stride as it stands, so it must hold a full row of pixels; it may
    // be longer.
    if (bitmap.widthBytes <= 0 || uint64_t(bitmap.widthBytes) < pixelBytes)
        return Fail(why, "device bitmap's scan lines are shorter than its pixels");
    if (bitmap.position >= source.size())
        return Fail(why, "bitmap holds no pixel data");
    plan.start = bitmap.position;
    plan.width = bitmap.width;
    plan.height = bitmap.height;
    plan.topDown = true; // a device bitmap's first scan line is its top
    plan.bitCount = static_cast<uint16_t>(bitmap.bitsPixel);
    if (bitmap.bitsPixel == 1) {
        // A two-colour palette sends these bitmaps down the paletted path of EncodeDib, while
        // compression stays 0 as for uncompressed data.
        plan.palette.assign(bitmap.mono, bitmap.mono + 6);
    } else {
        plan.masks[0] = 0xFF0000;
        plan.masks[1] = 0x00FF00;
        plan.masks[2] = 0x0000FF;
    }
    plan.bitsStart = bitmap.position;
    plan.rowBytes = uint64_t(bitmap.widthBytes);
    plan.bitsBytes = plan.rowBytes * uint64_t(plan.height);
    plan.available =
        std::min<uint64_t>({plan.bitsBytes, bitmap.length, source.size() - bitmap.position});
    return CountRows(plan, why);
}

bool EncodeDib(ByteSource &source, const DibPlan &plan, Deflater &deflater, const ByteOut &out,
               std::string *why) {
    if (plan.compression == kJpeg || plan.compression == kPng) {
        std::vector<uint8_t> chunk(1 << 16);
        uint64_t done = 0;
        while (done < plan.bitsBytes) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(chunk.size(), plan.bitsBytes - done));
            const size_t got = source.ReadAt(plan.bitsStart + done, chunk.data(), want);
            // A short read is continued on the next turn, but a read of nothing must end the loop,
            // since done would no longer grow. Bytes already passed to out stay written.
            if (got == 0)
                return Fail(why, "embedded image data could not be read");
            out(chunk.data(), got);
            done += got;
        }
        return true;
    }

    const bool paletted = !plan.palette.empty();
    const bool rle = plan.IsRunLength();
    if (rle && plan.runLength.size() != size_t(plan.width) * size_t(plan.height))
        return Fail(why, "run-length bitmap was not decoded");

    std::vector<uint8_t> line(paletted ? 0 : size_t(plan.width) * 3);
    std::vector<uint8_t> colours;
    if (paletted) {
        // A run-length bitmap's indices are written as bytes, whatever its bits.
        colours.assign(rle ? 256 * 3 : plan.palette.size(), 0);
        std::copy_n(plan.palette.begin(), std::min(colours.size(), plan.palette.size()),
                    colours.begin());
    }
    RowReader rows(source, plan);
    const auto w = static_cast<uint32_t>(plan.width);
    const auto h = static_cast<uint32_t>(plan.rows);
    // Decoded run-length indices take a byte each, so even 4-bit ones are written at depth 8;
    // other paletted rows keep their own depth.
    const auto depth = static_cast<uint8_t>(paletted && !rle ? plan.bitCount : 8);
    PngWriter png(out, deflater, w, h, depth, paletted, colours.data(),
                  static_cast<uint32_t>(colours.size() / 3));

    const Channel red(plan.masks[0]), green(plan.masks[1]), blue(plan.masks[2]);
    for (uint32_t y = 0; y < h; ++y) {
        if (rle) {
            // runLength holds the whole picture, so the first row drawn is found by skipping
            // firstRow rows of w bytes.
            png.Row(plan.runLength.data() + (size_t(plan.firstRow) + y) * w);
            continue;
        }
        const uint8_t *row = rows.Row(plan.firstRow + int64_t{y});
        if (paletted) {
            // PNG packs 1-bit and 4-bit pixels from the high bits down just as these rows do, so
            // they pass unchanged. The writer copies only its own row length, leaving out the
            // padding.
            png.Row(row);
            continue;
        }
        uint8_t *o = line.data();
        switch (plan.bitCount) {
        case 24:
            for (uint32_t x = 0; x < w; ++x, row += 3, o += 3) {
                o[0] = row[2];
                o[1] = row[1];
                o[2] = row[0];
            }
            break;
        case 16:
            for (uint32_t x = 0; x < w; ++x, row += 2, o += 3) {
                const uint32_t p = U16(row);
                o[0] = red(p);
                o[1] = green(p);
                o[2] = blue(p);
            }
            break;
        // Only 32 bits a pixel arrive here. Bits outside the three masks are ignored, and the
        // image gets no alpha.
        default:
            for (uint32_t x = 0; x < w; ++x, row += 4, o += 3) {
                const uint32_t p = U32(row);
                o[0] = red(p);
                o[1] = green(p);
                o[2] = blue(p);
            }
            break;
        }
        png.Row(line.data());
    }
    // Needed after the last row: it ends the compressed stream and writes the remaining data and
    // the closing chunk.
    png.Finish();
    return true;
}

} // namespace wmfs::svg
