// wmfslice svg on the command line: one file, many files, and input that
// cannot be converted; nothing half-written is ever left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "support/tool_fixture.h"
#include "svg_support.h"
#include "wmfslice_builder/large_mix.h"

extern char **environ;

using namespace wmfs;
using namespace wmfs::svgtest;
namespace fs = std::filesystem;

namespace {

class SvgCli : public clitest::ToolTest {
protected:
    // Files in the folder whose names hold "tmp": half-written output.
    size_t Leftovers(const fs::path &folder) const {
        size_t n = 0;
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                ++n;
        return n;
    }

    // The tool started with arguments, stdout and stderr into files, the
    // stop signals at their defaults and unblocked; its process id.
    pid_t Start(const std::vector<std::string> &arguments) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, Path("stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, Path("stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> all{WMFSLICE_TOOL};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int started =
            posix_spawn(&pid, WMFSLICE_TOOL, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return started == 0 ? pid : -1;
    }

    // The exit code of a started tool, or -1 when it did not exit within
    // the deadline (it is then killed) or died of a signal.
    int Finish(pid_t pid, std::chrono::seconds deadline = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
        }
        out = Read(Path("stdout"));
        err = Read(Path("stderr"));
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Whether a temporary file is in folder now, while the tool may be
    // renaming and removing files in it.
    static bool Writing(const fs::path &folder) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->path().filename().string().find(".tmp-") != std::string::npos)
                return true;
        return false;
    }

    // Polls until ready() holds, the process ended or the deadline passed.
    static bool PollUntil(pid_t pid, const std::function<bool()> &ready,
                          std::chrono::seconds deadline = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            if (ready())
                return true;
            siginfo_t info{};
            // Ended? Asked without reaping it, which Finish does.
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid == pid)
                return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // A metafile of the bitmap mix of about size bytes: slow to convert for
    // its size, since every bitmap is encoded as a PNG.
    static std::vector<uint8_t> Large(size_t size) {
        build::MetafileBuilder b;
        build::StartMix(b, build::Mix::Bitmap);
        build::Random random(7);
        std::vector<uint8_t> records;
        while (records.size() < size) {
            for (int i = 0; i < 64; ++i)
                build::AddMixStep(b, build::Mix::Bitmap, random);
            const std::vector<uint8_t> more = b.TakeRecords();
            records.insert(records.end(), more.begin(), more.end());
        }
        b.Eof();
        const std::vector<uint8_t> end = b.TakeRecords();
        records.insert(records.end(), end.begin(), end.end());
        std::vector<uint8_t> bytes = build::MetafileBuilder::Header(
            static_cast<uint32_t>((18 + records.size()) / 2), build::MixObjects(build::Mix::Bitmap),
            b.MaxRecordWords());
        bytes.insert(bytes.end(), records.begin(), records.end());
        return bytes;
    }

    static bool WholeSvg(const std::string &text) {
        const std::string end = "</svg>\n";
        return text.rfind("<?xml", 0) == 0 || text.rfind("<svg", 0) == 0
                   ? text.size() >= end.size() &&
                         text.compare(text.size() - end.size(), end.size(), end) == 0
                   : false;
    }

