// The wmfslice tool, run as a program: what trace, json and info print for
// metafiles of the builder, how bad input ends, and the corpus end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "wmfslice/wmfslice.h"
#include "wmfslice_builder/metafile_builder.h"

// Runs the wmfslice program as a child process and compares its standard output, standard error
// and exit code with what the tests expect. A test assembles a metafile with MetafileBuilder,
// Write puts it into a temporary directory shared by the suite, and Invoke spawns the tool on it
// and returns an Output whose text can be split into lines. Each run writes to the same two
// capture files, which are read back after the child has ended, so runs must follow one another.
// Several tests take one run's output as the reference for another run's.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using wmfs::build::Framing;
using wmfs::build::MetafileBuilder;

// Holds copies of what a run printed, so it stays valid when the next run overwrites the capture
// files. The code stays -1 when the tool could not be started, a value that no test expects.
struct Output {
    int code = -1;
    std::string out, err;
    // Splits at newlines; a final newline adds no empty last line, so back() is the last line
    // printed. Empty output gives an empty vector, on which back() must not be called.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    std::vector<std::string> errLines() const {
        std::vector<std::string> result;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

// Reads in binary so that the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string Slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The directory belongs to the suite, not to one test: files written by an earlier test are still
// there, and a name used again is overwritten.
class Tool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends
        // in them; the string then holds the name of the directory it created.
        std::string pattern = (fs::temp_directory_path() / "wmfslice-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static fs::path Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        const fs::path path = dir_ / name;
        // An existing file of that name is truncated. The stream closes when the function returns,
        // so the bytes are on file before a caller hands the path to the tool.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static fs::path Write(const std::string &name, const MetafileBuilder &b,
                          Framing framing = Framing::Plain) {
        return Write(name, b.Bytes(framing));
    }

    // What the tool's standard input is: the test's own, a file opened on
    // it (it seeks), or a pipe that cat fills from a file.
    struct Stdin {
        // An empty path leaves the child with the test's own standard input, which is what the
        // default argument of Invoke selects.
        fs::path file;
        bool pipe;
    };

