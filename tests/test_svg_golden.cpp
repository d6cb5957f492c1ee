// The SVG of one small picture per family of records, compared with the
// stored one in tests/golden/. scripts/update-golden.sh writes them anew
// (WMFSLICE_UPDATE_GOLDEN=1) when a change of output is meant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "svg_golden_pictures.h"
#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;

namespace {

std::string GoldenPath(const std::string &name) {
    return std::string(WMFSLICE_SOURCE_DIR) + "/tests/golden/" + name + ".svg";
}

bool Updating() {
    const char *v = std::getenv("WMFSLICE_UPDATE_GOLDEN");
    return v != nullptr && std::string(v) == "1";
}

// The first line where two texts differ, for the failure message.
std::string FirstDifference(const std::string &a, const std::string &b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ga = static_cast<bool>(std::getline(sa, la));
        const bool gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb)
            return "no difference";
        if (la != lb || ga != gb)
            return "line " + std::to_string(line) + ":\n  stored:   " + la.substr(0, 200) +
                   "\n  rendered: " + lb.substr(0, 200);
    }
}

} // namespace

TEST(SvgGolden, EachFamilyMatchesItsStoredSvg) {
    for (const GoldenPicture &picture : GoldenPictures()) {
        SCOPED_TRACE(picture.name);
        const Rendered r = Render(picture.builder);
        ASSERT_TRUE(r.xmlError.empty()) << r.xmlError;
        ASSERT_TRUE(r.result.warnings.empty()) << r.result.warnings.front();
        const std::string path = GoldenPath(picture.name);
        if (Updating()) {
            std::ofstream(path, std::ios::binary) << r.svg;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no stored SVG at " << path << "; run scripts/update-golden.sh";
        std::stringstream stored;
        stored << in.rdbuf();
        EXPECT_TRUE(stored.str() == r.svg) << FirstDifference(stored.str(), r.svg);
    }
}
