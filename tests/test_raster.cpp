// Drawing the SVG host's pictures to PNG and PDF (host/raster): the same
// pixels as rsvg-convert, the output size, the background, the colours
// --background takes, and the errors, each in one line.
#if !__has_include("wmfslice_raster/raster.h")
#include <gtest/gtest.h>
// Built where pkg-config finds librsvg and cairo (cli/raster.cmake).
TEST(Raster, NotBuilt) { GTEST_SKIP() << "built without librsvg and cairo: no png or pdf"; }
#else
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "raster_support.h"
#include "wmfslice_raster/raster.h"

using namespace wmfs;
using namespace wmfs::raster;
using namespace wmfs::rastertest;
namespace fs = std::filesystem;

namespace {

// Collects what Draw writes in a string. The text is handed over whether or not the drawing
// worked, so the tests of errors can check that nothing reached the sink.
Drawn DrawTo(const std::string &svg, const DrawOptions &options, std::string *out) {
    svg::StringSink sink;
    const Drawn drawn = Draw(svg, options, sink);
    *out = std::move(sink.text);
    return drawn;
}

// A picture of 100 x 50 pixels at 96 per inch: a blue square on the left
// half, the right half empty.
const std::string kHalf =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100px" height="50px" viewBox="0 0 100 50">)"
    R"(<rect x="0" y="0" width="50" height="50" fill="#0000ff"/></svg>)";

// Refuses the first write, so Draw has to turn a failed sink into an error of its own instead of
// reporting success.
class FailingSink final : public svg::Sink {
public:
    bool Write(const char *, size_t) override { return false; }
};

} // namespace

