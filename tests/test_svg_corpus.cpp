// Every real metafile of the shared corpus converts, every SVG parses as
// XML, and every PNG the host wrote decodes. Skipped when the corpus is not
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    size_t withImages = 0, withText = 0, decoded = 0;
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
        // libpng checks every chunk's CRC, the zlib stream and its checksum
        // and the amount of pixel data. A PNG the file held is passed on as
        // it is and may be broken; one not found in the file is the host's.
        std::vector<uint8_t> bytes;
        for (const Element &image : Named(all, "image")) {
            const std::string href = image.at("xlink:href");
            const std::string prefix = "data:image/png;base64,";
            if (href.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::vector<uint8_t> png = Base64Decode(href.substr(prefix.size()));
            if (!DecodePng(png).rgba.empty()) {
                ++decoded;
                continue;
            }
            if (bytes.empty()) {
                std::ifstream in(path, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), png.begin(), png.end()), bytes.end())
                << "a PNG the host wrote does not decode";
        }
        withText += Named(all, "text").empty() ? 0 : 1;
    }
    // The corpus holds pictures with bitmaps and with text: both came out.
    EXPECT_GT(withImages, 0u);
    EXPECT_GT(withText, 0u);
    EXPECT_GT(decoded, 100u);
}
