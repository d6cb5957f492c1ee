// The SVG host's own PNG writer: bitmaps of every colour type, depth and
// awkward width drawn through the host and read back with libpng, and its
// deflate checked against zlib's inflate on random inputs of a fixed seed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "png_writer.h"
#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::DibSpec;
using build::MetafileBuilder;

namespace {

enum class Content { Flat, Stripes, Noise };

const char *Name(Content c) {
    return c == Content::Flat ? "flat" : c == Content::Stripes ? "stripes" : "noise";
}

struct Picture {
    DibSpec dib;
    std::vector<uint32_t> rgb; // expected, top row first
};

// A bottom-up bitmap of the given bits and content, with the colours a
// reader must find: a random colour table for the paletted ones.
Picture MakePicture(uint16_t bits, int32_t width, int32_t height, Content content,
                    std::mt19937 &random) {
    Picture p;
    p.dib.width = width;
    p.dib.height = height;
    p.dib.bitCount = bits;
    std::vector<uint32_t> table;
    if (bits <= 8) {
        table.resize(size_t{1} << bits);
        for (uint32_t &c : table)
            c = random() & 0xFFFFFF;
        for (uint32_t c : table)
            p.dib.colourTable.insert(p.dib.colourTable.end(),
                                     {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                      static_cast<uint8_t>(c >> 16), 0});
    }
    const size_t rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    p.dib.bits.assign(rowBytes * size_t(height), 0);
    p.rgb.assign(size_t(width) * size_t(height), 0);
    const uint32_t levels = bits <= 8 ? 1u << bits : 1u << 24;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = p.dib.bits.data() + size_t(height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v = 0;
            switch (content) {
            case Content::Flat: v = levels / 2 + 1; break;
            case Content::Stripes: v = uint32_t(x / 3 + y) * 0x10101u; break;
            case Content::Noise: v = static_cast<uint32_t>(random()); break;
            }
            v %= levels;
            if (bits == 24) {
                row[x * 3] = static_cast<uint8_t>(v);
                row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
                p.rgb[size_t(y) * size_t(width) + size_t(x)] = v;
                continue;
            }
            // Indices are packed from the high bits of each byte on.
            const size_t bit = size_t(x) * bits;
            row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (v << (8 - bits - bit % 8)));
            p.rgb[size_t(y) * size_t(width) + size_t(x)] = table[v];
        }
    }
    return p;
}

std::vector<uint8_t> PngBytes(const Element &image) {
    const std::string href = image.at("xlink:href");
    const std::string prefix = "data:image/png;base64,";
    if (href.compare(0, prefix.size(), prefix) != 0)
        return {};
    return Base64Decode(href.substr(prefix.size()));
}

// zlib's inflate of a whole stream, with the window its header declares and
// the output taken in small pieces, so that a match reaching past that
// window fails. False unless the stream ends exactly at the input's end.
bool Inflate(const std::vector<uint8_t> &in, std::vector<uint8_t> &out) {
    z_stream z{};
    if (inflateInit2(&z, 0) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    out.clear();
    int status = Z_OK;
    uint8_t piece[997];
    while (status == Z_OK) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
    }
    const bool ok = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t> &data, std::mt19937 *pieces) {
    svg::Deflater deflater(data.size());
    size_t at = 0;
    while (at < data.size()) {
        size_t n = data.size() - at;
        if (pieces)
            n = std::min<size_t>(n, 1 + (*pieces)() % 5000);
        deflater.Write(data.data() + at, n);
        at += n;
    }
    deflater.Finish();
    return deflater.Out();
}

// Inputs of the kinds pictures are made of, and some they are not.
std::vector<uint8_t> RandomInput(std::mt19937 &random) {
    const size_t size = random() % 4 == 0 ? random() % 64 : random() % 300000;
    std::vector<uint8_t> d(size);
    const auto kind = static_cast<uint32_t>(random() % 5);
    const auto alphabet = static_cast<uint32_t>(2 + random() % 6);
    for (size_t i = 0; i < size; ++i) {
        switch (kind) {
        case 0: d[i] = static_cast<uint8_t>(random()); break; // incompressible
        case 1: d[i] = static_cast<uint8_t>(random() % alphabet); break;
        case 2: // runs
            d[i] = i > 0 && random() % 40 != 0 ? d[i - 1] : static_cast<uint8_t>(random());
            break;
        case 3: { // copies from up to 40000 bytes back, a few bytes changed
            if (i > 300 && random() % 200 != 0) {
                const size_t back = 1 + random() % std::min<size_t>(i, 40000);
                const size_t n = std::min<size_t>(size - i, 3 + random() % 300);
                for (size_t k = 0; k < n; ++k, ++i)
                    d[i] = d[i - back];
                --i;
            } else {
                d[i] = static_cast<uint8_t>(random());
            }
            break;
        }
        default: // skewed: few symbols common, many rare
            d[i] = static_cast<uint8_t>(std::countr_zero(random() | 0x80000000u) * 7);
            break;
        }
    }
    return d;
}

} // namespace