    // The tool with these arguments, its stdout and stderr kept in files.
    static Output Invoke(const std::vector<std::string> &args, const Stdin &in = Stdin{}) {
        // Both names are the same for each run, so two runs at once in this directory would mix
        // their output.
        const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With a pipe, cat opens the file itself, so descriptor 0 is redirected here just for the
        // plain file case.
        if (!in.file.empty() && !in.pipe)
            posix_spawn_file_actions_addopen(&actions, 0, in.file.c_str(), O_RDONLY, 0);
        // O_TRUNC removes the previous run's text; without it, a shorter output would be followed
        // by the tail of a longer one.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> all{WMFSLICE_TOOL};
        // The shell takes the first argument after its script as $0, here the input file, and the
        // rest as "$@", here the tool and its arguments. Passing them this way avoids quoting them
        // into the script. The pipeline's status is that of its last command, so the tool's exit
        // code comes through and not cat's.
        if (in.pipe)
            all = {"/bin/sh", "-c", "cat \"$0\" | exec \"$@\"", in.file.string(), WMFSLICE_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        // posix_spawn wants pointers to writable characters, closed by a null pointer. They point
        // into the strings of the vector above, which must not change from here until the child
        // has been spawned.
        std::vector<char *> argv;
        for (std::string &arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        Output run;
        pid_t pid = 0;
        // The path is used as given, with no search of PATH, and the child inherits the test's
        // environment. The result is an error number, not -1 with errno.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return run;
        int status = 0;
        // Waiting comes before reading: only an ended child is sure to have written its whole
        // output.
        waitpid(pid, &status, 0);
        // A death by signal maps to 128 plus its number, as shells report it: signal 11 gives 139.
        // A crash thus cannot pass for one of the expected codes 0, 1 and 2.
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = Slurp(out);
        run.err = Slurp(err);
        return run;
    }

    static inline fs::path dir_;
};

// Compares whole lines, so an expected string must spell out the complete line; a matching
// beginning is not enough. Where the line stands, and how often, is not checked.
bool Contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Records that the section's look-ahead over the first 50 records passes
// over, so that the window records after them change the picture's frame.
MetafileBuilder &PastThePreScan(MetafileBuilder &b) {
    // The records are appended to what the builder already holds. Window records that must count
    // as the picture's frame therefore go in before this call, and those that must change it go in
    // after.
    for (int i = 0; i < 50; ++i)
        b.Record(wmfs::META_SAVEDC, {});
    return b;
}

// One family of records per case: the lines that trace must print for it.
struct TraceCase {
    // The label names the case in failure messages. The function appends the records under test
    // but no end record, which the loop adds. The expected lines may appear in any order and among
    // others.
    const char *label;
    std::function<void(MetafileBuilder &)> records;
    std::vector<std::string> expected;
};

TEST_F(Tool, TraceDecodesEachFamilyOfRecords) {
    const std::vector<TraceCase> cases = {
        {"polygon",
         [](MetafileBuilder &b) {
             // Three points of two 4-byte coordinates make the 24 bytes of GO_POINTS. The negative
             // coordinate shows that the 16-bit value of the record keeps its sign when widened.
             b.Polygon({{10, 20}, {30, -40}, {50, 60}});
         },
         {"DrawGraphicObject GO_POLYSTART size=8 kind=2(closed) count=3",
          "DrawGraphicObject GO_POINTS size=24 points=[(10,20) (30,-40) (50,60)]",
          "DrawGraphicObject GO_POLYEND size=0", "NotifyBreak BREAK_DRAWN answer=1"}},
        {"polygon set",
         [](MetafileBuilder &b) {
             // A set with a single polygon is still wrapped in a group. No window is set in this
             // case, and the group is expected to span 0,0 to 100,100.
             b.PolyPolygon({{{1, 2}, {3, 4}, {5, 6}}});
         },
         {"DrawGraphicObject GO_GROUPSTART size=24 left=0 top=0 right=100 bottom=100",
          "DrawGraphicObject GO_MEMBEREND size=0", "DrawGraphicObject GO_GROUPEND size=0",
          "DrawGraphicObject GO_GROUPTRAILER size=4 value=3"}},
        {"lines",
         [](MetafileBuilder &b) { b.MoveTo(1, 2).LineTo(-3, 4); },
         {"DrawGraphicObject GO_MOVETO size=8 x=1 y=2",
          "DrawGraphicObject GO_LINETO size=8 x=-3 y=4"}},
        {"shapes",
         [](MetafileBuilder &b) {
             // The numbers within a shape differ from one another, so a pair of swapped
             // coordinates would show. The sizes follow from 4-byte fields: six for the rounded
             // rectangle give 24, eight for the arc give 32.
             b.RoundRect({10, 20, 30, 40}, 5, 6).Arc({1, 2, 3, 4}, {5, 6}, {7, 8});
             b.SetPixel(7, 5, {0x10, 0x20, 0x30});
         },
         {"DrawGraphicObject GO_ROUNDRECT size=24 left=10 top=20 right=30 bottom=40 "
          "cornerWidth=5 cornerHeight=6",
          "DrawGraphicObject GO_ARC size=32 left=1 top=2 right=3 bottom=4 startX=5 startY=6 "
          "endX=7 endY=8",
          "DrawGraphicObject GO_PIXEL size=12 x=7 y=5 colour=#102030"}},
        {"pen and brush",
         [](MetafileBuilder &b) {
             // Created objects take slots in order, so the pen is object 0 and the brush object 1,
             // and SelectObject names those slots. The single pen width 3 is expected in both
             // widthX and widthY.
             b.CreatePen(1, 3, {0x10, 0x20, 0x30}).SelectObject(0);
             b.CreateBrush(2, {0xAA, 0xBB, 0xCC}, 3).SelectObject(1);
         },
         {"SetGraphicAttribute GA_PEN size=16 style=1(dash) widthX=3 widthY=3 colour=#102030",
          "SetGraphicAttribute GA_BRUSH size=12 style=2(hatched) colour=#AABBCC "
          "hatch=3(bdiagonal)"}},
        {"font",
         [](MetafileBuilder &b) {
             // The height goes in as -16 and is expected as 16, without its sign. Fields not set
             // here keep the builder's defaults, which show up as zeros in the expected line.
             wmfs::build::LogFont font;
             font.height = -16;
             font.weight = 700;
             font.italic = 1;
             font.charSet = 2;
             font.faceName = "Courier New";
             b.CreateFont(font).SelectObject(0);
         },
         {"SetGraphicAttribute GA_FONT size=84 height=16 width=0 escapement=0 orientation=0 "
          "weight=700 italic=1 underline=0 strikeOut=0 charSet=2 outPrecision=0 clipPrecision=0 "
          "quality=0 pitchAndFamily=0 faceName=\"Courier New\""}},
        {"palette",
         [](MetafileBuilder &b) {
             // With a palette in the metafile, the same kind of colour that otherwise prints as
             // #102030 gets the suffix "+pal".
             b.CreatePalette({{1, 2, 3}, {250, 251, 252}}).SetTextColor({0x10, 0x20, 0x30});
         },
         {"StartPalette", "PaletteEntry red=1 green=2 blue=3",
          "PaletteEntry red=250 green=251 blue=252", "EndPalette",
          "SetGraphicAttribute GA_TEXTCOLOR size=4 colour=#102030+pal"}},
        {"palette index",
         [](MetafileBuilder &b) {
             // The fourth byte, 1, marks the colour as a palette index, held in the first two
             // bytes with the low one first: 0x01 + 0x01 * 256 = 257. The third byte, 0xFF, must
             // not leak into it.
             b.SetTextColor({0x01, 0x01, 0xFF, 0x01});
         },
         {"SetGraphicAttribute GA_TEXTCOLOR size=4 colour=palette[257]"}},
        {"state attributes",
         [](MetafileBuilder &b) {
             // Each of these state records must come out as an attribute call even though nothing
             // is drawn with it.
             b.SetBkMode(2).SetBkColor({1, 2, 3}).SetPolyFillMode(2);
         },
         {"SetGraphicAttribute GA_BKMODE size=4 mode=2(opaque)",
          "SetGraphicAttribute GA_BKCOLOR size=4 colour=#010203",
          "SetGraphicAttribute GA_FILLMODE size=4 value=2"}},
        {"text with characters to escape",
         [](MetafileBuilder &b) { b.SetTextAlign(30).TextOut(10, 20, "a\"b\\\x01\xE9"); },
         {"DrawTextObject GO_TEXT size=22 x=10 y=20 alignment=30(centre|baseline) count=6 "
          "text=\"a\\\"b\\\\\\x01\\xE9\""}},
        {"text at the current position",
         [](MetafileBuilder &b) { b.SetTextAlign(1).TextOut(0, 0, "abc"); },
         {"DrawTextObject GO_TEXTCP size=11 alignment=0(left|top) count=3 text=\"abc\""}},
        {"clipped opaque extended text",
         [](MetafileBuilder &b) {
             // Option 6 is ETO_OPAQUE (2) plus ETO_CLIPPED (4), so clipping is switched on for the
             // text and off again. GO_TEXT takes 16 bytes plus one per character: 18 for "hi", as
             // against 22 for the six characters of the escape case.
             b.ExtTextOut(10, 20, 6, {0, 0, 100, 50}, "hi", {5, 5});
         },
         {"SetGraphicAttribute GA_TEXTCLIP size=4 clip=1",
          "DrawTextObject GO_TEXT size=18 x=10 y=20 alignment=0(left|top) count=2 text=\"hi\"",
          "SetGraphicAttribute GA_TEXTCLIP size=4 clip=0"}},
        {"formatted text",
         [](MetafileBuilder &b) {
             // The record's alignment value 1, DT_CENTER in Windows, is expected as 3 in the
             // filter's own numbering.
             b.DrawText(1, {1, 2, 3, 4}, "hello");
         },
         {"SetTextAttribute GA_FRAMEALIGN size=4 alignment=3(centre)",
          "DrawTextObject GO_FRAMETEXT size=7 count=5 text=\"hello\"",
          "DrawTextObject GO_FRAMETEXTEND size=0", "DrawTextObject GO_FRAMEEND size=0"}},
        {"mapping mode",
         [](MetafileBuilder &b) { PastThePreScan(b).SetMapMode(1); },
         {"SetGraphicAttribute GA_TRANSFORMS size=44 count=1 slot0={type=1(TF_NONE)} "
          "slot1={type=1(TF_NONE)} slot2={type=48(TF_SCALE) scaleX=72/1440 scaleY=72/1440}"}},
        {"window scale, then an origin",
         [](MetafileBuilder &b) {
             // The frame is 800 by 600, set before the fifty filler records so that it is taken
             // from the look-ahead.
             PastThePreScan(b.SetWindowOrg(0, 0).SetWindowExt(800, 600));
             // The new extent gives the scale as frame over window: 800/400 across and 600/300
             // down, the minus sign of -300 moving to the numerator. The origin 50,20 then adds an
             // offset of -50,-20, which takes slot 0 and pushes the scale to slot 1; the second
             // transform adds 40 bytes, from 44 to 84.
             b.SetWindowExt(400, -300).SetWindowOrg(50, 20);
         },
         {"SetGraphicAttribute GA_TRANSFORMS size=44 count=1 slot0={type=48(TF_SCALE) "
          "scaleX=800/400 scaleY=-600/300} slot1={type=1(TF_NONE)} slot2={type=1(TF_NONE)}",
          "SetGraphicAttribute GA_TRANSFORMS size=84 count=2 slot0={type=12(TF_OFFSET) "
          "offsetX=-50 offsetY=-20} slot1={type=48(TF_SCALE) scaleX=800/400 scaleY=-600/300} "
          "slot2={type=1(TF_NONE)}"}},
    };
    // Each case starts with a fresh builder, so slots, palettes and window records of one family
    // do not reach the next. The file name is reused because the tool has ended before the next
    // case writes it.
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        c.records(b);
        b.Eof();
        const Output run = Invoke({"trace", Write("case.wmf", b).string()});
        // A fatal check, because the last line is read below and a failed run may have printed
        // none.
        ASSERT_EQ(run.code, 0) << run.err;
        const auto lines = run.lines();
        for (const std::string &line : c.expected)
            EXPECT_TRUE(Contains(lines, line)) << "missing: " << line << "\n" << run.out;
        // The answer 1 shows that the end was acknowledged, so the tool did not stop early after
        // printing the expected lines.
        EXPECT_EQ(lines.back(), "NotifyBreak BREAK_END answer=1");
    }
}

// The extended calls, one family of records per case, with --extended; and
// without it, the lines of the contract alone: the same calls less the
// extension's, and less the break notices of the records that only the
// extension draws (compared in one slice, so that no slice opens anew).
TEST_F(Tool, TraceExtendedShowsTheExtensionRoutinesCalls) {
    using wmfs::build::Box;
    using wmfs::build::RegionScan;
    // The expected lines are those of the extension; that the ordinary calls stay as they were is
    // checked separately, in the loop.
    const std::vector<TraceCase> cases = {
        {"saved states",
         [](MetafileBuilder &b) { b.SaveDc().RestoreDc(-1); },
         {"ExtSavedState XS_SAVE size=0", "ExtSavedState XS_RESTORE size=4 level=-1"}},
        {"clip rectangles and offset",
         [](MetafileBuilder &b) {
             // The four numbers are edges, not a corner with a size: 110 and 70 come out as right
             // and bottom.
             b.IntersectClipRect({10, 20, 110, 70}).ExcludeClipRect({0, 0, 5, 5});
             b.OffsetClipRgn(3, -4);
         },
         {"ExtClip XC_INTERSECT_RECT size=16 left=10 top=20 right=110 bottom=70",
          "ExtClip XC_EXCLUDE_RECT size=16 left=0 top=0 right=5 bottom=5",
          "ExtClip XC_OFFSET size=8 x=3 y=-4"}},
        {"clip region",
         [](MetafileBuilder &b) {
             // Each scan is a band from top to bottom with a list of horizontal spans. The band 0
             // to 10 with the span 0 to 10, and the band 10 to 20 with the span 20 to 40, become
             // two rectangles. The part takes 24 bytes plus 16 per rectangle, here 56.
             b.CreateRegion({0, 0, 40, 20},
                            {RegionScan{0, 10, {{0, 10}}}, RegionScan{10, 20, {{20, 40}}}});
             // Slot 0 holds the region just created. Slot 3 was never filled, and selecting it
             // must still be reported, with hasRegion=0.
             b.SelectClipRegion(0).SelectClipRegion(3);
         },
         {"ExtClip EXT_REGION_PART size=56 left=0 top=0 right=40 bottom=20 count=2 "
          "flags=1(last) rects=[{left=0 top=0 right=10 bottom=10} {left=20 top=10 right=40 "
          "bottom=20}]",
          "ExtClip XC_SELECT_REGION size=12 function=300(META_SELECTCLIPREGION) slot=0 "
          "hasRegion=1",
          "ExtClip XC_SELECT_REGION size=12 function=300(META_SELECTCLIPREGION) slot=3 "
          "hasRegion=0"}},
        {"raster operations",
         [](MetafileBuilder &b) { b.SetRop2(7).PatBlt(1, 2, 10, 20, 0x00F00021); },
         {"ExtRasterOp XR_ROP2 size=4 mode=7(xorpen)",
          "ExtRasterOp XR_ROP3 size=8 function=1565(META_PATBLT) rop=0x00F00021(PATCOPY)"}},
        {"a blit without its bitmap",
         [](MetafileBuilder &b) {
             // The destination is given as x, y, width and height, but reported as edges: 1 + 10 =
             // 11 for the right and 2 + 20 = 22 for the bottom.
             b.BlitWithoutBitmap(wmfs::META_BITBLT, {1, 2, 10, 20}, {0, 0, 10, 20}, 0x00FF0062);
         },
         {"ExtRasterOp XR_ROP3 size=8 function=2338(META_BITBLT) rop=0x00FF0062(WHITENESS)",
          "ExtBitmap XB_PATTERN_BLT size=24 function=2338(META_BITBLT) "
          "rop=0x00FF0062(WHITENESS) destination={left=1 top=2 right=11 bottom=22}"}},
        {"character widths and justification",
         [](MetafileBuilder &b) {
             // Two characters have two widths of 4 bytes each, which after 12 bytes of fixed
             // fields make the size 20.
             b.SetTextJustification(20, 3).ExtTextOut(10, 20, 0, {}, "hi", {5, 7});
         },
         {"ExtText XT_JUSTIFICATION size=8 breakExtra=20 breakCount=3",
          "ExtText XT_CHAR_WIDTHS size=20 first=0 count=2 options=0 widths=[5 7]"}},
        {"advances of ETO_PDY",
         [](MetafileBuilder &b) {
             // The options 0x2004 are 8192 + 4, ETO_PDY with ETO_CLIPPED. With ETO_PDY the array
             // holds a pair for each character, so four numbers serve two characters, as (5,1) and
             // (7,-2), and the size is 12 + 2 * 8 = 28.
             b.ExtTextOut(10, 20, 0x2004, {0, 0, 9, 9}, "ab", {5, 1, 7, -2});
         },
         {"ExtText XT_CHAR_WIDTHS size=28 first=0 count=2 options=8196(clipped|pdy) "
          "advances=[(5,1) (7,-2)]"}},
        {"viewports",
         [](MetafileBuilder &b) { b.SetViewportOrg(10, 20).ScaleWindowExt(1, 2, 3, 4); },
         {"ExtMapping XM_VIEWPORT_ORG size=8 x=10 y=20",
          "ExtMapping XM_SCALE_WINDOW_EXT size=16 xNum=1 xDenom=2 yNum=3 yDenom=4"}},
        {"region fills",
         [](MetafileBuilder &b) {
             // The region is created first and so takes slot 0; the brush takes slot 1. The calls
             // below name the region first and then the brush.
             b.CreateRegion({0, 0, 10, 10}, {RegionScan{0, 10, {{0, 10}}}});
             b.CreateBrush(0, {0xFF, 0, 0}, 0).FillRegion(0, 1).FrameRegion(0, 1, 2, 3);
             // Slot 7 is empty on purpose: the inversion must be reported with hasRegion=0 and
             // must not end the trace.
             b.PaintRegion(0).InvertRegion(7).ExtFloodFill(5, 6, {1, 2, 3}, 1);
         },
         {"ExtFill EXT_REGION_PART size=40 left=0 top=0 right=10 bottom=10 count=1 "
          "flags=1(last) rects=[{left=0 top=0 right=10 bottom=10}]",
          "ExtFill XF_FILL_REGION size=32 regionSlot=0 hasRegion=1 brushSlot=1 "
          "brush={style=0(solid) colour=#FF0000 hatch=0}",
          "ExtFill XF_FRAME_REGION size=32 regionSlot=0 hasRegion=1 brushSlot=1 "
          "brush={style=0(solid) colour=#FF0000 hatch=0} frameWidth=2 frameHeight=3",
          "ExtFill XF_PAINT_REGION size=32 regionSlot=0 hasRegion=1",
          "ExtFill XF_INVERT_REGION size=32 regionSlot=7 hasRegion=0",
          "ExtFill XF_EXT_FLOOD_FILL size=16 x=5 y=6 colour=#010203 mode=1(surface)"}},
    };
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        c.records(b);
        b.Eof();
        // The file is written once per case and then read by three runs, so a difference between
        // their outputs can come only from the options.
        const std::string path = Write("case.wmf", b).string();
        const Output extended = Invoke({"trace", "--extended", path});
        ASSERT_EQ(extended.code, 0) << extended.err;
        const auto lines = extended.lines();
        for (const std::string &line : c.expected)
            EXPECT_TRUE(Contains(lines, line)) << "missing: " << line << "\n" << extended.out;
        EXPECT_EQ(lines.back(), "NotifyBreak BREAK_END answer=1");
        // Reduces a run to the lines that both modes must share, in their order. A rfind with
        // position 0 tests just for a prefix, so "Ext" counts at the start of a line and not
        // inside it. The flag is false for the plain run, whose "Ext" lines, if it had any, would
        // then break the comparison.
        auto contract = [](const Output &run, bool extensionToo) {
            std::vector<std::string> kept;
            for (const std::string &line : run.lines())
                if (line.rfind("NotifyBreak BREAK_DRAWN", 0) != 0 &&
                    (!extensionToo || line.rfind("Ext", 0) != 0))
                    kept.push_back(line);
            return kept;
        };
        const Output oneSlice = Invoke({"trace", "--extended", "--break-at-end-only", path});
        const Output plain = Invoke({"trace", "--break-at-end-only", path});
        ASSERT_EQ(plain.code, 0) << plain.err;
        EXPECT_EQ(plain.out.find("Ext"), std::string::npos) << plain.out;
        // Compares the whole sequences, so a call that is added, lost or moved by --extended fails
        // here even when the expected lines were found.
        EXPECT_EQ(contract(plain, false), contract(oneSlice, true));
    }
}

