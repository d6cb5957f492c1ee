// A real browser draws the stored SVGs of tests/golden/: headless Chromium
// screenshots each at its own size, and the pixels are compared with the
// stored PNG beside it within a tolerance; a page that shows them all says
// whether every image loaded. Skipped when Chromium is not installed.
// WMFSLICE_UPDATE_GOLDEN=1 stores the screenshots as the new references.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "svg_golden_pictures.h"
#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
namespace fs = std::filesystem;

namespace {

// Directories are tried in PATH order, and within each one "chromium" comes before
// "chromium-browser". An empty result means neither was found, which SetUp turns into a skip.
std::string FindChromium() {
    const char *path = std::getenv("PATH");
    // getenv gives null when PATH is unset, and a string cannot be built from null; the empty
    // string makes the loop run zero times.
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char *name : {"chromium", "chromium-browser"}) {
            const fs::path candidate = fs::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
    }
    return {};
}

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string Read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> Bytes(const fs::path &path) {
    const std::string text = Read(path);
    return {text.begin(), text.end()};
}

// googletest builds a new fixture for each test, so the work directory and the run counter start
// afresh every time.
class SvgBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        chromium_ = FindChromium();
        // The skip returns from SetUp at once and the test body does not run, but TearDown still
        // does; work_ is then empty, which is what TearDown checks for.
        if (chromium_.empty())
            GTEST_SKIP()
                << "chromium is not installed (Debian package chromium); browser check skipped";
        // The process id keeps test processes running side by side apart; a directory left under
        // the same id is cleared first.
        work_ = fs::temp_directory_path() / ("wmfslice-svg-browser-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    void TearDown() override {
        if (!work_.empty())
            fs::remove_all(work_);
    }

    // Runs the browser over page with the given mode arguments; true when it ended well.
    bool Browse(const fs::path &page, const std::string &mode, const fs::path &output) {
        // A profile of its own each time, so that nothing carries over.
        const fs::path profile = work_ / ("profile-" + std::to_string(runs_++));
        fs::create_directories(profile);
        // timeout ends a hung browser after 120 seconds with a non-zero status, so Browse returns
        // false. The scale factor of 1 makes one CSS pixel one screenshot pixel, which the size
        // checks rely on.
        std::string command = "timeout 120 " + chromium_ +
                              " --headless --disable-gpu --disable-quic --no-first-run"
                              " --disable-background-networking --disable-component-update"
                              " --disable-sync --hide-scrollbars --force-device-scale-factor=1"
                              " --user-data-dir=" +
                              profile.string();
        // Chromium refuses to start as root with its sandbox on.
        if (::geteuid() == 0)
            command += " --no-sandbox";
        // Standard output goes to the caller's file, which is how the dumped DOM is collected. The
        // log is overwritten by each run, so it describes the latest one.
        command += " " + mode + " file://" + page.string() + " >" + output.string() + " 2>" +
                   (work_ / "browser.log").string();
        return std::system(command.c_str()) == 0;
    }

    std::string chromium_;
    fs::path work_;
    int runs_ = 0;
};

fs::path Golden(const std::string &name, const char *extension) {
    return fs::path(WMFSLICE_SOURCE_DIR) / "tests" / "golden" / (name + extension);
}

} // namespace

TEST_F(SvgBrowser, EveryImageLoads) {
    std::string page = "<!DOCTYPE html><html><body data-state=\"loading\"><script>"
                       "let left = 0, failed = [];"
                       "function done(ok, name) { if (!ok) failed.push(name);"
                       " if (--left === 0) document.body.dataset.state ="
                       " failed.length ? 'failed:' + failed.join(',') : 'loaded'; }"
                       "</script>";
    const auto pictures = GoldenPictures();
    // The count must be set before the first img tag, because done() counts it down: with two
    // pictures it goes 2, 1, 0, and only 0 writes the final state.
    page += "<script>left = " + std::to_string(pictures.size()) + ";</script>";
    for (const GoldenPicture &p : pictures)
        page += "<img src=\"file://" + Golden(p.name, ".svg").string() +
                "\" onload=\"done(true, '" + p.name + "')\" onerror=\"done(false, '" + p.name +
                "')\">";
    page += "</body></html>";
    const fs::path html = work_ / "all.html";
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before the browser opens it.
    std::ofstream(html) << page;
    ASSERT_TRUE(Browse(html, "--virtual-time-budget=10000 --dump-dom", work_ / "dom.html"))
        << Read(work_ / "browser.log");
    const std::string dom = Read(work_ / "dom.html");
    // The dump also holds the script's text, but there the word stands in single quotes, so only
    // the attribute itself can match. An image that never reports leaves "loading", which fails
    // too.
    EXPECT_NE(dom.find("data-state=\"loaded\""), std::string::npos) << dom.substr(0, 2000);
}