// Every colour type and depth the host writes, at widths of one pixel, odd
// widths and widths that end inside a byte, with data that compresses well
// and data that does not; the large ones span several deflate blocks.
TEST(SvgPngWriter, BitmapsReadBackWithLibpng) {
    struct Size {
        int32_t width, height;
    };
    std::vector<std::tuple<uint16_t, Size, Content>> cases;
    for (uint16_t bits : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{24}})
        for (Size s : {Size{1, 1}, Size{1, 9}, Size{3, 4}, Size{7, 5}, Size{9, 3}, Size{13, 6},
                       Size{64, 2}, Size{301, 7}})
            for (Content c : {Content::Flat, Content::Stripes, Content::Noise})
                cases.emplace_back(bits, s, c);
    for (Content c : {Content::Flat, Content::Stripes, Content::Noise}) {
        cases.emplace_back(24, Size{700, 160}, c);
        cases.emplace_back(8, Size{1201, 150}, c);
        cases.emplace_back(4, Size{2047, 90}, c);
        cases.emplace_back(1, Size{4001, 100}, c);
    }
    std::mt19937 random(15);
    for (const auto &[bits, size, content] : cases) {
        const std::string label = std::to_string(bits) + " bits, " + std::to_string(size.width) +
                                  " x " + std::to_string(size.height) + ", " + Name(content);
        const Picture p = MakePicture(bits, size.width, size.height, content, random);
        MetafileBuilder b = SquarePicture();
        b.StretchDib({0, 0, 1000, 1000},
                     {0, 0, static_cast<int16_t>(size.width), static_cast<int16_t>(size.height)},
                     p.dib);
        b.Eof();
        const Rendered r = Render(b);
        const std::vector<Element> images = Named(Drawn(r.elements), "image");
        ASSERT_EQ(images.size(), 1u) << label;
        const std::vector<uint8_t> png = PngBytes(images[0]);
        ASSERT_GT(png.size(), 33u) << label;
        // Palette bitmaps stay paletted at their own depth; the rest is RGB.
        EXPECT_EQ(png[24], bits <= 8 ? bits : 8) << label;
        EXPECT_EQ(png[25], bits <= 8 ? 3 : 2) << label;
        const Image decoded = DecodePng(png);
        ASSERT_EQ(decoded.width, uint32_t(size.width)) << label;
        ASSERT_EQ(decoded.height, uint32_t(size.height)) << label;
        size_t wrong = 0;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                wrong += decoded.pixel(uint32_t(x), uint32_t(y)) !=
                         p.rgb[size_t(y) * size_t(size.width) + size_t(x)];
        EXPECT_EQ(wrong, 0u) << label;
        if (content == Content::Flat && size.width * size.height > 10000) {
            const size_t raw = p.dib.bits.size();
            EXPECT_LT(png.size(), raw / 20) << label << ": flat pictures compress";
        }
    }
}

TEST(SvgPngWriter, ChecksumsAgreeWithZlib) {
    std::mt19937 random(7);
    std::vector<uint8_t> data(200000);
    for (uint8_t &c : data)
        c = static_cast<uint8_t>(random());
    // Lengths around the checksums' unrolled steps and Adler-32's reduction.
    for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 5551, 5552, 5553, 11104, 65536, 200000}) {
        EXPECT_EQ(svg::Crc32(0, data.data(), n), crc32(0, data.data(), uInt(n))) << n;
        EXPECT_EQ(svg::Adler32(1, data.data(), n), adler32(1, data.data(), uInt(n))) << n;
    }
    // All 0xFF bytes make Adler-32's sums largest.
    const std::vector<uint8_t> ones(100000, 0xFF);
    EXPECT_EQ(svg::Adler32(1, ones.data(), ones.size()),
              adler32(1, ones.data(), uInt(ones.size())));
    // In pieces as in one.
    const uint32_t crc = svg::Crc32(svg::Crc32(0, data.data(), 1001), data.data() + 1001, 98999);
    EXPECT_EQ(crc, svg::Crc32(0, data.data(), 100000));
    const uint32_t adler =
        svg::Adler32(svg::Adler32(1, data.data(), 7000), data.data() + 7000, 93000);
    EXPECT_EQ(adler, svg::Adler32(1, data.data(), 100000));
}

// Random inputs of every kind, written in random pieces: zlib inflates each
// to what went in, and neither the pieces nor a deflater that made the
// streams before change a byte of the stream.
TEST(SvgPngWriter, DeflateRoundTripsThroughZlib) {
    std::mt19937 random(2026);
    std::vector<uint8_t> back;
    svg::Deflater reused(0);
    for (int i = 0; i < 160; ++i) {
        const std::vector<uint8_t> data = RandomInput(random);
        const std::vector<uint8_t> whole = Deflate(data, nullptr);
        const std::vector<uint8_t> pieced = Deflate(data, &random);
        ASSERT_TRUE(Inflate(whole, back)) << "input " << i << ", " << data.size() << " bytes";
        ASSERT_EQ(back, data) << "input " << i;
        EXPECT_EQ(pieced, whole) << "input " << i;
        reused.Start(data.size());
        reused.Write(data.data(), data.size());
        reused.Finish();
        EXPECT_EQ(reused.Out(), whole) << "input " << i << ", after " << i << " streams";
    }
}