// The bitmap records that the contract passes over are drawn through the
// embedded-bitmap calls with --extended, and a device bitmap is reported by
// where its bits lie, in the filter's stream and in the file.
TEST_F(Tool, TraceExtendedDrawsTheOtherBitmapRecords) {
    MetafileBuilder b;
    b.Rectangle({0, 0, 1, 1});
    // Must be read before the blit is appended: it is the position at which the next record will
    // start. The 18-byte header and the 14-byte rectangle put it at 32.
    const uint32_t bitblt = b.Offset();
    wmfs::build::DeviceBitmap device; // 8 x 1 at 1 bit, 2 bytes a line
    b.BitBlt({0, 0, 8, 1}, {0, 0}, device);
    wmfs::build::DibSpec dib;
    // This blit carries a device-independent bitmap, which can be placed as an embedded object;
    // the one above can only be reported.
    b.DibBitBlt({3, 4, 2, 2}, {0, 0}, dib).Eof();
    // The placeable header adds 22 bytes in front. Positions in the filter's stream must not move
    // with it, while the file offset must.
    for (const Framing framing : {Framing::Plain, Framing::Placeable}) {
        const bool placeable = framing == Framing::Placeable;
        SCOPED_TRACE(placeable ? "placeable" : "plain");
        const std::string path = Write("bitmaps.wmf", b, framing).string();
        const Output plain = Invoke({"trace", path});
        const Output extended = Invoke({"trace", "--extended", path});
        ASSERT_EQ(extended.code, 0) << extended.err;
        // Without the option both records draw nothing, so a placed object here would change the
        // ordinary contract.
        EXPECT_EQ(plain.out.find("PlaceEmbeddedObject"), std::string::npos) << plain.out;
        const auto lines = extended.lines();
        EXPECT_TRUE(Contains(lines, "PlaceEmbeddedObject index=0 x=3 y=4 width=2 height=2"))
            << extended.out;
        EXPECT_TRUE(Contains(lines,
                             "ExtBitmap XB_BITMAP_SOURCE size=28 function=2368(META_DIBBITBLT) "
                             "source={left=0 top=0 right=2 bottom=2} startScan=0 scanCount=2"))
            << extended.out;
        // The bits follow the record's header (6 bytes), the raster operation
        // and six words of placement, and the bitmap's 10-byte header.
        const uint32_t bitsAt = bitblt + 6 + 4 + 12 + 10;
        // With the blit at 32, the bits lie at 32 + 6 + 4 + 12 + 10 = 64, and at 86 in the
        // placeable file.
        const std::string bits = std::to_string(bitsAt);
        // One line of 2 bytes gives bitsLength=2. The file offset is expected just for the
        // placeable framing, where it differs from the stream's position.
        const std::string report =
            "ExtBitmap XB_DEVICE_BITMAP size=68 function=2338(META_BITBLT) "
            "rop=0x00CC0020(SRCCOPY) destination={left=0 top=0 right=8 bottom=1} "
            "source={left=0 top=0 right=8 bottom=1} width=8 height=1 widthBytes=2 planes=1 "
            "bitsPixel=1 bitsPosition=" +
            bits + " bitsLength=2" +
            (placeable ? " fileOffset=" + std::to_string(bitsAt + 22) : "");
        EXPECT_TRUE(Contains(lines, report)) << extended.out;
    }
}

