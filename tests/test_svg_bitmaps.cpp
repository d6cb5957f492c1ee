// The SVG host's embedded bitmaps: read from the host's own file at the
// declared position, turned into PNG and placed; every pixel form of a
// device-independent bitmap, and bitmaps that do not decode.
#include <gtest/gtest.h>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::DibSpec;
using build::MetafileBuilder;

namespace {

// Colour tables are blue, green, red, reserved.
std::vector<uint8_t> Table(std::initializer_list<uint32_t> rgb) {
    std::vector<uint8_t> out;
    for (uint32_t c : rgb)
        out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                               static_cast<uint8_t>(c >> 16), 0});
    return out;
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kBlack = 0;

struct Case {
    const char *label;
    DibSpec dib;
    // Expected pixels of the 2 x 2 picture: top left, top right, bottom
    // left, bottom right.
    uint32_t pixels[4];
};

// Each bitmap is 2 x 2; stored rows go bottom up unless the height is negative.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        Case c{"24 bits", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 24;
        c.dib.bits = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,  // bottom: blue, white
                      0,    0, 0xFF, 0,    0xFF, 0,    0, 0}; // top: red, green
        cases.push_back(c);
    }
    {
        Case c{"24 bits top down", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 24;
        c.dib.height = -2;
        c.dib.bits = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};
        cases.push_back(c);
    }
    {
        Case c{"32 bits", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 32;
        c.dib.bits = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
        cases.push_back(c);
    }
    {
        Case c{"16 bits, 5-5-5", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 16;
        c.dib.bits = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03};
        cases.push_back(c);
    }
    {
        Case c{"16 bits, 5-6-5 masks", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 16;
        c.dib.compression = 3;
        c.dib.colourTable = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0};
        c.dib.bits = {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07};
        cases.push_back(c);
    }
    {
        Case c{"8 bits", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 8;
        c.dib.clrUsed = 4;
        c.dib.colourTable = Table({kRed, kGreen, kBlue, kWhite});
        c.dib.bits = {2, 3, 0, 0, 0, 1, 0, 0};
        cases.push_back(c);
    }
    {
        Case c{"4 bits", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.bitCount = 4;
        c.dib.colourTable = Table({kRed, kGreen, kBlue, kWhite});
        c.dib.colourTable.resize(64, 0);
        c.dib.bits = {0x23, 0, 0, 0, 0x01, 0, 0, 0};
        cases.push_back(c);
    }
    {
        Case c{"1 bit", {}, {kWhite, kBlack, kBlack, kWhite}};
        c.dib.bitCount = 1;
        c.dib.colourTable = Table({kBlack, kWhite});
        c.dib.bits = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
        cases.push_back(c);
    }
    {
        Case c{"8 bits, run-length", {}, {kRed, kGreen, kBlue, kBlue}};
        c.dib.bitCount = 8;
        c.dib.compression = 1;
        c.dib.clrUsed = 3;
        c.dib.colourTable = Table({kRed, kGreen, kBlue});
        // Bottom row: a run of two blues; top row: a literal run red, green
        // is too short for a literal (3 at least), so two runs of one.
        c.dib.bits = {2, 2, 0, 0, 1, 0, 1, 1, 0, 1};
        cases.push_back(c);
    }
    {
        Case c{"4 bits, run-length", {}, {kRed, kGreen, kGreen, kRed}};
        c.dib.bitCount = 4;
        c.dib.compression = 2;
        c.dib.clrUsed = 2;
        c.dib.colourTable = Table({kRed, kGreen});
        // Bottom row: two pixels alternating green, red; then a delta of
        // (0, 1) is not needed: end of line; top row alternating red, green.
        c.dib.bits = {2, 0x10, 0, 0, 2, 0x01, 0, 1};
        cases.push_back(c);
    }
    {
        Case c{"core header, 24 bits", {}, {kRed, kGreen, kBlue, kWhite}};
        c.dib.headerSize = 12;
        c.dib.bitCount = 24;
        cases.push_back(c);
    }
    return cases;
}

// The core header is 12 bytes of its own layout; the builder writes the
// 40-byte one, so it is written here.
std::vector<uint8_t> CoreDib() {
    std::vector<uint8_t> out = {12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0};
    const std::vector<uint8_t> bits = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,
                                       0,    0, 0xFF, 0,    0xFF, 0,    0, 0};
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// META_STRETCHDIB around raw bitmap bytes.
void StretchDibRaw(MetafileBuilder &b, const std::vector<uint8_t> &dib) {
    std::vector<uint8_t> p = {0x20, 0x00, 0xCC, 0x00, 0, 0,   2, 0,  2, 0,  0,
                              0,    0,    0,    100,  0, 100, 0, 50, 0, 10, 0};
    p.insert(p.end(), dib.begin(), dib.end());
    b.RecordBytes(META_STRETCHDIB, p);
}

} // namespace

TEST(SvgBitmaps, EveryPixelFormatDecodes) {
    for (const Case &c : Cases()) {
        MetafileBuilder b = SquarePicture();
        if (c.dib.headerSize == 12)
            StretchDibRaw(b, CoreDib());
        else
            b.StretchDib({10, 50, 100, 100}, {0, 0, 2, 2}, c.dib);
        b.Eof();
        const Rendered r = Render(b);
        const std::vector<Element> images = Named(Drawn(r.elements), "image");
        ASSERT_EQ(images.size(), 1u) << c.label << "\n" << r.svg;
        const Image png = ImageOf(images[0]);
        ASSERT_EQ(png.width, 2u) << c.label;
        ASSERT_EQ(png.height, 2u) << c.label;
        EXPECT_EQ(png.pixel(0, 0), c.pixels[0]) << c.label;
        EXPECT_EQ(png.pixel(1, 0), c.pixels[1]) << c.label;
        EXPECT_EQ(png.pixel(0, 1), c.pixels[2]) << c.label;
        EXPECT_EQ(png.pixel(1, 1), c.pixels[3]) << c.label;
        EXPECT_TRUE(r.result.warnings.empty()) << c.label << ": " << r.result.warnings.front();
    }
}

TEST(SvgBitmaps, PlacedAtTheDestination) {
    DibSpec dib;
    MetafileBuilder b = SquarePicture();
    b.StretchDib({10, 50, 300, 200}, {0, 0, 2, 2}, dib).Eof();
    const Element image = Named(Drawn(Render(b).elements), "image").at(0);
    EXPECT_DOUBLE_EQ(image.num("x"), 10);
    EXPECT_DOUBLE_EQ(image.num("y"), 50);
    EXPECT_DOUBLE_EQ(image.num("width"), 300);
    EXPECT_DOUBLE_EQ(image.num("height"), 200);
    EXPECT_EQ(image.at("preserveAspectRatio"), "none");
}

TEST(SvgBitmaps, PalettedBitmapOfTheOtherRecordDecodes) {
    // META_DIBSTRETCHBLT declares a length that leaves out the colour
    // table; the bitmap's own header gives the whole.
    DibSpec dib;
    dib.bitCount = 8;
    dib.width = 4;
    dib.height = 1;
    dib.colourTable = Table({kRed, kGreen});
    dib.colourTable.resize(1024, 0);
    dib.bits = {0, 1, 1, 0};
    MetafileBuilder b = SquarePicture();
    b.DibStretchBlt({0, 0, 40, 10}, {0, 0, 4, 1}, dib).Eof();
    const Image png = ImageOf(Named(Drawn(Render(b).elements), "image").at(0));
    ASSERT_EQ(png.width, 4u);
    EXPECT_EQ(png.pixel(0, 0), kRed);
    EXPECT_EQ(png.pixel(1, 0), kGreen);
    EXPECT_EQ(png.pixel(3, 0), kRed);
}

TEST(SvgBitmaps, BitmapsThatDoNotDecodeAreSkippedWithAWarning) {
    struct Bad {
        const char *label;
        DibSpec dib;
        const char *why;
    };
    std::vector<Bad> bad;
    {
        Bad c{"odd header size", {}, "header size"};
        c.dib.headerSize = 7;
        bad.push_back(c);
    }
    {
        Bad c{"no pixels", {}, "no pixels"};
        c.dib.width = 0;
        bad.push_back(c);
    }
    {
        Bad c{"bit count", {}, "bit count"};
        c.dib.bitCount = 7;
        bad.push_back(c);
    }
    {
        Bad c{"compression", {}, "compression"};
        c.dib.compression = 9;
        bad.push_back(c);
    }
    {
        Bad c{"huge", {}, "implausibly large"};
        c.dib.width = 1 << 20;
        c.dib.height = 1 << 20;
        c.dib.bits = {0, 0, 0, 0};
        bad.push_back(c);
    }
    for (const Bad &c : bad) {
        MetafileBuilder b = SquarePicture();
        b.StretchDib({0, 0, 10, 10}, {0, 0, 2, 2}, c.dib).Rectangle({0, 0, 5, 5}).Eof();
        const Rendered r = Render(b);
        EXPECT_TRUE(r.xmlError.empty()) << c.label;
        EXPECT_TRUE(Named(Drawn(r.elements), "image").empty()) << c.label;
        EXPECT_EQ(Named(Drawn(r.elements), "rect").size(), 1u) << c.label;
        ASSERT_EQ(r.result.warnings.size(), 1u) << c.label;
        EXPECT_NE(r.result.warnings[0].find(c.why), std::string::npos)
            << c.label << ": " << r.result.warnings[0];
    }
}

TEST(SvgBitmaps, RangeBeyondTheFileIsSkipped) {
    // A bitmap whose record claims more than the file holds: the file ends
    // inside the header.
    DibSpec dib;
    MetafileBuilder b = SquarePicture();
    b.StretchDib({0, 0, 10, 10}, {0, 0, 2, 2}, dib);
    std::vector<uint8_t> bytes = b.Bytes();
    bytes.resize(bytes.size() - dib.bits.size() - 40 - 16 + 20); // keep 20 bytes of the header
    bytes.resize(bytes.size() & ~size_t{1});
    const Rendered r = RenderBytes(bytes);
    EXPECT_TRUE(r.xmlError.empty()) << r.xmlError;
    EXPECT_TRUE(Named(Drawn(r.elements), "image").empty());
    ASSERT_FALSE(r.result.warnings.empty());
    EXPECT_NE(r.result.warnings[0].find("cut short"), std::string::npos) << r.result.warnings[0];
}

TEST(SvgBitmaps, DeclaredPositionPastTheEndOfTheFileIsSkipped) {
    // The file ends right after the record's parameters: the bitmap's
    // declared position is the end of the file.
    DibSpec dib;
    MetafileBuilder b = SquarePicture();
    const uint32_t record = b.Offset();
    b.StretchDib({0, 0, 10, 10}, {0, 0, 2, 2}, dib);
    std::vector<uint8_t> bytes = b.Bytes();
    bytes.resize(record + 28);
    const Rendered r = RenderBytes(bytes);
    EXPECT_TRUE(r.xmlError.empty()) << r.xmlError;
    EXPECT_TRUE(Named(Drawn(r.elements), "image").empty());
    ASSERT_FALSE(r.result.warnings.empty());
    EXPECT_NE(r.result.warnings[0].find("outside the file"), std::string::npos)
        << r.result.warnings[0];
}

TEST(SvgBitmaps, OnlyTheRowsTheDataHoldsAreDrawn) {
    // A 1 x 4 white bitmap drawn over (0, 0)-(10, 40): the rows drawn cover
    // their share of the destination, and nothing covers the rest.
    struct Cut {
        const char *label;
        int32_t height;      // negative: top down
        int64_t sizeImage;   // -1: the whole of the bits
        size_t bytesDropped; // cut off the end of the file
        double top, bottom;  // what the image covers
        bool warned;
    };
    const Cut cases[] = {
        {"bottom up, the file ends after two rows", 4, -1, 8, 20, 40, true},
        {"top down, the file ends after two rows", -4, -1, 8, 0, 20, true},
        {"the declared size holds two rows, the record goes on", 4, 8, 0, 20, 40, true},
        {"only the last row's padding is missing", 4, 15, 0, 0, 40, false},
    };
    for (const Cut &c : cases) {
        DibSpec dib;
        dib.width = 1;
        dib.height = c.height;
        dib.sizeImage = c.sizeImage;
        dib.bits = {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0,
                    0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
        MetafileBuilder b = SquarePicture();
        b.StretchDib({0, 0, 10, 40}, {0, 0, 1, 4}, dib);
        if (c.bytesDropped == 0)
            b.Eof();
        std::vector<uint8_t> bytes = b.Bytes();
        bytes.resize(bytes.size() - c.bytesDropped);
        const Rendered r = RenderBytes(bytes);
        const std::vector<Element> images = Named(Drawn(r.elements), "image");
        ASSERT_EQ(images.size(), 1u) << c.label << "\n" << r.svg;
        EXPECT_DOUBLE_EQ(images[0].num("y"), c.top) << c.label;
        EXPECT_DOUBLE_EQ(images[0].num("y") + images[0].num("height"), c.bottom) << c.label;
        const Image png = ImageOf(images[0]);
        ASSERT_EQ(png.height, static_cast<uint32_t>((c.bottom - c.top) / 10)) << c.label;
        for (uint32_t y = 0; y < png.height; ++y)
            EXPECT_EQ(png.pixel(0, y), kWhite) << c.label << ", row " << y;
        if (c.warned) {
            ASSERT_EQ(r.result.warnings.size(), 1u) << c.label;
            EXPECT_NE(r.result.warnings[0].find("2 of its 4 rows"), std::string::npos)
                << c.label << ": " << r.result.warnings[0];
        } else {
            EXPECT_TRUE(r.result.warnings.empty()) << c.label << ": " << r.result.warnings[0];
        }
    }
}

TEST(SvgBitmaps, BitmapWithoutPixelDataIsSkipped) {
    std::vector<std::pair<const char *, DibSpec>> cases;
    {
        DibSpec dib; // the record ends with the header
        dib.width = dib.height = 16384;
        dib.sizeImage = 0;
        dib.bits = {0};
        cases.emplace_back("huge, nothing after the header", dib);
        dib.sizeImage = 16384 * 3 * 16384; // declared, and reaching past the record
        cases.emplace_back("huge, a size that runs past the record", dib);
    }
    {
        DibSpec dib;
        dib.bitCount = 8;
        dib.compression = 1;
        dib.clrUsed = 1;
        dib.colourTable = Table({kRed});
        dib.bits = {0, 1}; // end of bitmap straight away
        cases.emplace_back("run-length, no code draws", dib);
    }
    for (const auto &[label, dib] : cases) {
        MetafileBuilder b = SquarePicture();
        b.StretchDib({0, 0, 10, 10}, {0, 0, 2, 2}, dib).Rectangle({0, 0, 5, 5}).Eof();
        const Rendered r = Render(b);
        EXPECT_TRUE(r.xmlError.empty()) << label;
        EXPECT_TRUE(Named(Drawn(r.elements), "image").empty()) << label;
        EXPECT_EQ(Named(Drawn(r.elements), "rect").size(), 1u) << label;
        ASSERT_EQ(r.result.warnings.size(), 1u) << label;
        EXPECT_NE(r.result.warnings[0].find("no pixel"), std::string::npos)
            << label << ": " << r.result.warnings[0];
    }
}

TEST(SvgBitmaps, RunLengthRowsNoCodeReachedAreLeftOut) {
    // 2 x 4, bottom up: codes for the two bottom rows, then the end.
    DibSpec dib;
    dib.width = 2;
    dib.height = 4;
    dib.bitCount = 8;
    dib.compression = 1;
    dib.clrUsed = 2;
    dib.colourTable = Table({kRed, kGreen});
    dib.bits = {2, 1, 0, 0, 2, 1, 0, 1};
    MetafileBuilder b = SquarePicture();
    b.StretchDib({0, 0, 20, 40}, {0, 0, 2, 4}, dib).Eof();
    const Rendered r = Render(b);
    const Element image = Named(Drawn(r.elements), "image").at(0);
    EXPECT_DOUBLE_EQ(image.num("y"), 20);
    EXPECT_DOUBLE_EQ(image.num("height"), 20);
    const Image png = ImageOf(image);
    ASSERT_EQ(png.height, 2u);
    EXPECT_EQ(png.pixel(0, 0), kGreen);
    EXPECT_EQ(png.pixel(1, 1), kGreen);
    EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings[0];
}

TEST(SvgBitmaps, EmbeddedJpegPassesThrough) {
    DibSpec dib;
    dib.bitCount = 0;
    dib.compression = 4;
    dib.bits = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4};
    MetafileBuilder b = SquarePicture();
    b.StretchDib({0, 0, 10, 10}, {0, 0, 2, 2}, dib).Eof();
    const Element image = Named(Drawn(Render(b).elements), "image").at(0);
    const std::string href = image.at("xlink:href");
    const std::string prefix = "data:image/jpeg;base64,";
    ASSERT_EQ(href.rfind(prefix, 0), 0u) << href;
    EXPECT_EQ(Base64Decode(href.substr(prefix.size())), dib.bits);
}

TEST(SvgBitmaps, TheFilterKeepsReadingAfterTheHostReadTheBitmap) {
    // The host reads the bitmap through the file the filter reads: the
    // records after it still arrive.
    DibSpec dib;
    dib.width = 64;
    dib.height = 64;
    MetafileBuilder b = SquarePicture();
    b.StretchDib({0, 0, 10, 10}, {0, 0, 64, 64}, dib);
    for (int i = 0; i < 20; ++i)
        b.Rectangle({0, 0, static_cast<int16_t>(i + 1), 5});
    b.Eof();
    const Rendered r = Render(b);
    EXPECT_EQ(Named(Drawn(r.elements), "image").size(), 1u);
    EXPECT_EQ(Named(Drawn(r.elements), "rect").size(), 20u);
}