TEST_F(SvgBrowser, PixelsMatchTheStoredRenderings) {
    const bool updating = std::getenv("WMFSLICE_UPDATE_GOLDEN") != nullptr &&
                          std::string(std::getenv("WMFSLICE_UPDATE_GOLDEN")) == "1";
    for (const GoldenPicture &p : GoldenPictures()) {
        SCOPED_TRACE(p.name);
        const fs::path svgPath = Golden(p.name, ".svg");
        const std::vector<Element> all = ParseSvg(Read(svgPath));
        ASSERT_FALSE(all.empty());
        // Adding 0.5 before the cast rounds to the nearest pixel: 199.6 becomes 200, 99.4 becomes
        // 99.
        const int width = static_cast<int>(all.front().num("width") + 0.5);
        const int height = static_cast<int>(all.front().num("height") + 0.5);
        const fs::path html = work_ / (p.name + ".html");
        // Without margins and with the image as a block, the picture's top left corner is the
        // screenshot's pixel (0, 0).
        std::ofstream(html) << "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0;"
                               "background:#fff;overflow:hidden}img{display:block}</style></head>"
                               "<body><img src=\"file://"
                            << svgPath.string() << "\" width=\"" << width << "\" height=\""
                            << height << "\"></body></html>";
        const fs::path shot = work_ / (p.name + ".png");
        ASSERT_TRUE(Browse(html,
                           "--window-size=" + std::to_string(width) + "," + std::to_string(height) +
                               " --screenshot=" + shot.string(),
                           work_ / "out.txt"))
            << Read(work_ / "browser.log");
        const Image got = DecodePng(Bytes(shot));
        ASSERT_EQ(got.width, static_cast<uint32_t>(width));
        ASSERT_EQ(got.height, static_cast<uint32_t>(height));
        const fs::path reference = Golden(p.name, ".png");
        // A new reference is stored only after the screenshot has decoded to the expected size;
        // the comparison and the blank check below are passed over.
        if (updating) {
            fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
            continue;
        }
        // The loop below indexes both images with the same offset, so their sizes must agree
        // first.
        const Image want = DecodePng(Bytes(reference));
        ASSERT_EQ(want.width, got.width) << "no stored rendering at " << reference;
        ASSERT_EQ(want.height, got.height);
        // Anti-aliasing and font hinting move a few edge pixels between
        // browser versions; a missing shape, bitmap or word moves many.
        size_t differing = 0;
        uint64_t total = 0;
        for (size_t i = 0; i < got.rgba.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d += std::abs(int(got.rgba[i + c]) - int(want.rgba[i + c]));
            total += static_cast<uint64_t>(d);
            // d sums red, green and blue and leaves alpha out: 32 off in each channel gives 96 and
            // is tolerated, 33 in each gives 99 and counts.
            if (d > 96)
                ++differing;
        }
        const double pixels = static_cast<double>(got.rgba.size() / 4);
        EXPECT_LT(static_cast<double>(differing) / pixels, 0.01)
            << differing << " of " << pixels << " pixels differ from " << reference;
        // This catches a faint change over the whole picture: 3 off in every channel gives d = 9,
        // which the count above ignores, but a mean of 3 fails here.
        EXPECT_LT(static_cast<double>(total) / (3.0 * pixels), 2.0)
            << "mean difference per channel";
        // Not blank: the picture drew something.
        size_t ink = 0;
        // One channel below 200 is enough, so pure yellow counts as ink and a light grey of 220
        // does not. A 200 x 100 picture needs more than 200 such pixels.
        for (size_t i = 0; i < got.rgba.size(); i += 4)
            if (got.rgba[i] < 200 || got.rgba[i + 1] < 200 || got.rgba[i + 2] < 200)
                ++ink;
        EXPECT_GT(static_cast<double>(ink), pixels / 100);
    }
}