TEST_F(Tool, TraceDeclaresBitmapsByPositionInTheFilterAndTheFile) {
    MetafileBuilder b;
    b.Rectangle({0, 0, 1, 1});
    // Read before the bitmap record is appended, so it is that record's start: 32, after the
    // header and one rectangle.
    const uint32_t record = b.Offset(); // from the header's start
    wmfs::build::DibSpec dib;           // 2 x 2 at 24 bits: 16 bytes of pixels
    b.StretchDib({-5, 7, 40, 30}, {0, 0, 2, 2}, dib).Eof();
    // The bitmap begins behind the 6-byte record header and 22 bytes of parameters: 32 + 28 = 60.
    // In the placeable file 22 more bytes come first, hence the 50 added below, which gives 82.
    const std::string position = std::to_string(record + 28);
    for (const Framing framing : {Framing::Plain, Framing::Placeable}) {
        const bool placeable = framing == Framing::Placeable;
        SCOPED_TRACE(placeable ? "placeable" : "plain");
        const Output run = Invoke({"trace", Write("bitmap.wmf", b, framing).string()});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto lines = run.lines();
        // The length 56 is a 40-byte bitmap header and 16 bytes of pixels: a line of two 3-byte
        // pixels is 6 bytes, padded to 8, and there are two lines.
        const std::string range = "DeclareEmbeddedData TAG_DATARANGE size=8 position=" + position +
                                  " length=56" +
                                  (placeable ? " fileOffset=" + std::to_string(record + 50) : "");
        EXPECT_TRUE(Contains(lines, range)) << run.out;
        EXPECT_TRUE(Contains(lines, "DescribeEmbeddedPicture length=144 fileType=5009 "
                                    "bitmapWidth=2 bitmapHeight=2 destWidth=40 destHeight=30"))
            << run.out;
        EXPECT_TRUE(Contains(lines, "PlaceEmbeddedObject index=0 x=-5 y=7 width=40 height=30"))
            << run.out;
        EXPECT_TRUE(Contains(lines, "BeginEmbeddedObject kind=0xA0090000 index=0")) << run.out;
    }
}

