// A picture's budgets of decoded pixels and of SVG bytes: past one, the SVG
// is closed where it stands, says why, and the result names the budget.
#include <gtest/gtest.h>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::DibSpec;
using build::MetafileBuilder;

namespace {

// 8 x 8 at 24 bits: 64 pixels.
DibSpec Small() {
    DibSpec dib;
    dib.width = dib.height = 8;
    return dib;
}

// 64 x 64 run-length with a single code: 4096 pixels by the budget, though
// it draws one row.
DibSpec RunLength() {
    DibSpec dib;
    dib.width = dib.height = 64;
    dib.bitCount = 8;
    dib.compression = 1;
    dib.clrUsed = 1;
    dib.colourTable = {0, 0, 255, 0};
    dib.bits = {64, 0, 0, 1};
    return dib;
}

svg::RenderOptions Budgets(uint64_t pixels, uint64_t bytes) {
    svg::RenderOptions options;
    options.maxDecodedPixels = pixels;
    options.maxSvgBytes = bytes;
    return options;
}

} // namespace

TEST(SvgBudgets, PixelBudgetCutsBeforeTheBitmapThatWouldPassIt) {
    struct Case {
        const char *label;
        uint64_t budget;
        size_t images; // drawn before the cut; 3 when nothing is cut
    };
    const Case cases[] = {
        {"the run-length bitmap counts all it declares", 64 + 4095, 1},
        {"exactly enough", 64 + 4096 + 64, 3},
        {"the second small bitmap passes it", 64 + 4096 + 63, 2},
        {"0 takes the default", 0, 3},
    };
    for (const Case &c : cases) {
        MetafileBuilder b = SquarePicture();
        b.StretchDib({0, 0, 10, 10}, {0, 0, 8, 8}, Small()).Rectangle({0, 0, 5, 5});
        b.StretchDib({0, 0, 10, 10}, {0, 0, 64, 64}, RunLength()).Rectangle({0, 0, 6, 6});
        b.StretchDib({0, 0, 10, 10}, {0, 0, 8, 8}, Small()).Rectangle({0, 0, 7, 7}).Eof();
        const Rendered r = RenderWith(b.Bytes(), Budgets(c.budget, 0));
        ASSERT_TRUE(r.xmlError.empty()) << c.label << ": " << r.xmlError << "\n" << r.svg;
        const std::vector<Element> drawn = Drawn(r.elements);
        EXPECT_EQ(Named(drawn, "image").size(), c.images) << c.label;
        const bool cut = c.images < 3;
        EXPECT_EQ(r.result.budgetPassed, cut ? svg::Budget::DecodedPixels : svg::Budget::None)
            << c.label;
        if (!cut)
            continue;
        // Nothing after the cut: the rectangle drawn just before is the last.
        EXPECT_EQ(Named(drawn, "rect").size(), c.images) << c.label;
        EXPECT_FALSE(r.result.ended) << c.label;
        EXPECT_NE(r.svg.find("<!-- cut before the bitmap at byte"), std::string::npos) << r.svg;
        EXPECT_NE(r.svg.find("budget of " + std::to_string(c.budget) + " decoded pixels"),
                  std::string::npos)
            << r.svg;
        EXPECT_NE(r.svg.find(r.result.cutNote), std::string::npos);
        EXPECT_TRUE(r.result.warnings.empty()) << r.result.warnings[0];
    }
}

TEST(SvgBudgets, SvgByteBudgetClosesThePictureAtTheRecordThatPassedIt) {
    MetafileBuilder b = SquarePicture();
    for (int i = 0; i < 400; ++i)
        b.Rectangle({0, 0, static_cast<int16_t>(i + 1), 5});
    b.Eof();
    const Rendered whole = Render(b);
    ASSERT_EQ(whole.result.budgetPassed, svg::Budget::None);
    ASSERT_EQ(whole.result.svgBytes, whole.svg.size());

    constexpr uint64_t kBudget = 4000;
    const Rendered r = RenderWith(b.Bytes(), Budgets(0, kBudget));
    ASSERT_TRUE(r.xmlError.empty()) << r.xmlError << "\n" << r.svg;
    EXPECT_EQ(r.result.budgetPassed, svg::Budget::SvgBytes);
    EXPECT_EQ(r.result.svgBytes, r.svg.size());
    const size_t rects = Named(Drawn(r.elements), "rect").size();
    EXPECT_GT(rects, 0u);
    EXPECT_LT(rects, 400u);
    // Past the budget by no more than the record that passed it and the close.
    EXPECT_GT(r.svg.size(), kBudget);
    EXPECT_LT(r.svg.size(), kBudget + 300) << r.svg.size();
    // What was written is the whole picture's beginning, word for word.
    const size_t comment = r.svg.find("<!-- cut here: the SVG passed its budget of 4000 bytes -->");
    ASSERT_NE(comment, std::string::npos) << r.svg;
    EXPECT_EQ(r.svg.compare(0, comment, whole.svg, 0, comment), 0);
    EXPECT_EQ(r.svg.substr(comment).find("<rect"), std::string::npos);
}

TEST(SvgBudgets, SvgByteBudgetStopsTheNextBitmapOfTheSameSlice) {
    // Bitmap records do not end a slice: the second bitmap comes in the slice
    // whose first bitmap passed the budget, and is not written.
    DibSpec noisy;
    noisy.width = noisy.height = 32;
    uint32_t seed = 1;
    for (int i = 0; i < 32 * 32 * 3; ++i) {
        seed = seed * 1103515245 + 12345;
        noisy.bits.push_back(static_cast<uint8_t>(seed >> 16));
    }
    MetafileBuilder b = SquarePicture();
    b.StretchDib({0, 0, 10, 10}, {0, 0, 32, 32}, noisy);
    b.StretchDib({0, 0, 10, 10}, {0, 0, 8, 8}, Small()).Rectangle({0, 0, 5, 5}).Eof();
    const Rendered r = RenderWith(b.Bytes(), Budgets(0, 1000));
    ASSERT_TRUE(r.xmlError.empty()) << r.xmlError;
    EXPECT_EQ(r.result.budgetPassed, svg::Budget::SvgBytes);
    EXPECT_EQ(Named(Drawn(r.elements), "image").size(), 1u);
    EXPECT_TRUE(Named(Drawn(r.elements), "rect").empty());
    EXPECT_EQ(r.result.decodedPixels, 32u * 32u);
}
