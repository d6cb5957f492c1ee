// wmfslice png and wmfslice pdf on the command line: the size options, the
// background, the PDF, many files into a folder, and the limits' errors.
#if !__has_include("wmfslice_raster/raster.h")
#include <gtest/gtest.h>
// Built where pkg-config finds librsvg and cairo (cli/raster.cmake).
TEST(RasterCli, NotBuilt) { GTEST_SKIP() << "built without librsvg and cairo: no png or pdf"; }
#else
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "raster_support.h"
#include "support/tool_fixture.h"

using namespace wmfs;
using namespace wmfs::rastertest;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh a.wmf with known sizes and colours; the pixel positions in the tests
// below are worked out from it.
class RasterCli : public clitest::ToolTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before Write can put a file into its folder.
        ToolTest::SetUp();
        // 400 x 300 units at 72 per inch: 533.33 x 400 pixels at 96 per
        // inch. A filled square at the top left; the bottom right is empty.
        build::MetafileBuilder b;
        b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(400, 300);
        // A metafile object takes the lowest free slot, so the pen is 0 and the brush 1. Creating
        // them in another order would swap the numbers that SelectObject needs.
        b.CreatePen(5, 0, {}).SelectObject(0).CreateBrush(0, {0xC0, 0x39, 0x2B}, 0).SelectObject(1);
        b.Rectangle({0, 0, 100, 100}).Eof();
        b.PlaceableBounds({0, 0, 400, 300}, 72);
        Write("a.wmf", b.Bytes(build::Framing::Placeable));
    }

    // Counts the entries directly in the test's folder, without going into subfolders. A file left
    // behind by a failed run shows up as one too many.
    size_t Files() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
};

// The brush colour of the square as PixelAt returns it: red, green, blue, then full alpha.
const std::vector<uint8_t> kRed{0xC0, 0x39, 0x2B, 255};

} // namespace