TEST_F(Tool, JsonCarriesTheSameCallsAsTrace) {
    MetafileBuilder b;
    // The inner calls run first, so 800 by 600 is the frame and 400 by 300 a later change. That
    // yields the GA_TRANSFORMS call examined at the end.
    PastThePreScan(b.SetWindowOrg(0, 0).SetWindowExt(800, 600)).SetWindowExt(400, 300);
    // The text colour's last byte is 1, so it stands for palette entry 7 and not for a red of 7.
    b.CreatePen(0, 2, {0x10, 0x20, 0x30}).SelectObject(0).SetTextColor({7, 0, 0, 1});
    b.Polyline({{1, 2}, {3, 4}}).TextOut(5, 6, "x\xE9y").Eof();
    const std::string path = Write("json.wmf", b).string();
    const Output trace = Invoke({"trace", path});
    const Output json = Invoke({"json", path});
    ASSERT_EQ(trace.code, 0) << trace.err;
    ASSERT_EQ(json.code, 0) << json.err;
    const auto traceLines = trace.lines();
    const auto jsonLines = json.lines();
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(traceLines.size(), jsonLines.size());
    std::vector<nlohmann::json> objects;
    for (size_t i = 0; i < jsonLines.size(); ++i) {
        // Each line is a JSON document of its own, so it is parsed alone; the output as a whole is
        // not one document.
        const auto object = nlohmann::json::parse(jsonLines[i]);
        // Builds the beginning of the matching trace line, such as "DrawGraphicObject GO_POINTS".
        // Calls without a code, such as StartPalette, are matched by the routine alone.
        std::string head = object["routine"].get<std::string>();
        if (object.contains("code"))
            head += " " + object["code"].get<std::string>();
        EXPECT_EQ(traceLines[i].substr(0, head.size()), head) << i;
        objects.push_back(object);
    }
    // Returns a copy of the first call with that code. When there is none, it returns a null
    // value, whose fields then compare unequal, so the check fails without ending the program.
    auto find = [&objects](const std::string &code) {
        for (const auto &object : objects)
            if (object.value("code", "") == code)
                return object;
        return nlohmann::json();
    };
    EXPECT_EQ(find("GO_POINTS")["fields"]["points"], nlohmann::json::parse("[[1,2],[3,4]]"));
    // Bytes above 0x7F come back as the code points of the same value.
    EXPECT_EQ(find("GO_TEXT")["fields"]["text"], "x\u00E9y");
    // The colour 0x10, 0x20, 0x30 is expected in decimal, one number per channel; a palette colour
    // has an index in their place.
    EXPECT_EQ(find("GA_PEN")["fields"]["colour"],
              nlohmann::json::parse(R"({"red":16,"green":32,"blue":48,"flags":0})"));
    EXPECT_EQ(find("GA_TEXTCOLOR")["fields"]["colour"],
              nlohmann::json::parse(R"({"paletteIndex":7,"flags":1})"));
    // The copy is needed because find returns a temporary. The slot must hold the window scale
    // 600/300 with numerator and denominator apart, not divided to 2.
    const auto slot0 = find("GA_TRANSFORMS")["fields"]["slot0"];
    EXPECT_EQ(slot0["type"], 48);
    EXPECT_EQ(slot0["scaleY"], nlohmann::json::parse(R"({"numerator":600,"denominator":300})"));
    EXPECT_EQ(objects.back()["routine"], "NotifyBreak");
    EXPECT_EQ(objects.back()["code"], "BREAK_END");
    EXPECT_EQ(objects.back()["fields"]["answer"], 1);
}

// --extended gives json the same extended calls as trace, decoded alike: a
// region's rectangles as objects, a raster operation as its number.
TEST_F(Tool, JsonExtendedCarriesTheExtendedCalls) {
    using wmfs::build::RegionScan;
    MetafileBuilder b;
    // One band with two spans gives two rectangles that share top 0 and bottom 10 and differ in
    // left and right.
    b.SaveDc().CreateRegion({0, 0, 40, 20}, {RegionScan{0, 10, {{0, 10}, {20, 40}}}});
    b.SelectClipRegion(0).PatBlt(1, 2, 3, 4, 0x005A0049).RestoreDc(-1).Eof();
    const std::string path = Write("json-extended.wmf", b).string();
    const Output trace = Invoke({"trace", "--extended", path});
    const Output json = Invoke({"json", "--extended", path});
    const Output plain = Invoke({"json", path});
    ASSERT_EQ(json.code, 0) << json.err;
    ASSERT_EQ(trace.lines().size(), json.lines().size());
    // The quote before Ext ties the search to the start of a JSON string, so it finds a routine or
    // code name of the extension.
    EXPECT_EQ(plain.out.find("\"Ext"), std::string::npos) << plain.out;
    std::map<std::string, nlohmann::json> byCode;
    for (const std::string &line : json.lines()) {
        const auto object = nlohmann::json::parse(line);
        // Extension routines are told apart by their id, not their name. A code that came twice
        // would keep just its last call, so the records above are chosen to give each code once.
        if (object["id"].get<int>() >= RTN_EXT_FIRST_ID)
            byCode[object["code"].get<std::string>()] = object;
    }
    // Five codes are due: the save, the region part, the clip selection, the raster operation and
    // the restore. Being fatal, the check keeps the lookups below from creating empty entries.
    ASSERT_EQ(byCode.size(), 5u) << json.out;
    EXPECT_EQ(byCode["XS_SAVE"]["routine"], "ExtSavedState");
    EXPECT_EQ(byCode["XS_SAVE"]["args"], nlohmann::json::parse("[1040,0]"));
    EXPECT_EQ(byCode["XS_RESTORE"]["fields"]["level"], -1);
    const auto part = byCode["EXT_REGION_PART"]["fields"];
    EXPECT_EQ(part["count"], 2);
    EXPECT_EQ(part["rects"], nlohmann::json::parse(R"([{"left":0,"top":0,"right":10,"bottom":10},
                                                        {"left":20,"top":0,"right":40,"bottom":10}])"));
    EXPECT_EQ(byCode["XC_SELECT_REGION"]["fields"]["hasRegion"], 1);
    EXPECT_EQ(byCode["XR_ROP3"]["fields"]["rop"], 0x005A0049);
}

TEST_F(Tool, BreakPoliciesDecideTheSlices) {
    MetafileBuilder b;
    b.Rectangle({0, 0, 1, 1}).Ellipse({0, 0, 2, 2}).Eof();
    const std::string path = Write("slices.wmf", b).string();
    // A slice ends when a break notice is answered with 1; with the answer 0 the filter carries on
    // in the same slice.
    struct Case {
        std::vector<std::string> args;
        int slices;
        const char *drawnAnswer;
    };
    // Two shapes are drawn. When each is followed by a break, the slices are one per shape and one
    // that reaches the end record, 3 in all; with breaks at the end only there is 1. The first two
    // cases show that breaking at each record is the default.
    for (const Case &c :
         {Case{{"trace", path}, 3, "1"}, Case{{"trace", "--break-every-record", path}, 3, "1"},
          Case{{"trace", "--break-at-end-only", path}, 1, "0"}}) {
        // Names the case by its second argument, which is the file's path for the default policy
        // and the option for the others.
        SCOPED_TRACE(c.args[1]);
        const Output run = Invoke(c.args);
        ASSERT_EQ(run.code, 0) << run.err;
        const auto lines = run.lines();
        // Every slice opens with the background mode.
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "SetGraphicAttribute GA_BKMODE size=4 mode=0"),
            c.slices);
        EXPECT_TRUE(
            Contains(lines, std::string("NotifyBreak BREAK_DRAWN answer=") + c.drawnAnswer));
        EXPECT_EQ(lines.back(), "NotifyBreak BREAK_END answer=1");
    }
}