    static std::vector<uint8_t> Good() {
        build::MetafileBuilder b;
        b.SetWindowOrg(0, 0).SetWindowExt(100, 100).Rectangle({10, 10, 90, 90}).Eof();
        return b.Bytes();
    }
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

// By default the picture is drawn with the extension routines; --plain
// draws what a host that knows nothing of them draws: the same picture as
// without the records that only the extension reports.
TEST_F(SvgCli, PlainDrawsFromTheContractAlone) {
    struct Case {
        const char *label;
        std::function<void(build::MetafileBuilder &)> extended; // what only the extension sees
        const char *element;                                    // what it is drawn as
    };
    const Case cases[] = {
        {"a bitmap of META_DIBBITBLT",
         [](build::MetafileBuilder &b) {
             b.DibBitBlt({0, 0, 20, 20}, {0, 0}, build::DibSpec{});
         },
         "image"},
        {"a clip rectangle",
         [](build::MetafileBuilder &b) {
             b.IntersectClipRect({0, 0, 10, 10});
         },
         "clipPath"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder with, without;
        with.SetWindowExt(100, 100).CreateBrush(0, {0, 0, 255}, 0).SelectObject(0);
        without.SetWindowExt(100, 100).CreateBrush(0, {0, 0, 255}, 0).SelectObject(0);
        c.extended(with);
        with.Rectangle({0, 0, 50, 50}).Eof();
        without.Rectangle({0, 0, 50, 50}).Eof();
        Write("with.wmf", with.Bytes());
        Write("without.wmf", without.Bytes());
        ASSERT_EQ(Run("svg --plain " + Path("without.wmf")), 0) << err;
        const std::string reference = out;
        ASSERT_EQ(Run("svg --plain " + Path("with.wmf")), 0) << err;
        EXPECT_EQ(out, reference);
        EXPECT_TRUE(Named(ParseSvg(out), c.element).empty()) << out;
        ASSERT_EQ(Run("svg " + Path("with.wmf")), 0) << err;
        EXPECT_NE(out, reference);
        EXPECT_FALSE(Named(ParseSvg(out), c.element).empty()) << out;
    }
}

TEST_F(SvgCli, OneFileToStandardOutput) {
    Write("a.wmf", Good());
    ASSERT_EQ(Run("svg " + Path("a.wmf")), 0) << err;
    std::string error;
    EXPECT_FALSE(ParseSvg(out, &error).empty()) << error;
}

// "-" converts the standard input, a pipe or a redirected file, to stdout,
// to -o or, once, with -d as OUTDIR/stdin.svg; the same SVG as from the
// path. An output that is the redirected file is refused as for a path.
TEST_F(SvgCli, StandardInputConverts) {
    build::MetafileBuilder b;
    b.SetWindowOrg(0, 0).SetWindowExt(100, 50).Rectangle({0, 0, 50, 50}).Eof();
    b.PlaceableBounds({0, 0, 200, 100}, 100);
    Write("a.wmf", b.Bytes(build::Framing::Placeable));
    ASSERT_EQ(Run("svg " + Path("a.wmf")), 0) << err;
    const std::string expected = out;
    const std::string pipe = "cat " + Path("a.wmf") + " | ";
    EXPECT_EQ(Run("svg -", pipe), 0) << err;
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Run("svg - < " + Path("a.wmf")), 0) << err;
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Run("svg - -o " + Path("a.svg"), pipe), 0) << err;
    EXPECT_EQ(Read(Path("a.svg")), expected);
    EXPECT_EQ(Run("svg -d " + Path("out") + " - " + Path("a.wmf"), pipe), 0) << err;
    EXPECT_EQ(Read(Path("out/stdin.svg")), expected);
    EXPECT_EQ(Read(Path("out/a.svg")), expected);
    EXPECT_EQ(Run("svg -d " + Path("out") + " - -", pipe), 2);
    EXPECT_NE(err.find("only once"), std::string::npos) << err;
    const std::string before = Read(Path("a.wmf"));
    EXPECT_EQ(Run("svg - -o " + Path("a.wmf") + " < " + Path("a.wmf")), 1);
    EXPECT_NE(err.find("-: the output " + Path("a.wmf") + " is this input"), std::string::npos)
        << err;
    EXPECT_EQ(Read(Path("a.wmf")), before);
    EXPECT_EQ(Run("svg --max-stdin-bytes 16 - -o " + Path("b.svg"), pipe), 1);
    EXPECT_NE(err.find("more than 16 bytes on the standard input"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(Path("b.svg")));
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

// A new SVG gets 0666 less the umask; one that replaces a file keeps that
// file's permissions, whatever the umask, with -o and with -d alike. A
// conversion that fails leaves the old file as it was.
TEST_F(SvgCli, OutputModesFollowTheUmaskOrTheOldFile) {
    Write("a.wmf", Good());
    Write("bad.wmf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    struct Case {
        const char *label;
        const char *umask;
        int old; // the target's mode before, or -1 for none
        std::string arguments;
        std::string target;
        int code;
        int mode;
    };
    const std::string one = "svg " + Path("a.wmf") + " -o " + Path("a.svg");
    const std::string many = "svg -d " + Path("out") + " " + Path("a.wmf");
    const Case cases[] = {
        {"new, umask 022", "022", -1, one, Path("a.svg"), 0, 0644},
        {"new, umask 077", "077", -1, one, Path("a.svg"), 0, 0600},
        {"0644 kept under umask 077", "077", 0644, one, Path("a.svg"), 0, 0644},
        {"0600 kept under umask 022", "022", 0600, one, Path("a.svg"), 0, 0600},
        {"new in a folder, umask 027", "027", -1, many, Path("out/a.svg"), 0, 0640},
        {"0664 kept in a folder under umask 077", "077", 0664, many, Path("out/a.svg"), 0, 0664},
        {"a failure keeps the old file", "022", 0604,
         "svg " + Path("bad.wmf") + " -o " + Path("a.svg"), Path("a.svg"), 1, 0604},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(Path("out"));
        fs::remove(Path("a.svg"));
        fs::create_directories(Path("out"));
        if (c.old >= 0) {
            std::ofstream(c.target) << "old\n";
            ASSERT_EQ(::chmod(c.target.c_str(), static_cast<mode_t>(c.old)), 0);
        }
        EXPECT_EQ(Run(c.arguments, std::string("umask ") + c.umask + "; "), c.code) << err;
        struct stat info {};
        ASSERT_EQ(::stat(c.target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.mode));
        EXPECT_EQ(WholeSvg(Read(c.target)), c.code == 0);
        EXPECT_EQ(Leftovers(dir_), 0u);
    }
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

// In a batch the warnings are counted in the summary by default, listed
// with --warnings=all, left out with none; -q leaves only the failures.
// One file gives every line by default, or one line with summary.
TEST_F(SvgCli, BatchAndOneFileWarningModes) {
    std::vector<uint8_t> cut = Good();
    cut.resize(cut.size() - 6); // the end record gone: no end record, header size
    Write("a.wmf", cut);
    Write("b.wmf", cut);
    Write("good.wmf", Good());
    Write("bad.wmf", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const std::string files =
        " " + Path("a.wmf") + " " + Path("b.wmf") + " " + Path("good.wmf") + " " + Path("bad.wmf");
    const std::string counted =
        "wmfslice: warning: 2 files: 4 warnings: 2 header size, 2 no end record\n";
    const std::string summary = "wmfslice: converted 3 of 4 files into " + Path("out") +
                                "; 1 failed:\n  " + Path("bad.wmf") + ": not a metafile";
    const std::string failure = "wmfslice: " + Path("bad.wmf") + ": not a metafile";
    struct Case {
        const char *options;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"", {summary, counted}, {"a.wmf: no end record"}},
        {"--warnings summary", {summary, counted}, {"a.wmf: no end record"}},
        {"--warnings all",
         {summary, Path("a.wmf") + ": no end record", Path("b.wmf") + ": header size says"},
         {"2 files:"}},
        {"--warnings none", {summary}, {"warning"}},
        {"-q", {failure}, {"warning", "converted"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Run(std::string(c.options) + " svg -d " + Path("out") + files), 1);
        for (const std::string &text : c.present)
            EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
        for (const std::string &text : c.absent)
            EXPECT_EQ(err.find(text), std::string::npos) << text << "\n" << err;
        EXPECT_TRUE(WholeSvg(Read(Path("out/a.svg"))));
    }
    EXPECT_EQ(Run("-q svg -d " + Path("out") + files), 1);
    EXPECT_EQ(Lines(err), 1u) << err;
    EXPECT_EQ(err.rfind(failure, 0), 0u) << err;

    EXPECT_EQ(Run("svg " + Path("a.wmf") + " -o " + Path("a.svg")), 0);
    EXPECT_EQ(Lines(err), 2u) << err;
    EXPECT_EQ(Run("svg --warnings summary " + Path("a.wmf") + " -o " + Path("a.svg")), 0);
    EXPECT_EQ(err, "wmfslice: warning: " + Path("a.wmf") +
                       ": 2 warnings: 1 header size, 1 no end record\n");
    EXPECT_EQ(Run("svg -q " + Path("a.wmf") + " -o " + Path("a.svg")), 0);
    EXPECT_EQ(err, "");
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

// An output that is the input, by its own name, through a hard link or
// through a symbolic link, is refused before anything is written: the
// input keeps its bytes and no temporary file is left.
TEST_F(SvgCli, OutputThatIsTheInputIsRefused) {
    Write("a.wmf", Good());
    const std::string before = Read(Path("a.wmf"));
    fs::create_hard_link(Path("a.wmf"), Path("hard.svg"));
    fs::create_symlink(Path("a.wmf"), Path("soft.svg"));
    fs::create_directories(dir_ / "sub");
    for (const std::string &target : {Path("a.wmf"), (dir_ / "sub" / ".." / "a.wmf").string(),
                                      Path("hard.svg"), Path("soft.svg")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Run("svg " + Path("a.wmf") + " -o " + target), 1);
        EXPECT_EQ(Lines(err), 1u) << err;
        EXPECT_NE(err.find("is this input (the same file"), std::string::npos) << err;
        EXPECT_NE(err.find("not written"), std::string::npos) << err;
        EXPECT_EQ(Read(Path("a.wmf")), before);
        EXPECT_EQ(Leftovers(dir_), 0u);
    }
    EXPECT_TRUE(fs::is_symlink(Path("soft.svg")));
    EXPECT_EQ(fs::hard_link_count(Path("a.wmf")), 2u);
    // The standard output opened on the input, as >>FILE does, too.
    const int status = std::system((std::string(WMFSLICE_TOOL) + " svg " + Path("a.wmf") + " >>" +
                                    Path("a.wmf") + " 2>" + Path("stderr"))
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    err = Read(Path("stderr"));
    EXPECT_EQ(Read(Path("a.wmf")), before);
    EXPECT_NE(err.find("standard output is this input"), std::string::npos) << err;
    // A link to another file is not the input: it is replaced as usual.
    Write("b.wmf", Good());
    ASSERT_EQ(Run("svg " + Path("b.wmf") + " -o " + Path("soft.svg")), 0) << err;
    EXPECT_EQ(Read(Path("a.wmf")), before);
    EXPECT_TRUE(WholeSvg(Read(Path("soft.svg"))));
}

// With -d, a file whose output name reaches one of the inputs is refused
// alone, before anything is written; the others convert, the summary
// lists it as failed and the exit code is 1.
TEST_F(SvgCli, FolderOutputThatIsAnInputIsRefusedAlone) {
    Write("in/a.wmf", Good());
    Write("in/b.wmf", Good());
    Write("in/c.wmf", Good());
    Write("in/keep.wmf", Good());
    const std::string keep = Read(Path("in/keep.wmf"));
    fs::create_directories(dir_ / "out");
    // out/a.svg is in/a.wmf itself (a hard link); out/b.svg is a link to
    // in/keep.wmf, another input; out/c.svg is an older SVG.
    fs::create_hard_link(Path("in/a.wmf"), Path("out/a.svg"));
    fs::create_symlink(Path("in/keep.wmf"), Path("out/b.svg"));
    std::ofstream(Path("out/c.svg")) << "old\n";
    const int code = Run("svg -j 2 -d " + Path("out") + " " + Path("in/a.wmf") + " " +
                         Path("in/b.wmf") + " " + Path("in/c.wmf") + " " + Path("in/keep.wmf"));
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("converted 2 of 4 files"), std::string::npos) << err;
    EXPECT_NE(err.find("2 failed"), std::string::npos) << err;
    EXPECT_NE(err.find("in/a.wmf: the output " + Path("out/a.svg") + " is this input"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("in/b.wmf: the output " + Path("out/b.svg") + " is the input " +
                       Path("in/keep.wmf")),
              std::string::npos)
        << err;
    EXPECT_EQ(Read(Path("out/a.svg")), Read(Path("in/a.wmf")));
    EXPECT_EQ(Read(Path("in/keep.wmf")), keep);
    EXPECT_TRUE(fs::is_symlink(Path("out/b.svg")));
    EXPECT_TRUE(WholeSvg(Read(Path("out/c.svg"))));
    EXPECT_TRUE(WholeSvg(Read(Path("out/keep.svg"))));
    EXPECT_EQ(Leftovers(dir_), 0u);
}

// A write that fails says why. A device is written straight into, so
// /dev/full shows the disk-full message; so does stdout on /dev/full.
TEST_F(SvgCli, WriteFailuresSayWhy) {
    struct stat full {};
    if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode))
        GTEST_SKIP() << "no /dev/full";
    Write("a.wmf", Good());
    EXPECT_EQ(Run("svg " + Path("a.wmf") + " -o /dev/full"), 1);
    EXPECT_EQ(Lines(err), 1u) << err;
    EXPECT_NE(err.find("a.wmf: cannot write /dev/full: No space left on device"), std::string::npos)
        << err;
    const std::string tool = WMFSLICE_TOOL;
    for (const std::string &command : {"svg " + Path("a.wmf"), "trace " + Path("a.wmf")}) {
        SCOPED_TRACE(command);
        const int status =
            std::system((tool + " " + command + " >/dev/full 2>" + Path("stderr")).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        err = Read(Path("stderr"));
        EXPECT_NE(err.find("cannot write the output: No space left on device"), std::string::npos)
            << err;
    }
    // In a folder, the reason reaches the summary.
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(::symlink("/dev/full", Path("out/a.svg").c_str()), 0);
    EXPECT_EQ(Run("svg -d " + Path("out") + " " + Path("a.wmf")), 1);
    EXPECT_NE(err.find("a.wmf: cannot write " + Path("out/a.svg") + ": No space left on device"),
              std::string::npos)
        << err;
}

namespace {

// A batch of many large files, stopped by a signal once its first output is
// in place. The first target is a FIFO that nobody reads: the worker that
// takes it waits at it for ever, so the batch is surely still running
// when the signal comes, however fast or slow the machine. The other
// targets hold an older file, which must be either kept or wholly replaced.
class SvgCliSignals : public SvgCli {
public:
    void Stop(int signal, int expected) {
        constexpr int kFiles = 40;
        Write("in/f00.wmf", Large(1u << 20));
        std::vector<std::string> arguments{"svg", "-j", "2", "-d", Path("out")};
        fs::create_directories(dir_ / "out");
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%02d", i);
            if (i > 0)
                fs::create_hard_link(Path("in/f00.wmf"), Path("in/" + std::string(name) + ".wmf"));
            arguments.push_back(Path("in/" + std::string(name) + ".wmf"));
            if (i == 0)
                ASSERT_EQ(::mkfifo(Path("out/f00.svg").c_str(), 0600), 0);
            else
                std::ofstream(Path("out/" + std::string(name) + ".svg")) << "old\n";
        }
        auto replaced = [&] {
            for (int i = 1; i < kFiles; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "out/f%02d.svg", i);
                std::error_code e;
                if (fs::file_size(Path(name), e) > 4 && !e)
                    return true;
            }
            return false;
        };
        const pid_t pid = Start(arguments);
        ASSERT_GT(pid, 0);
        const bool first = PollUntil(pid, replaced);
        // Best effort: catch a file half-written, so that the clean-up is
        // seen at work.
        PollUntil(
            pid, [&] { return Writing(dir_ / "out"); }, std::chrono::seconds(5));
        ::kill(pid, signal);
        const int code = Finish(pid);
        ASSERT_TRUE(first) << "no output appeared: " << err;
        EXPECT_EQ(code, expected) << err;
        EXPECT_EQ(Leftovers(dir_), 0u);
        // The summary of what was finished, and how many were not.
        EXPECT_NE(err.find("wmfslice: converted "), std::string::npos) << err;
        EXPECT_NE(err.find(" of 40 files into " + Path("out")), std::string::npos) << err;
        EXPECT_NE(err.find("wmfslice: stopped by "), std::string::npos) << err;
        EXPECT_NE(err.find(" not converted"), std::string::npos) << err;
        size_t converted = 0, whole = 0, old = 0;
        const size_t at = err.find("wmfslice: converted ");
        if (at != std::string::npos)
            std::sscanf(err.c_str() + at, "wmfslice: converted %zu", &converted);
        for (int i = 1; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "out/f%02d.svg", i);
            const std::string text = Read(Path(name));
            if (text == "old\n")
                ++old;
            else if (WholeSvg(text))
                ++whole;
            else
                ADD_FAILURE() << name << " is neither the old file nor a whole SVG";
        }
        EXPECT_GE(whole, 1u);
        EXPECT_EQ(whole, converted) << err;
        EXPECT_GE(old, 1u) << "the batch ended before the signal";
        EXPECT_TRUE(fs::is_fifo(Path("out/f00.svg")));
    }
};

} // namespace

TEST_F(SvgCliSignals, SigintStopsABatchCleanly) {
    Stop(SIGINT, 130);
    EXPECT_NE(err.find("stopped by SIGINT"), std::string::npos) << err;
}

TEST_F(SvgCliSignals, SigtermStopsABatchCleanly) {
    Stop(SIGTERM, 143);
    EXPECT_NE(err.find("stopped by SIGTERM"), std::string::npos) << err;
}

TEST_F(SvgCliSignals, SighupStopsABatchCleanly) {
    Stop(SIGHUP, 129);
    EXPECT_NE(err.find("stopped by SIGHUP"), std::string::npos) << err;
}

// One file to -o, stopped while its temporary file is being written: the
// temporary file goes, the older target stays as it was, exit 130.
TEST_F(SvgCliSignals, SignalDuringOneFileKeepsTheOldTarget) {
    Write("big.wmf", Large(24u << 20));
    std::ofstream(Path("big.svg")) << "old\n";
    const pid_t pid = Start({"svg", Path("big.wmf"), "-o", Path("big.svg")});
    ASSERT_GT(pid, 0);
    const bool writing = PollUntil(pid, [&] { return Writing(dir_); });
    ::kill(pid, SIGINT);
    const int code = Finish(pid);
    ASSERT_TRUE(writing) << "no temporary file was seen: " << err;
    EXPECT_EQ(code, 130) << err;
    EXPECT_NE(err.find("stopped by SIGINT: " + Path("big.wmf") + " was not converted"),
              std::string::npos)
        << err;
    EXPECT_EQ(Read(Path("big.svg")), "old\n");
    EXPECT_EQ(Leftovers(dir_), 0u);
}
