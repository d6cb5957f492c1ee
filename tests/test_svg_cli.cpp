// wmfslice svg on the command line: one file, many files, and input that
// cannot be converted; nothing half-written is ever left behind.
#if !__has_include("wmfslice_svg/render.h")
#include <gtest/gtest.h>
// The SVG host is built with the tool (WMFSLICE_BUILD_TOOLS).
TEST(SvgHost, NotBuilt) { GTEST_SKIP() << "the SVG host is built with the tool"; }
#else
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
namespace fs = std::filesystem;

namespace {

class SvgCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wmfslice-svg-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    void Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream file(Path(name), std::ios::binary);
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    static std::string Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the tool with arguments; returns the exit code.
    int Run(const std::string &arguments) {
        const std::string command = std::string(WMFSLICE_TOOL) + " " + arguments + " >" +
                                    Path("stdout") + " 2>" + Path("stderr");
        const int status = std::system(command.c_str());
        out = Read(Path("stdout"));
        err = Read(Path("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Files in the folder whose names hold "tmp": half-written output.
    size_t Leftovers(const fs::path &folder) const {
        size_t n = 0;
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                ++n;
        return n;
    }

    static std::vector<uint8_t> Good() {
        build::MetafileBuilder b;
        b.SetWindowOrg(0, 0).SetWindowExt(100, 100).Rectangle({10, 10, 90, 90}).Eof();
        return b.Bytes();
    }

    fs::path dir_;
    std::string out, err;
};

size_t Lines(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST_F(SvgCli, OneFileToAFile) {
    Write("a.wmf", Good());
    ASSERT_EQ(Run("svg " + Path("a.wmf") + " -o " + Path("a.svg")), 0) << err;
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(err.empty()) << err;
    std::string error;
    const std::vector<Element> all = ParseSvg(Read(Path("a.svg")), &error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(Named(Drawn(all), "rect").size(), 1u);
    EXPECT_EQ(Leftovers(dir_), 0u);
}

TEST_F(SvgCli, OneFileToStandardOutput) {
    Write("a.wmf", Good());
    ASSERT_EQ(Run("svg " + Path("a.wmf")), 0) << err;
    std::string error;
    EXPECT_FALSE(ParseSvg(out, &error).empty()) << error;
}

TEST_F(SvgCli, PlaceableAndPrefixedFilesAreRecognised) {
    build::MetafileBuilder b;
    b.SetWindowOrg(0, 0).SetWindowExt(100, 50).Rectangle({0, 0, 50, 50}).Eof();
    b.PlaceableBounds({0, 0, 200, 100}, 100);
    Write("p.wmf", b.Bytes(build::Framing::Placeable));
    Write("q.wmf", b.Bytes(build::Framing::Prefix8));
    ASSERT_EQ(Run("svg " + Path("p.wmf")), 0) << err;
    EXPECT_NE(out.find("width=\"192px\" height=\"96px\" viewBox=\"0 0 100 50\""), std::string::npos)
        << out;
    ASSERT_EQ(Run("svg " + Path("q.wmf")), 0) << err;
    EXPECT_NE(out.find("<rect"), std::string::npos);
    // Told to take the prefixed file as a plain one, the filter reads a
    // header that is not there: it still ends, and says why on stderr.
    EXPECT_EQ(Run("svg --type 5000 " + Path("q.wmf")), 0);
    EXPECT_NE(err.find("warning"), std::string::npos);
}

TEST_F(SvgCli, InputThatCannotBeConvertedFailsWithOneLine) {
    Write("empty.wmf", {});
    Write("text.wmf", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'});
    fs::create_directories(dir_ / "folder.wmf");
    struct Case {
        const char *label;
        std::string input;
        const char *says;
    };
    const Case cases[] = {
        {"missing", Path("missing.wmf"), "no such file"},
        {"empty", Path("empty.wmf"), "is empty"},
        {"not a metafile", Path("text.wmf"), "not a metafile"},
        {"a directory", Path("folder.wmf"), "is a directory"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Run("svg " + c.input + " -o " + Path("out.svg")), 1) << c.label;
        EXPECT_EQ(Lines(err), 1u) << c.label << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.label << ": " << err;
        EXPECT_FALSE(fs::exists(Path("out.svg"))) << c.label;
        EXPECT_EQ(Leftovers(dir_), 0u) << c.label;
    }
}

TEST_F(SvgCli, TruncatedFileConvertsWithAWarning) {
    std::vector<uint8_t> bytes = Good();
    bytes.resize(bytes.size() - 8); // the end record and part of the rectangle
    Write("cut.wmf", bytes);
    ASSERT_EQ(Run("svg " + Path("cut.wmf") + " -o " + Path("cut.svg")), 0) << err;
    EXPECT_NE(err.find("warning"), std::string::npos) << err;
    std::string error;
    EXPECT_FALSE(ParseSvg(Read(Path("cut.svg")), &error).empty()) << error;
}

TEST_F(SvgCli, OutputIntoAPipeIsWrittenStraight) {
    // A device or a pipe as the target (/dev/null, a FIFO) is not replaced
    // by a renamed file: the SVG goes through it.
    Write("a.wmf", Good());
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string command = "timeout 20 cat " + Path("pipe") + " >" + Path("got.svg") + " & " +
                                std::string(WMFSLICE_TOOL) + " svg " + Path("a.wmf") + " -o " +
                                Path("pipe") + "; code=$?; wait; exit $code";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
    std::string error;
    EXPECT_FALSE(ParseSvg(Read(Path("got.svg")), &error).empty()) << error;
    EXPECT_EQ(Leftovers(dir_), 0u);
}

TEST_F(SvgCli, OutputThatCannotBeWrittenLeavesNothing) {
    Write("a.wmf", Good());
    EXPECT_EQ(Run("svg " + Path("a.wmf") + " -o " + Path("no/such/folder/a.svg")), 1);
    EXPECT_EQ(Lines(err), 1u) << err;
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(Leftovers(dir_), 0u);
}

TEST_F(SvgCli, ManyFilesIntoAFolder) {
    Write("in/a.wmf", Good());
    Write("in/b.wmf", Good());
    Write("other/a.wmf", Good()); // the same name: numbered
    Write("in/bad.wmf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const int code = Run("svg -j 3 -d " + Path("out") + " " + Path("in/a.wmf") + " " +
                         Path("in/b.wmf") + " " + Path("other/a.wmf") + " " + Path("in/bad.wmf"));
    EXPECT_EQ(code, 1) << err;
    EXPECT_TRUE(fs::exists(Path("out/a.svg")));
    EXPECT_TRUE(fs::exists(Path("out/b.svg")));
    EXPECT_TRUE(fs::exists(Path("out/a-2.svg")));
    EXPECT_FALSE(fs::exists(Path("out/bad.svg")));
    EXPECT_EQ(Leftovers(dir_), 0u);
    // The summary: counts, then each failure with its reason. No progress
    // bar, since stderr is not a terminal.
    EXPECT_NE(err.find("converted 3 of 4 files"), std::string::npos) << err;
    EXPECT_NE(err.find("1 failed"), std::string::npos) << err;
    EXPECT_NE(err.find("bad.wmf: not a metafile"), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos);
}

TEST_F(SvgCli, ManyFilesAllConverted) {
    Write("a.wmf", Good());
    Write("b.wmf", Good());
    EXPECT_EQ(Run("svg -d " + Path("out") + " " + Path("a.wmf") + " " + Path("b.wmf")), 0) << err;
    EXPECT_NE(err.find("converted 2 of 2 files"), std::string::npos) << err;
}

TEST_F(SvgCli, PicturePastABudgetIsWrittenCutAndFails) {
    build::MetafileBuilder many;
    many.SetWindowOrg(0, 0).SetWindowExt(100, 100);
    for (int i = 0; i < 200; ++i)
        many.Rectangle({0, 0, static_cast<int16_t>(i % 90 + 1), 50});
    Write("many.wmf", many.Eof().Bytes());
    build::MetafileBuilder bitmap;
    bitmap.SetWindowOrg(0, 0).SetWindowExt(100, 100);
    Write("bitmap.wmf", bitmap.StretchDib({0, 0, 10, 10}, {0, 0, 2, 2}, {}).Eof().Bytes());
    Write("good.wmf", Good());
    struct Case {
        const char *label;
        std::string arguments;
        std::string output; // the cut picture
        std::string why;
    };
    const Case cases[] = {
        {"one file, SVG bytes",
         "svg --max-svg-bytes 2K " + Path("many.wmf") + " -o " + Path("c.svg"), Path("c.svg"),
         "budget of 2048 bytes"},
        {"a folder, pixels",
         "svg --max-pixels 3 -d " + Path("out") + " " + Path("good.wmf") + " " + Path("bitmap.wmf"),
         Path("out/bitmap.svg"), "budget of 3 decoded pixels"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Run(c.arguments), 1) << c.label << ": " << err;
        const size_t line = err.find(c.why);
        ASSERT_NE(line, std::string::npos) << c.label << ": " << err;
        EXPECT_NE(err.rfind("picture cut short", line), std::string::npos)
            << c.label << ": " << err;
        std::string error;
        const std::string svg = Read(c.output);
        EXPECT_FALSE(ParseSvg(svg, &error).empty()) << c.label << ": " << error;
        EXPECT_NE(svg.find("<!-- cut"), std::string::npos) << c.label;
        EXPECT_EQ(Leftovers(dir_), 0u) << c.label;
    }
    // The one file: its reason is the only line.
    ASSERT_EQ(Run(cases[0].arguments), 1);
    EXPECT_EQ(Lines(err), 1u) << err;
    // The folder: the other file converted, the cut one counted as failed.
    ASSERT_EQ(Run(cases[1].arguments), 1);
    EXPECT_NE(err.find("converted 1 of 2 files"), std::string::npos) << err;
    EXPECT_NE(err.find("1 failed"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(Path("out/good.svg")));
}

TEST_F(SvgCli, UsageErrors) {
    Write("a.wmf", Good());
    EXPECT_EQ(Run("svg " + Path("a.wmf") + " " + Path("a.wmf")), 2); // several need -d
    EXPECT_EQ(Run("svg -o x.svg -d " + Path("out") + " " + Path("a.wmf")), 2);
    EXPECT_EQ(Run("svg --type 1234 " + Path("a.wmf")), 2);
    EXPECT_EQ(Run("svg"), 2);
    EXPECT_EQ(Run("svg --help"), 0);
    EXPECT_NE(out.find("-d,--directory"), std::string::npos) << out;
}
#endif