TEST_F(Tool, VariantsHandTheSameMetafileToTheFilter) {
    MetafileBuilder b;
    b.SetWindowOrg(0, 0).SetWindowExt(400, 300).Rectangle({1, 2, 3, 4}).Eof();
    b.PlaceableBounds({0, 0, 400, 300}, 96);
    const Output plain = Invoke({"trace", Write("v-plain.wmf", b).string()});
    ASSERT_EQ(plain.code, 0) << plain.err;
    // Makes sure the reference really contains the drawing; otherwise the comparisons below could
    // succeed between outputs that both lack it.
    ASSERT_TRUE(Contains(plain.lines(), "DrawGraphicObject GO_RECTANGLE size=16 left=1 top=2 "
                                        "right=3 bottom=4"));
    struct Case {
        const char *label;
        Framing framing;
        std::vector<std::string> options;
        const char *variant; // what info says
    };
    // The expected text tells a type found from the bytes from one given with --type, which ends
    // in "as given".
    const std::vector<Case> cases = {
        {"placeable",
         Framing::Placeable,
         {},
         "placeable metafile (22-byte header stripped), type 5000"},
        {"placeable as 5000",
         Framing::Placeable,
         {"--type", "5000"},
         "placeable metafile (22-byte header stripped), type 5000 as given"},
        {"prefix", Framing::Prefix8, {}, "metafile behind an 8-byte prefix, type 5006"},
        {"prefix as 5006",
         Framing::Prefix8,
         {"--type", "5006"},
         "metafile behind an 8-byte prefix, type 5006 as given"},
        {"plain as 5000",
         Framing::Plain,
         {"--type", "5000"},
         "metafile (header at byte 0), type 5000 as given"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("variant.wmf", b, c.framing).string();
        std::vector<std::string> args{"trace"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        const Output run = Invoke(args);
        EXPECT_EQ(run.code, 0) << run.err;
        // The whole output must be equal, not just the shapes: neither the framing nor a type that
        // was stated may be visible to the filter.
        EXPECT_EQ(run.out, plain.out);
        // Only the subcommand changes, so info judges the same file under the same options as the
        // trace before it.
        args[0] = "info";
        const Output info = Invoke(args);
        EXPECT_TRUE(Contains(info.lines(), std::string("variant: ") + c.variant)) << info.out;
    }
    // 1508 is announced as a picture without content.
    const Output native = Invoke({"trace", "--type", "1508", Write("v.wmf", b).string()});
    EXPECT_EQ(native.code, 0);
    // The full list is compared, so the rectangle in the file must leave no call behind: just the
    // header calls, one attribute and the end.
    EXPECT_EQ(native.lines(), (std::vector<std::string>{
                                  "StartSection kind=6",
                                  "SetPictureHeader headerSize=48 boundsLeft=0 boundsTop=0 "
                                  "boundsRight=10000 boundsBottom=10000 unitsPerInchX=1000 "
                                  "unitsPerInchY=1000 pictureFlags=1(no-palette) "
                                  "colour1=#FFFFFF colour2=#FFFFFF",
                                  "SetGraphicAttribute GA_BKMODE size=4 mode=0",
                                  "NotifyBreak BREAK_END answer=1",
                              }));
}

TEST_F(Tool, InfoCountsRecordsAndShowsTheHeaders) {
    MetafileBuilder b;
    // The object count 4 is set without creating any object, so it can come only from the header
    // when info prints it.
    b.Objects(4).SetWindowOrg(0, 0).SetWindowExt(640, 480);
    b.Rectangle({0, 0, 1, 1}).Rectangle({0, 0, 2, 2}).Rectangle({0, 0, 3, 3});
    b.Record(wmfs::META_SAVEDC, {}).Record(wmfs::META_SAVEDC, {}).Eof(); // passed over
    // The bounds start at negative coordinates but span 640 by 480, as the window does: 630 + 10
    // and 460 + 20.
    b.PlaceableBounds({-10, -20, 630, 460}, 1440);
    const Output run = Invoke({"info", Write("info.wmf", b, Framing::Placeable).string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = run.lines();
    // Matches the lines of the count table: two spaces, a name, a number and optionally the
    // remark. Since regex_match needs the whole line, the header lines do not fit.
    const std::regex count(R"(  (\S+) +(\d+)(  passed over)?)");
    std::map<std::string, std::string> counts;
    for (const std::string &line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, count))
            counts[m[1]] = m[2].str() + (m[3].matched ? " passed over" : "");
    }
    // Comparing whole maps also catches a record kind that should not be listed. The counts add up
    // to the 8 records expected below, 2 of them passed over.
    EXPECT_EQ(counts, (std::map<std::string, std::string>{{"META_RECTANGLE", "3"},
                                                          {"META_SAVEDC", "2 passed over"},
                                                          {"META_SETWINDOWORG", "1"},
                                                          {"META_SETWINDOWEXT", "1"},
                                                          {"META_EOF", "1"}}))
        << run.out;
    // These are beginnings of lines; some stop just before a value that the test leaves open, such
    // as the checksum or mtSize.
    for (const char *line : {
             "records: 8 (2 passed over by the filter)",
             "placeable header: left=-10 top=-20 right=630 bottom=460 unitsPerInch=1440 "
             "checksum=0x",
             "metafile header at byte 22: mtType=1 mtHeaderSize=9 mtVersion=0x0300 mtSize=",
             "picture header: headerSize=48 boundsLeft=0 boundsTop=0 boundsRight=640 "
             "boundsBottom=480 unitsPerInchX=72",
             "filter: \"Word for Windows Meta File\"",
             "warnings: none",
         }) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [line](const std::string &l) { return l.rfind(line, 0) == 0; }))
            << "no line starts with: " << line << "\n"
            << run.out;
    }
    EXPECT_NE(run.out.find("mtNoObjects=4"), std::string::npos);
    EXPECT_NE(run.out.find("(matches)"), std::string::npos);
}

