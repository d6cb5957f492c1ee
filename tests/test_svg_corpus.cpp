// Every real metafile of the shared corpus converts, and every SVG parses as
// XML. Skipped when the corpus is not there.
#if !__has_include("wmfslice_svg/render.h")
#include <gtest/gtest.h>
// The SVG host is built with the tool (WMFSLICE_BUILD_TOOLS).
TEST(SvgHost, NotBuilt) { GTEST_SKIP() << "the SVG host is built with the tool"; }
#else
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "svg_support.h"
#include "wmfslice_host/input.h"

using namespace wmfs;
using namespace wmfs::svgtest;
namespace fs = std::filesystem;

TEST(SvgCorpus, EveryFileConvertsToWellFormedSvg) {
    const fs::path corpus = WMFSLICE_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".wmf")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    size_t withImages = 0, withText = 0;
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.filename().string());
        std::string error;
        auto input = host::OpenInput(path.string(), {}, &error);
        ASSERT_TRUE(input) << error;
        svg::RenderOptions options;
        options.fileType = input->fileType;
        if (input->placeable) {
            const host::PlaceableHeader &p = *input->placeable;
            options.placeable =
                svg::PlaceableFrame{p.left, p.top, p.right, p.bottom, p.unitsPerInch};
        }
        svg::StringSink sink;
        const svg::RenderResult result = svg::RenderSvg(*input->file, options, sink);
        EXPECT_EQ(result.openStatus, WMFS_STATUS_OK);
        EXPECT_TRUE(result.pictureAnnounced);
        EXPECT_TRUE(result.ended);
        const std::vector<Element> all = ParseSvg(sink.text, &error);
        ASSERT_FALSE(all.empty()) << error;
        EXPECT_EQ(all.front().name, "svg");
        withImages += Named(all, "image").empty() ? 0 : 1;
        withText += Named(all, "text").empty() ? 0 : 1;
    }
    // The corpus holds pictures with bitmaps and with text: both came out.
    EXPECT_GT(withImages, 0u);
    EXPECT_GT(withText, 0u);
}
#endif