// The sizes follow from 533.33 x 400 pixels: -w 200 gives a height of 400 * 200 / 533.33 = 150,
// and 192 dpi doubles the width to 1066.67, which takes 1067 columns.
TEST_F(RasterCli, SizeOptions) {
    const struct {
        const char *options;
        uint32_t width, height;
    } cases[] = {
        {"", 534, 400}, // 533.33: the last column partly covered
        {"-w 200", 200, 150},    {"--width 100", 100, 75}, {"-H 30", 40, 30},
        {"-w 50 -H 70", 50, 70}, {"--dpi 192", 1067, 800}, {"--dpi 36", 200, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // Each case writes to the same a.png, so the later ones also show that an existing output
        // is replaced.
        ASSERT_EQ(
            Run(std::string("png ") + c.options + " " + Path("a.wmf") + " -o " + Path("a.png")), 0)
            << err;
        EXPECT_TRUE(err.empty()) << err;
        const svgtest::Image image = ReadPng(Path("a.png"));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // The square, a quarter of the height wide, scales with the picture.
        ASSERT_FALSE(image.rgba.empty());
        // The square is 100 of 400 units wide and 100 of 300 high, so an eighth across and a sixth
        // down is its middle, and a third across is past its edge. At 534 x 400 that is (66, 66)
        // inside and (178, 66) outside.
        EXPECT_EQ(PixelAt(image, c.width / 8, c.height / 6), kRed);
        EXPECT_NE(PixelAt(image, c.width / 3, c.height / 6), kRed);
    }
}

// Without the option the tool paints white, although DrawOptions itself starts with no background.
// The quotes are needed because a shell takes a word that begins with # as a comment.
TEST_F(RasterCli, Background) {
    const struct {
        const char *options;
        std::vector<uint8_t> corner;
    } cases[] = {
        {"", {255, 255, 255, 255}},
        {"--background transparent", {0, 0, 0, 0}},
        {"--background '#00f'", {0, 0, 255, 255}},
        {"--background '#336699'", {0x33, 0x66, 0x99, 255}},
        {"--background Black", {0, 0, 0, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Run(std::string("png -w 80 ") + c.options + " " + Path("a.wmf") + " -o " +
                      Path("a.png")),
                  0)
            << err;
        const svgtest::Image image = ReadPng(Path("a.png"));
        ASSERT_EQ(image.width, 80u);
        // A width of 80 gives a height of 60, so (79, 59) is the last pixel of the empty corner.
        // The square covers 20 x 20 pixels, with (5, 5) well inside.
        EXPECT_EQ(PixelAt(image, 79, 59), c.corner);
        EXPECT_EQ(PixelAt(image, 5, 5), kRed);
    }
}

TEST_F(RasterCli, PdfIsAPageOfThePicture) {
    ASSERT_EQ(Run("pdf " + Path("a.wmf") + " -o " + Path("a.pdf")), 0) << err;
    const std::string pdf = Read(Path("a.pdf"));
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << pdf.substr(0, 16);
    // 400 x 300 units at 72 per inch: 400 x 300 points (the SVG's width
    // of 533.33 pixels makes 399.9975 and a little).
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 399.9975"), std::string::npos)
        << pdf.substr(pdf.find("/MediaBox"), 40);
    // Without -o the PDF goes to standard output. The 200 pixels of 1/96 inch are 150 points, and
    // the height follows as 112.5.
    ASSERT_EQ(Run("pdf -w 200 " + Path("a.wmf")), 0) << err;
    EXPECT_EQ(out.rfind("%PDF-", 0), 0u);
    EXPECT_NE(out.find("/MediaBox [ 0 0 150 112.5 ]"), std::string::npos);
    if (std::string(WMFSLICE_PDFTOPPM).empty())
        GTEST_SKIP() << "no pdftoppm (Debian's poppler-utils) to read the PDF back";
    // At 72 per inch a point is a pixel, so the page comes back as 400 x 300 with the square on
    // the first 100 columns and rows.
    ASSERT_EQ(std::system((std::string(WMFSLICE_PDFTOPPM) + " -png -r 72 -singlefile " +
                           Path("a.pdf") + " " + Path("page"))
                              .c_str()),
              0);
    const svgtest::Image page = ReadPng(Path("page.png"));
    ASSERT_EQ(page.width, 400u);
    ASSERT_EQ(page.height, 300u);
    EXPECT_EQ(PixelAt(page, 50, 50), kRed);
    EXPECT_EQ(PixelAt(page, 300, 200), (std::vector<uint8_t>{255, 255, 255, 255}));
}

// One bad file must not stop the others: the two good ones are converted, the summary counts the
// failure, and the exit code is still 1.
TEST_F(RasterCli, ManyFilesIntoAFolder) {
    fs::create_directories(dir_ / "in");
    fs::copy_file(Path("a.wmf"), Path("in/one.wmf"));
    fs::copy_file(Path("a.wmf"), Path("in/two.wmf"));
    Write("in/bad.wmf", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 't', 'a', 'f', 'i', 'l', 'e'});
    for (const std::string format : {"png", "pdf"}) {
        SCOPED_TRACE(format);
        // The folder given to -d does not exist yet; the run has to make it.
        EXPECT_EQ(Run(format + " -j 2 -w 40 -d " + Path(format) + " " + Path("in/one.wmf") + " " +
                      Path("in/two.wmf") + " " + Path("in/bad.wmf")),
                  1);
        EXPECT_NE(err.find("converted 2 of 3 files into " + Path(format) + "; 1 failed"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("bad.wmf: not a metafile"), std::string::npos) << err;
        std::vector<std::string> made;
        for (const auto &entry : fs::directory_iterator(dir_ / format))
            made.push_back(entry.path().filename().string());
        // A directory is listed in no particular order. The exact list also proves that bad.wmf
        // left no output.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, (std::vector<std::string>{"one." + format, "two." + format}));
    }
    EXPECT_EQ(ReadPng(Path("png/two.png")).width, 40u);
    EXPECT_EQ(Read(Path("pdf/one.pdf")).rfind("%PDF-", 0), 0u);
}

// Writing over the input would destroy it, so the run must fail first. The second case hides the
// input behind a link: a.wmf becomes out/a.pdf, whose name differs but which leads back to a.wmf,
// so comparing names would not be enough.
TEST_F(RasterCli, OutputThatIsTheInputIsRefused) {
    const std::string before = Read(Path("a.wmf"));
    EXPECT_EQ(Run("png " + Path("a.wmf") + " -o " + Path("a.wmf")), 1);
    EXPECT_NE(err.find("is this input"), std::string::npos) << err;
    fs::create_directories(dir_ / "out");
    fs::create_symlink(Path("a.wmf"), Path("out/a.pdf"));
    EXPECT_EQ(Run("pdf -d " + Path("out") + " " + Path("a.wmf")), 1);
    EXPECT_NE(err.find("is this input"), std::string::npos) << err;
    EXPECT_EQ(Read(Path("a.wmf")), before);
}

TEST_F(RasterCli, LimitsFailWithOneLineAndLeaveNothing) {
    const struct {
        const char *arguments;
        int code;
        const char *says;
    } cases[] = {
        {"png --max-raster-pixels 100K", 1,
         "a.wmf: a PNG of 534 x 400 = 213600 pixels passes the limit of 102400 "
         "(--max-raster-pixels)"},
        {"png -w 40000", 1, "each side must be 1 to 32767"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(std::string(c.arguments) + " " + Path("a.wmf") + " -o " + Path("a.png")),
                  c.code);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // The failed run must not leave a part-written a.png.
        EXPECT_EQ(Files(), 3u) << "only a.wmf, stdout and stderr";
    }
    // Past the SVG budget the picture is drawn as it was cut, and fails:
    // of a row of 40 squares, the first is drawn and the last is not.
    build::MetafileBuilder b;
    b.SetWindowOrg(0, 0).SetWindowExt(400, 10);
    b.CreatePen(5, 0, {}).SelectObject(0).CreateBrush(0, {0xC0, 0x39, 0x2B}, 0).SelectObject(1);
    // The sum x + 10 is an int, and the braces refuse to narrow it without the cast.
    for (int16_t x = 0; x < 400; x += 10)
        b.Rectangle({x, 0, static_cast<int16_t>(x + 10), 10});
    Write("row.wmf", b.Eof().Bytes());
    // Unlike the limits above, this failure still writes the PNG: the exit code is 1, but row.png
    // holds what was drawn before the cut.
    EXPECT_EQ(Run("png --max-svg-bytes 1K -w 400 " + Path("row.wmf") + " -o " + Path("row.png")),
              1);
    EXPECT_NE(err.find("picture cut short: cut here: the SVG passed its budget of 1024 bytes"),
              std::string::npos)
        << err;
    const svgtest::Image row = ReadPng(Path("row.png"));
    ASSERT_EQ(row.width, 400u);
    // The squares are 10 wide, so column 5 is in the first and column 395 in the last.
    EXPECT_EQ(PixelAt(row, 5, 5), kRed);
    EXPECT_NE(PixelAt(row, 395, 5), kRed);
}

// Wrong arguments end with code 2, where a failure during the work ends with 1. The input is a
// good metafile, so the code can come only from the arguments.
TEST_F(RasterCli, UsageErrors) {
    for (const char *arguments : {
             "png --dpi 100 -w 10",         // a size is given one way
             "png --background '#12345'",   // not a colour
             "png --background chartreuse", // not among the names
             "png -w 0",                    // no size
             "png -w -5",
             "pdf --dpi 300", // a PDF page keeps the picture's own size
             "pdf --max-raster-pixels 1M",
         }) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(Run(std::string(arguments) + " " + Path("a.wmf")), 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Checks the help in both directions: each expected option is named, and the number of option
// lines leaves no room for one that the lists here lack. A new option therefore has to be added to
// the list of the commands that take it.
TEST_F(RasterCli, HelpShowsEveryOption) {
    const std::vector<std::string> shared{
        "FILE",    "--type",       "-o,--output",     "-d,--directory",    "-j,--jobs",
        "--plain", "--max-pixels", "--max-svg-bytes", "--max-stdin-bytes", "-h,--help"};
    const std::vector<std::string> drawn{"-w,--width", "-H,--height", "--background"};
    const std::vector<std::string> png{"--dpi", "--max-raster-pixels"};
    for (const std::string command : {"svg", "png", "pdf"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Run(command + " --help"), 0) << err;
        std::vector<std::string> expected = shared;
        if (command != "svg")
            expected.insert(expected.end(), drawn.begin(), drawn.end());
        if (command == "png")
            expected.insert(expected.end(), png.begin(), png.end());
        for (const std::string &option : expected)
            EXPECT_NE(out.find(option), std::string::npos) << option;
        size_t shown = 0; // option lines, to catch one that help shows and this list lacks
        std::istringstream lines(out);
        // An option line begins with two spaces and a dash; the comparison adds 1 for such a line
        // and 0 for others.
        for (std::string line; std::getline(lines, line);)
            shown += line.rfind("  -", 0) == 0;
        // One less, because FILE is an argument without a dash. That makes 9 lines for svg, 12 for
        // pdf and 14 for png.
        EXPECT_EQ(shown, expected.size() - 1) << out;
    }
}
#endif