// Damaged files: info names the fault, trace still reads to the end and exits 0.
TEST_F(Tool, DamagedFilesWarnAndStillTraceToTheEnd) {
    struct Case {
        const char *label;
        std::vector<uint8_t> bytes;
        std::string warning;
    };
    // Each builder starts with one rectangle, so the damage lies at byte 32: 18 bytes of header
    // and 14 of the rectangle.
    MetafileBuilder noEnd;
    noEnd.Rectangle({0, 0, 1, 1});
    MetafileBuilder ended;
    ended.Rectangle({0, 0, 1, 1}).Eof();
    // The bytes are taken with the header already filled in, so after the cut it still declares
    // the full size.
    std::vector<uint8_t> cut = ended.Bytes();
    cut.resize(cut.size() - 2); // the end record loses its function
    MetafileBuilder pastEnd;
    // The record claims 500 words, or 1000 bytes, but has just its 6-byte header and 4 bytes of
    // parameters, the 10 bytes left that the warning names.
    pastEnd.Rectangle({0, 0, 1, 1}).RecordWithSize(500, wmfs::META_RECTANGLE, {1, 0, 2, 0});
    MetafileBuilder zero;
    // A size of 0 gives no next position, so the records behind it are out of reach, even though a
    // valid end record is among them.
    zero.Rectangle({0, 0, 1, 1}).RecordWithSize(0, wmfs::META_LINETO).Rectangle({0, 0, 2, 2}).Eof();
    std::vector<uint8_t> padded = ended.Bytes();
    padded.insert(padded.end(), {0, 0, 0, 0});
    // The cut file serves twice, since it earns several warnings. Its header says 19 words, which
    // are 9 of header, 7 of rectangle and 3 of end record; whole records cover just 9 + 7 = 16.
    const std::vector<Case> cases = {
        {"no end record", noEnd.Bytes(), "warning: no end record (META_EOF)"},
        {"cut inside the end record", cut,
         "warning: truncated: 4 bytes at byte 32 are not a whole record header"},
        {"size past the end", pastEnd.Bytes(),
         "warning: META_RECTANGLE at byte 32 runs past the end of the file: 1000 bytes "
         "declared, 10 left"},
        {"size of zero words", zero.Bytes(),
         "warning: META_LINETO at byte 32 has a size of 0 words, too small to step over: the "
         "filter ends there"},
        {"bytes after the end record", padded, "warning: 4 bytes follow the end record"},
        {"mtSize disagrees", cut,
         "warning: header size says 19 words, the metafile holds 16 words"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("damaged.wmf", c.bytes).string();
        const Output info = Invoke({"info", path});
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_TRUE(Contains(info.lines(), c.warning)) << info.out;
        // On stderr the path stands between "warning: " and the text, so the search skips the
        // first 9 characters of the expected line and puts the path in their place.
        const Output trace = Invoke({"trace", path});
        EXPECT_EQ(trace.code, 0) << trace.err;
        EXPECT_EQ(trace.lines().back(), "NotifyBreak BREAK_END answer=1");
        // The same warning reaches stderr, with the file's name.
        EXPECT_NE(trace.err.find(path + ": " + c.warning.substr(9)), std::string::npos)
            << trace.err;
    }
}

// "-" reads the standard input, a pipe (read into memory first, since the
// filter seeks) or a redirected file alike: each command prints what it
// prints for the file's path, the framing found from the bytes as for a
// path, and the input is named "-".
TEST_F(Tool, StandardInputReadsLikeAPath) {
    MetafileBuilder b;
    b.Rectangle({0, 0, 1, 1});
    // The embedded bitmap makes the comparison cover the data positions too, which a reader of
    // standard input could get wrong while the drawing calls still agree.
    b.StretchDib({-5, 7, 40, 30}, {0, 0, 2, 2}, wmfs::build::DibSpec{}).Eof();
    for (const Framing framing : {Framing::Plain, Framing::Placeable, Framing::Prefix8}) {
        const std::string path = Write("stdin.wmf", b, framing).string();
        for (const char *command : {"trace", "json", "info"}) {
            // The run by path is the reference for both kinds of standard input.
            const Output byPath = Invoke({command, path});
            ASSERT_EQ(byPath.code, 0) << byPath.err;
            for (const bool pipe : {true, false}) {
                SCOPED_TRACE(std::string(command) + (pipe ? " through a pipe" : " from a file") +
                             ", framing " + std::to_string(static_cast<int>(framing)));
                const Output run = Invoke({command, "-"}, {path, pipe});
                EXPECT_EQ(run.code, 0) << run.err;
                std::string expected = byPath.out;
                // Only info prints the input's name, on its first line. The 6 characters of "file:
                // " and the path are replaced by what is expected for standard input; the rest
                // must be equal.
                if (std::string(command) == "info")
                    expected.replace(0, 6 + path.size(), "file: -");
                EXPECT_EQ(run.out, expected);
            }
        }
    }
}

// A pipe past --max-stdin-bytes fails with one line, the limit named; at
// the limit it passes. A redirected file is read in place, not held, so
// the limit does not apply to it. Nothing on the standard input is empty.
TEST_F(Tool, StandardInputPastItsLimitFails) {
    MetafileBuilder b;
    // Each rectangle takes 14 bytes, so the file has 18 + 100 * 14 + 6 = 1424 bytes, more than the
    // limit of 1K, which is 1024.
    for (int i = 0; i < 100; ++i)
        b.Rectangle({0, 0, 10, static_cast<int16_t>(i)});
    const fs::path path = Write("big.wmf", b.Eof());
    const std::string size = std::to_string(fs::file_size(path));
    for (const char *command : {"trace", "json", "info"}) {
        SCOPED_TRACE(command);
        const Output over = Invoke({command, "--max-stdin-bytes", "1K", "-"}, {path, true});
        EXPECT_EQ(over.code, 1);
        // The failure must come before any output, so no partial result is left on stdout.
        EXPECT_EQ(over.out, "");
        EXPECT_EQ(over.err, "wmfslice: -: more than 1024 bytes on the standard input, the limit "
                            "of --max-stdin-bytes\n");
        // A limit equal to the file's size must still pass, which pins the comparison to "more
        // than" and not "at least".
        EXPECT_EQ(Invoke({command, "--max-stdin-bytes", size, "-"}, {path, true}).code, 0);
        EXPECT_EQ(Invoke({command, "--max-stdin-bytes", "1K", "-"}, {path, false}).code, 0);
    }
    // Reading the null device through cat gives a pipe that closes without a byte.
    const Output empty = Invoke({"trace", "-"}, {"/dev/null", true});
    EXPECT_EQ(empty.code, 1);
    EXPECT_EQ(empty.err, "wmfslice: -: is empty\n");
}

// -q and --warnings choose the stderr lines about a file that still traces;
// stdout and the exit code stay as they are, and errors still show.
TEST_F(Tool, QuietAndWarningModes) {
    MetafileBuilder b;
    b.Rectangle({0, 0, 1, 1}).Eof();
    std::vector<uint8_t> cut = b.Bytes();
    cut.resize(cut.size() - 2); // no end record, a header that counts it, 4 bytes left over
    const std::string path = Write("warned.wmf", cut).string();
    // The full text is pinned, including the order of the warnings and one line for each.
    const std::string all = "wmfslice: warning: " + path +
                            ": truncated: 4 bytes at byte 32 are not a whole record header\n"
                            "wmfslice: warning: " +
                            path +
                            ": no end record (META_EOF)\n"
                            "wmfslice: warning: " +
                            path + ": header size says 19 words, the metafile holds 16 words\n";
    // The summary is a single line with the total and a count per kind; the kinds come in a
    // different order from the separate lines above.
    const std::string summary = "wmfslice: warning: " + path +
                                ": 3 warnings: 1 header size, 1 no end record, 1 truncated\n";
    // The default run's output serves as the reference for the modes below, none of which may
    // change stdout.
    const std::string trace = Invoke({"trace", path}).out;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The options are tried before and after the subcommand, and with the value joined by "=" or
    // given as the next argument, because each of these spellings must work.
    const std::vector<Case> cases = {
        {{"trace", path}, all},
        {{"--warnings", "all", "trace", path}, all},
        {{"--warnings=summary", "trace", path}, summary},
        {{"trace", "--warnings", "summary", path}, summary},
        {{"--warnings", "none", "trace", path}, ""},
        {{"-q", "trace", path}, ""},
        {{"trace", path, "--quiet"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Output run = Invoke(c.args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, trace);
        EXPECT_EQ(run.err, c.err);
    }
    // info's report is its output: its warning lines stay.
    EXPECT_EQ(Invoke({"info", path}).out, Invoke({"-q", "info", path}).out);
    // An error is not a warning, so -q must leave its line and its exit code alone.
    const Output error = Invoke({"-q", "json", (dir_ / "nothing.wmf").string()});
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.err, "wmfslice: " + (dir_ / "nothing.wmf").string() + ": no such file\n");
    // Giving both options is a usage error, code 2, even though the file itself could be traced;
    // so is an unknown mode.
    EXPECT_EQ(Invoke({"-q", "--warnings", "all", "trace", path}).code, 2);
    EXPECT_EQ(Invoke({"--warnings", "some", "trace", path}).code, 2);
}

TEST_F(Tool, BadInputEndsWithOneLineAndAnExitCode) {
    const fs::path folder = dir_ / "folder";
    fs::create_directories(folder);
    // Naming the vector type selects the byte overload of Write; bare braces could also stand for
    // an empty builder.
    const std::string empty = Write("empty.wmf", std::vector<uint8_t>{}).string();
    const std::string text = Write("text.txt", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ',
                                                                    'w', 'o', 'r', 'l', 'd'})
                                 .string();
    // mtType 3 and a header of 9 words: not a header this tool accepts.
    const std::string wrongType =
        Write("type3.wmf", std::vector<uint8_t>{3, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0})
            .string();
    MetafileBuilder b;
    b.Eof();
    const std::string good = Write("good.wmf", b).string();
    struct Case {
        // The code tells the two kinds of failure apart: 1 for an input that cannot be used, 2 for
        // a command line that is wrong. The message is the beginning of the line, not necessarily
        // all of it.
        const char *label;
        std::vector<std::string> args; // after the subcommand
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing",
         {(dir_ / "nothing.wmf").string()},
         1,
         "wmfslice: " + (dir_ / "nothing.wmf").string() + ": no such file"},
        {"directory", {folder.string()}, 1, "wmfslice: " + folder.string() + ": is a directory"},
        {"empty", {empty}, 1, "wmfslice: " + empty + ": is empty"},
        {"text",
         {text},
         1,
         "wmfslice: " + text +
             ": not a metafile (no placeable key, no metafile header at byte 0 or 8)"},
        {"mtType 3",
         {wrongType},
         1,
         "wmfslice: " + wrongType +
             ": not a metafile (no placeable key, no metafile header at byte 0 or 8)"},
        {"no file", {}, 2, "wmfslice: FILE is required (see wmfslice --help)"},
        {"unknown type",
         {"--type", "5001", good},
         2,
         "wmfslice: --type: 5001 not in {5000,5006,1508} (see wmfslice --help)"},
        {"two files", {good, good}, 2, "wmfslice: The following argument was not expected: "},
    };
    // The three commands must fail alike, so each case runs with each of them.
    for (const char *command : {"trace", "json", "info"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(command) + ": " + c.label);
            std::vector<std::string> args{command};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const Output run = Invoke(args);
            EXPECT_EQ(run.code, c.code);
            EXPECT_EQ(run.out, "");
            // Fatal, because the first line is read next; it also holds the tool to one line per
            // failure.
            ASSERT_EQ(run.errLines().size(), 1u) << run.err;
            EXPECT_EQ(run.errLines()[0].substr(0, c.message.size()), c.message);
        }
    }
    // The two break policies exclude each other, so giving both must be refused instead of letting
    // one win.
    const Output both = Invoke({"trace", "--break-every-record", "--break-at-end-only", good});
    EXPECT_EQ(both.code, 2);
    EXPECT_EQ(both.errLines().size(), 1u) << both.err;
    const Output none = Invoke({});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, "wmfslice: A subcommand is required (see wmfslice --help)\n");
}