// 200 KB of a 600-byte period of two-bit symbols: each 4-byte hash has many
// positions, and the one a period back is found down its chain, also for
// positions entered before the window last slid (the stream is more than
// three windows long, and longer still than a deflater expecting 50,000
// bytes was sized for). Worth about 1,700 bytes: the first period's 150
// bytes, then a match of 258 bytes per 2 bytes or so.
TEST(SvgPngWriter, DeflateKeepsItsHashChainsAsTheWindowSlides) {
    std::mt19937 random(11);
    std::vector<uint8_t> period(600);
    for (uint8_t &c : period)
        c = static_cast<uint8_t>(random() % 4);
    std::vector<uint8_t> data;
    while (data.size() < 200000)
        data.insert(data.end(), period.begin(), period.end());
    for (const uint64_t expected : {uint64_t{50000}, uint64_t{data.size()}}) {
        svg::Deflater deflater(expected);
        deflater.Write(data.data(), data.size());
        deflater.Finish();
        std::vector<uint8_t> back;
        ASSERT_TRUE(Inflate(deflater.Out(), back)) << expected;
        EXPECT_EQ(back, data) << expected;
        EXPECT_LT(deflater.Out().size(), 2000u) << "expecting " << expected << " bytes";
    }
}

TEST(SvgPngWriter, DeflateBoundsWhatItCannotCompress) {
    std::mt19937 random(3);
    std::vector<uint8_t> noise(1 << 20);
    for (uint8_t &c : noise)
        c = static_cast<uint8_t>(random());
    const std::vector<uint8_t> out = Deflate(noise, nullptr);
    // Stored blocks cost 5 bytes each of at most 65535; the header and check 6.
    EXPECT_LE(out.size(), noise.size() + 5 * (noise.size() / 32768 + 1) + 6);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Inflate(out, back));
    EXPECT_EQ(back, noise);

    const std::vector<uint8_t> zeros(1 << 20, 0);
    const std::vector<uint8_t> small = Deflate(zeros, nullptr);
    EXPECT_LT(small.size(), zeros.size() / 200);
    ASSERT_TRUE(Inflate(small, back));
    EXPECT_EQ(back, zeros);
}

// Code lengths for counts that make a Huffman tree far deeper than deflate
// allows (the Fibonacci series), and for the counts with few or equal ones:
// within the limit, a complete code, rarer symbols never shorter.
TEST(SvgPngWriter, CodeLengthsAreLimitedAndComplete) {
    struct Case {
        const char *label;
        std::vector<uint32_t> freq;
        uint32_t limit;
    };
    std::vector<uint32_t> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    std::vector<uint32_t> reversed(fibonacci.rbegin(), fibonacci.rend());
    reversed.resize(286, 0);
    std::vector<uint32_t> first19(fibonacci.begin(), fibonacci.begin() + 19);
    std::vector<uint32_t> skewed(286, 1);
    skewed[100] = 1000000;
    const std::vector<Case> cases = {
        {"fibonacci, 15 bits", fibonacci, 15},
        {"fibonacci backwards among unused, 15 bits", reversed, 15},
        {"fibonacci, 7 bits", first19, 7},
        {"none used", std::vector<uint32_t>(30, 0), 15},
        {"one used", {0, 0, 0, 5, 0}, 15},
        {"only the first used", {9, 0, 0}, 15},
        {"two used", {0, 3, 0, 0, 7}, 15},
        {"all equal", std::vector<uint32_t>(286, 4), 15},
        {"one common, the rest once", skewed, 15},
    };
    for (const Case &c : cases) {
        const auto n = static_cast<uint32_t>(c.freq.size());
        std::vector<uint8_t> len(n, 99);
        svg::CodeLengths(c.freq.data(), n, c.limit, len.data());
        uint64_t kraft = 0; // in units of 2^-limit
        uint32_t given = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (c.freq[i] != 0) {
                EXPECT_GE(len[i], 1) << c.label << ", symbol " << i;
            }
            EXPECT_LE(len[i], c.limit) << c.label << ", symbol " << i;
            if (len[i] != 0) {
                kraft += uint64_t{1} << (c.limit - len[i]);
                ++given;
            }
            for (uint32_t j = 0; j < n; ++j) {
                if (c.freq[i] > c.freq[j] && c.freq[j] != 0) {
                    EXPECT_LE(len[i], len[j]) << c.label << ", symbols " << i << ", " << j;
                }
            }
        }
        EXPECT_GE(given, 2u) << c.label;
        EXPECT_EQ(kraft, uint64_t{1} << c.limit) << c.label << ": the code is not complete";
    }
}