TEST(RasterGolden, PngMatchesRsvgConvertPixelForPixel) {
    // The path is set by the build and may be empty or name a program that is not there; either
    // way there is nothing to compare with.
    if (std::string(WMFSLICE_RSVG_CONVERT).empty() || !fs::exists(WMFSLICE_RSVG_CONVERT))
        GTEST_SKIP() << "no rsvg-convert (Debian's librsvg2-bin)";
    // The process number keeps test processes that run at the same time out of each other's
    // folder.
    const fs::path dir =
        fs::temp_directory_path() / ("wmfslice-raster-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Checked at the end to be at least five: with an empty folder the loop would compare nothing
    // and still pass.
    size_t pictures = 0;
    for (const auto &entry :
         fs::directory_iterator(fs::path(WMFSLICE_SOURCE_DIR) / "tests/golden")) {
        if (entry.path().extension() != ".svg")
            continue;
        ++pictures;
        // Default (white) and transparent, against rsvg-convert's -b white
        // and its own default of none.
        for (const bool white : {true, false}) {
            SCOPED_TRACE(entry.path().filename().string() + (white ? " on white" : " transparent"));
            const fs::path theirs = dir / "theirs.png";
            const std::string command = std::string(WMFSLICE_RSVG_CONVERT) +
                                        (white ? " -b white" : "") + " -o " + theirs.string() +
                                        " " + entry.path().string();
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            DrawOptions options;
            // Otherwise the background stays unset, which must give the same transparent pixels as
            // rsvg-convert without -b.
            if (white)
                options.background = Colour{255, 255, 255, 255};
            std::string ours;
            const Drawn drawn = DrawTo(ReadFile(entry.path().string()), options, &ours);
            ASSERT_TRUE(drawn.ok) << drawn.error;
            const svgtest::Image a = DecodePng(ours), b = ReadPng(theirs.string());
            // These three checks guard the loop below: without bytes it would compare nothing and
            // pass, and with sizes that differ the same index would mean another pixel in b, or
            // none.
            ASSERT_FALSE(a.rgba.empty());
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            // Both draw with the same librsvg onto a cairo image surface:
            // measured equal to the last bit, so no difference is allowed.
            size_t differ = 0;
            // Counts bytes, not pixels: a pixel that is wrong in both red and green adds two.
            for (size_t i = 0; i < a.rgba.size(); ++i)
                differ += a.rgba[i] != b.rgba[i];
            EXPECT_EQ(differ, 0u);
        }
    }
    fs::remove_all(dir);
    EXPECT_GE(pictures, 5u);
}

// Names and hex digits are taken in either case, and a # needs three or six digits after it. In
// the short form each digit is doubled, so #f80 is FF, 88, 00.
TEST(Raster, ColoursThatBackgroundTakes) {
    const struct {
        const char *text;
        std::optional<Colour> colour;
    } cases[] = {
        {"#1F3A93", Colour{0x1F, 0x3A, 0x93, 255}},
        {"#1f3a93", Colour{0x1F, 0x3A, 0x93, 255}},
        {"#f80", Colour{0xFF, 0x88, 0x00, 255}},
        {"White", Colour{255, 255, 255, 255}},
        {"grey", Colour{128, 128, 128, 255}},
        {"teal", Colour{0, 128, 128, 255}},
        {"transparent", Colour{0, 0, 0, 0}},
        {"none", Colour{0, 0, 0, 0}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"#12g", std::nullopt},
        {"123456", std::nullopt},
        {"chartreuse", std::nullopt},
    };
    // Both sides are optionals, so a refused text (nullopt) is told apart from "none", which is a
    // valid colour with every channel 0.
    for (const auto &c : cases)
        EXPECT_EQ(ParseColour(c.text), c.colour) << '"' << c.text << '"';
}

// One side alone keeps the shape: width 33 gives a height of 33 * 50 / 100 = 16.5, so 17. Both
// sides together do not keep it. The dpi scales from 96, and a part of a pixel gets a whole one:
// at 32 dpi, 100 * 32 / 96 = 33.33 becomes 34.
TEST(Raster, OutputSizeFollowsTheOptions) {
    const auto png = [](std::optional<double> w, std::optional<double> h, double dpi = 96) {
        DrawOptions options;
        options.width = w;
        options.height = h;
        options.dpi = dpi;
        return options;
    };
    // The lambda leaves the format at its default, PNG, so the PDF case is set up apart. Its 300
    // dpi would more than triple the size if it were not ignored.
    DrawOptions pdf = png(std::nullopt, std::nullopt, 300);
    pdf.format = Format::Pdf;
    const struct {
        const char *label;
        DrawOptions options;
        uint32_t width, height;
    } cases[] = {
        {"own size", png(std::nullopt, std::nullopt), 100, 50},
        {"width alone", png(30, std::nullopt), 30, 15},
        {"height alone", png(std::nullopt, 7), 14, 7},
        {"width alone, rounded", png(33, std::nullopt), 33, 17},
        {"both: stretched", png(20, 40), 20, 40},
        {"192 dpi", png(std::nullopt, std::nullopt, 192), 200, 100},
        {"a third of the dpi: a part-covered pixel", png(std::nullopt, std::nullopt, 32), 34, 17},
        {"a PDF keeps its own size, whatever dpi", pdf, 100, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        const Drawn drawn = DrawTo(kHalf, c.options, &out);
        ASSERT_TRUE(drawn.ok) << drawn.error;
        // The natural size is the SVG's own and must stay 100 x 50 in each case, however large the
        // output is.
        EXPECT_EQ(drawn.naturalWidth, 100);
        EXPECT_EQ(drawn.naturalHeight, 50);
        EXPECT_EQ(drawn.width, c.width);
        EXPECT_EQ(drawn.height, c.height);
        // The size that Draw reports is checked against the one in the file itself. A PDF cannot
        // go through DecodePng, so it has only the reported size.
        if (c.options.format == Format::Png) {
            const svgtest::Image image = DecodePng(out);
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
        }
    }
}

// Column 99 lies in the empty right half and shows the background alone, while (10, 10) lies in
// the square and must stay pure blue on each of them. With no background the empty pixel has alpha
// 0.
TEST(Raster, BackgroundIsPaintedUnderThePicture) {
    const struct {
        const char *label;
        std::optional<Colour> background;
        std::vector<uint8_t> empty;
    } cases[] = {
        {"none", std::nullopt, {0, 0, 0, 0}},
        {"white", Colour{255, 255, 255, 255}, {255, 255, 255, 255}},
        {"#f80", Colour{255, 0x88, 0, 255}, {255, 0x88, 0, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        DrawOptions options;
        options.background = c.background;
        std::string out;
        ASSERT_TRUE(DrawTo(kHalf, options, &out).ok);
        const svgtest::Image image = DecodePng(out);
        // Stops the case here if the picture is too narrow for column 99 to be read.
        ASSERT_EQ(image.width, 100u);
        EXPECT_EQ(PixelAt(image, 99, 0), c.empty);
        EXPECT_EQ(PixelAt(image, 10, 10), (std::vector<uint8_t>{0, 0, 255, 255}));
    }
}

TEST(Raster, PdfIsAPageOfThePictureOwnSize) {
    std::string out;
    DrawOptions options;
    options.format = Format::Pdf;
    ASSERT_TRUE(DrawTo(kHalf, options, &out).ok);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the PDF signature.
    ASSERT_EQ(out.rfind("%PDF-", 0), 0u) << out.substr(0, 16);
    // 100 x 50 pixels of 1/96 inch are 75 x 37.5 points.
    EXPECT_NE(out.find("/MediaBox [ 0 0 75 37.5 ]"), std::string::npos);
    // The skip comes after the checks on the PDF's text, so those still run where pdftoppm is
    // missing.
    if (std::string(WMFSLICE_PDFTOPPM).empty())
        GTEST_SKIP() << "no pdftoppm (Debian's poppler-utils) to read the PDF back";
    const fs::path dir =
        fs::temp_directory_path() / ("wmfslice-raster-pdf-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The unnamed stream is closed at the end of this statement, so the whole PDF is on disk
    // before pdftoppm opens it.
    std::ofstream(dir / "a.pdf", std::ios::binary) << out;
    // At 192 per inch the page of 75 x 37.5 points becomes 200 x 100 pixels, twice the picture.
    // With -singlefile the name is page.png, without a page number.
    const std::string command = std::string(WMFSLICE_PDFTOPPM) + " -png -r 192 -singlefile " +
                                (dir / "a.pdf").string() + " " + (dir / "page").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const svgtest::Image page = ReadPng((dir / "page.png").string());
    // The page is in memory by now, so the folder goes before the checks that could end the test
    // early.
    fs::remove_all(dir);
    ASSERT_EQ(page.width, 200u);
    ASSERT_EQ(page.height, 100u);
    // The square covers columns 0 to 99 of the doubled page. The other point lies in the empty
    // half, where the white of the paper shows.
    EXPECT_EQ(PixelAt(page, 20, 20), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(page, 180, 80), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(Raster, ErrorsAreOneLineAndWriteNothing) {
    DrawOptions small;
    // One pixel less than the picture has, so the limit is tried right at its edge.
    small.maxRasterPixels = 100 * 50 - 1;
    DrawOptions wide;
    // One past the longest side. The height of 1 keeps the pixel count low, so it is the side that
    // has to be refused.
    wide.width = kMaxSide + 1;
    wide.height = 1;
    const struct {
        const char *label;
        std::string svg;
        DrawOptions options;
        const char *says;
    } cases[] = {
        {"past the raster limit", kHalf, small,
         "a PNG of 100 x 50 = 5000 pixels passes the limit of 4999 (--max-raster-pixels)"},
        {"wider than cairo draws", kHalf, wide, "each side must be 1 to 32767"},
        {"not XML", "<svg", {}, "librsvg cannot read the SVG: "},
        {"no size of its own",
         R"(<svg xmlns="http://www.w3.org/2000/svg"/>)",
         {},
         "the SVG has no size of its own"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::string out;
        const Drawn drawn = DrawTo(c.svg, c.options, &out);
        EXPECT_FALSE(drawn.ok);
        // Only a part of the message is compared, because what follows "cannot read the SVG: " is
        // librsvg's own wording. The next check makes sure that this wording brings no line break
        // along.
        EXPECT_NE(drawn.error.find(c.says), std::string::npos) << drawn.error;
        EXPECT_EQ(drawn.error.find('\n'), std::string::npos) << drawn.error;
        EXPECT_TRUE(out.empty());
    }
    // Here the picture itself is good and only the writing fails, so the message is known in full
    // and names the format.
    for (const Format format : {Format::Png, Format::Pdf}) {
        FailingSink sink;
        DrawOptions options;
        options.format = format;
        const Drawn drawn = Draw(kHalf, options, sink);
        EXPECT_FALSE(drawn.ok);
        EXPECT_EQ(drawn.error,
                  format == Format::Png ? "cannot write the PNG" : "cannot write the PDF");
    }
}
#endif