TEST_F(Tool, UnreadableFileEndsWithOneLine) {
    // Root can read a file whatever its permission bits say, so the failure could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    MetafileBuilder b;
    b.Eof();
    const fs::path path = Write("locked.wmf", b);
    // Removing the file at the end still works, since deletion depends on the permissions of the
    // directory and not of the file.
    fs::permissions(path, fs::perms::none);
    const Output run = Invoke({"trace", path.string()});
    EXPECT_EQ(run.code, 1);
    // Compares just the beginning, so whatever follows "cannot be read" is left open.
    EXPECT_EQ(run.err.rfind("wmfslice: " + path.string() + ": cannot be read", 0), 0u) << run.err;
}

TEST_F(Tool, HelpAndVersion) {
    const Output version = Invoke({"--version"});
    EXPECT_EQ(version.code, 0);
    // The pattern must match the whole output, so the version has to be one line with its newline
    // and nothing else.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("wmfslice [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
    // The tool's version comes through the build, the header's straight from
    // the header: they must be the same three numbers.
    EXPECT_EQ(version.out, std::string("wmfslice ") + WMFSLICE_VERSION_STRING + "\n");
    // Ties the version string to the three separate number macros, so raising a number without the
    // string fails here.
    EXPECT_EQ(std::string(WMFSLICE_VERSION_STRING), std::to_string(WMFSLICE_VERSION_MAJOR) + "." +
                                                        std::to_string(WMFSLICE_VERSION_MINOR) +
                                                        "." +
                                                        std::to_string(WMFSLICE_VERSION_PATCH));
    const Output help = Invoke({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char *word : {"trace", "json", "info", "Exit codes"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    for (const char *command : {"trace", "json", "info"}) {
        const Output sub = Invoke({command, "--help"});
        EXPECT_EQ(sub.code, 0) << command;
        EXPECT_NE(sub.out.find("--type"), std::string::npos) << command;
    }
    // Looked for in trace's own help, as this option belongs to the break policies that trace
    // accepts.
    EXPECT_NE(Invoke({"trace", "--help"}).out.find("--break-at-end-only"), std::string::npos);
}

// Every corpus file traces to its acknowledged end, and the tool's own walk
// finds the number of records the corpus's manifest lists.
TEST_F(Tool, CorpusTracesToTheEnd) {
    const fs::path corpus = WMFSLICE_CORPUS_DIR;
    // The corpus directory is fixed at build time and may be absent where the test runs; that
    // skips the test, whereas a directory without metafiles fails it at the end.
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::map<std::string, std::string> manifestRecords;
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    // Takes the leading number of a column: "12 records" gives "12". It is kept as text, because
    // it is later searched for in text.
    const std::regex records(R"(^(\d+) records)");
    for (std::string line; std::getline(manifest, line);) {
        std::vector<std::string> columns;
        std::istringstream in(line);
        for (std::string column; std::getline(in, column, '\t');)
            columns.push_back(column);
        std::smatch m;
        // Rows with fewer than seven columns, or whose seventh does not begin with a record count,
        // are left out; their files are still traced, but not counted.
        if (columns.size() >= 7 && std::regex_search(columns[6], m, records))
            manifestRecords[columns[0]] = m[1];
    }
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".wmf")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Output run = Invoke({"trace", entry.path().string()});
        ASSERT_EQ(run.code, 0) << run.err;
        // The last line is read next, which needs at least one line.
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.lines().back(), "NotifyBreak BREAK_END answer=1");
        // Corpus files may be damaged, so warnings are allowed, but any other text on stderr
        // fails.
        for (const std::string &line : run.errLines())
            EXPECT_EQ(line.rfind("wmfslice: warning: ", 0), 0u) << line;
        const auto listed = manifestRecords.find(name);
        if (listed != manifestRecords.end()) {
            const Output info = Invoke({"info", entry.path().string()});
            EXPECT_EQ(info.code, 0) << info.err;
            // The newline before and the space after the number keep the match exact: a listed 12
            // does not match 112 or 120.
            EXPECT_NE(info.out.find("\nrecords: " + listed->second + " "), std::string::npos)
                << info.out;
        }
    }
    // Without this, a corpus directory with no .wmf file would pass with nothing tested.
    EXPECT_GT(files, 0u);
}

} // namespace
