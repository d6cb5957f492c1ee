// The conversion library through its C functions (wmfslice/wmfslice_svg.h):
// sources, sinks, options, statuses and texts, info and the call stream as
// the tool prints them, and calls on several threads at once.
#if !defined(WMFSLICE_CONVERT_API)
#include <gtest/gtest.h>
// The conversion library is built with the tool (WMFSLICE_BUILD_TOOLS).
TEST(ConvertApi, NotBuilt) { GTEST_SKIP() << "the conversion library is built with the tool"; }
#else
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_fixture.h"
#include "svg_support.h"
#include "wmfslice/wmfslice_svg.h"

// Declared here by hand with C linkage, so the linker matches it by name alone. A change to the
// parameters in the C definition must be repeated here, because nothing would report the
// difference.
extern "C" int wmfs_test_convert_from_c(const void *bytes, size_t size, size_t *svgSize);

using namespace wmfs;
using build::MetafileBuilder;

namespace {

// Lets a unique_ptr release results through the library's own function. unique_ptr skips the
// deleter for a null pointer, so an empty Result frees nothing.
struct ResultFree {
    void operator()(wmfs_result *result) const { wmfs_result_free(result); }
};
using Result = std::unique_ptr<wmfs_result, ResultFree>;

// What a call gave: its status, its result, and the output kept in the
// result's buffer (or gathered by the test's sink).
struct Outcome {
    // Stays at -1 until Convert or Draw stores the status that the call returned.
    int status = -1;
    Result result;
    std::string output;
    // Builds a std::string straight from the returned pointer, so it needs a result that was
    // really made. Took checks for that first. The tests expect an empty text after a call that
    // succeeded.
    std::string error() const { return wmfs_result_error(result.get()); }
    // Copies each line out of the result, so that the list can be compared as a whole and stays
    // usable after the result is freed.
    std::vector<std::string> warnings() const {
        std::vector<std::string> lines;
        for (size_t i = 0; i < wmfs_result_warning_count(result.get()); ++i)
            lines.push_back(wmfs_result_warning(result.get(), i));
        return lines;
    }
};

// Chooses both the C function and its format argument in Convert: Svg goes to wmfs_convert_svg,
// the two Info values to wmfs_info, and Trace and Json to wmfs_calls.
enum class Call { Svg, InfoText, InfoJson, Trace, Json };

// Shared last step of Convert and Draw. It takes ownership of the raw result before checking
// anything, so the result is freed whatever the checks say. It also holds every call to one rule:
// the status stored in the result equals the status returned.
Outcome Took(Outcome out, wmfs_result *made) {
    out.result.reset(made);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(wmfs_result_status(made), out.status);
    size_t size = 0;
    // The output pointer is null when the bytes went to a sink, and then Outcome::output stays
    // empty. The length is passed to assign because a PNG can contain zero bytes.
    if (const char *bytes = wmfs_result_output(made, &size))
        out.output.assign(bytes, size);
    return out;
}

// Runs one library call and hands back everything it gave. With a null sink the output is kept in
// the result, and null options stand for the defaults.
Outcome Convert(Call kind, const wmfs_source &source, const wmfs_options *options = nullptr,
                const wmfs_sink *sink = nullptr) {
    Outcome out;
    wmfs_result *made = nullptr;
    switch (kind) {
    case Call::Svg: out.status = wmfs_convert_svg(&source, options, sink, &made); break;
    case Call::InfoText:
        out.status = wmfs_info(&source, options, WMFS_INFO_TEXT, sink, &made);
        break;
    case Call::InfoJson:
        out.status = wmfs_info(&source, options, WMFS_INFO_JSON, sink, &made);
        break;
    case Call::Trace:
        out.status = wmfs_calls(&source, options, WMFS_CALLS_TRACE, sink, &made);
        break;
    case Call::Json: out.status = wmfs_calls(&source, options, WMFS_CALLS_JSON, sink, &made); break;
    }
    return Took(std::move(out), made);
}

// The counterpart of Convert for wmfs_draw. Mind the order of the arguments: this helper takes the
// drawing options before the general options, while wmfs_draw takes them after.
Outcome Draw(const wmfs_source &source, const wmfs_draw_options *draw,
             const wmfs_options *options = nullptr, const wmfs_sink *sink = nullptr) {
    Outcome out;
    wmfs_result *made = nullptr;
    out.status = wmfs_draw(&source, options, draw, sink, &made);
    return Took(std::move(out), made);
}

// Drawing options have to start from the library's init function. A struct whose struct_size is 0
// is refused, as DrawingsThatCannotBeMadeSayWhy checks.
wmfs_draw_options DrawOptions(wmfs_draw_format format = WMFS_DRAW_PNG) {
    wmfs_draw_options options;
    wmfs_draw_options_init(&options, format);
    return options;
}

// The source only points into the vector and at the name, so both must live until the call that
// uses it has returned. The name is what info prints for input that has no path of its own.
wmfs_source Bytes(const std::vector<uint8_t> &bytes, const char *name = nullptr) {
    return wmfs_source{nullptr, bytes.data(), bytes.size(), name};
}
// Borrows the string's characters, so the path must outlive the source. Pass a named string if the
// source is kept beyond one expression, as in a table of cases.
wmfs_source PathOf(const std::string &path) {
    return wmfs_source{path.c_str(), nullptr, 0, nullptr};
}

// Starts from the library's defaults, so a test changes just the fields it is about.
wmfs_options Options() {
    wmfs_options options;
    wmfs_options_init(&options);
    return options;
}

// The small picture that most tests build on. No end record is written, so that callers can append
// more records first. It fills object slots 0 (pen) and 1 (brush), so the next object a caller
// creates gets slot 2.
MetafileBuilder Picture() {
    MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(1000, 500);
    // A hairline, drawn one device pixel wide.
    b.CreatePen(0, 0, {0x10, 0x20, 0x30}).SelectObject(0).Polyline({{0, 0}, {900, 400}});
    // The rectangle and the polyline both stay clear of the corner at (1000, 500).
    // SizeAndBackgroundAreThoseAsked reads the background colour there.
    b.CreateBrush(0, {0xC0, 0, 0}, 0).SelectObject(1).Rectangle({100, 100, 600, 400});
    return b;
}

// Takes the builder by value, so the end record goes into a copy and the caller can use its
// builder again, for example with another framing. A test that wants bytes after the end record
// calls the builder's own Bytes instead, since this helper would append a second end record behind
// them.
std::vector<uint8_t> Bytes(MetafileBuilder b, build::Framing framing = build::Framing::Plain) {
    return b.Eof().Bytes(framing);
}

// Many elements: an SVG far larger than the writer's buffer.
std::vector<uint8_t> LargePicture() {
    // Starting from Picture keeps the window of 1000 by 500 and the selected pen and brush for the
    // rectangles that follow.
    MetafileBuilder b = Picture();
    // The remainder keeps each rectangle inside the window: the largest left edge is 899 and the
    // largest right edge 949. The casts are needed because int16_t arithmetic gives int, which a
    // braced list will not narrow.
    for (int16_t i = 0; i < 3000; ++i)
        b.Rectangle({static_cast<int16_t>(i % 900), 10, static_cast<int16_t>(i % 900 + 50), 60});
    return Bytes(b);
}

// A sink callback that stores each write as its own element, so that tests can look at the size of
// the pieces as well as at the joined text. Returning 0 tells the library to go on, and another
// value makes it stop.
int Gather(void *user, const char *data, size_t size) {
    auto *chunks = static_cast<std::vector<std::string> *>(user);
    chunks->emplace_back(data, size);
    return 0;
}

// Adds file helpers to the tool fixture, so that one test can give the same file to the library
// and to the command line tool and compare what they make of it.
class ConvertApiTest : public clitest::ToolTest {
protected:
    // Returns the full path, ready for PathOf or for a command line.
    std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
        Write(name, bytes);
        return Path(name);
    }
    // Lists what is in the test's folder, to show that a call left no extra file behind. The list
    // is sorted because directory_iterator promises no order, and the entries named stdout and
    // stderr are left out.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(ConvertApiTest, BytesPathCallbackAndBufferGiveTheSameSvg) {
    for (const build::Framing framing :
         {build::Framing::Plain, build::Framing::Placeable, build::Framing::Prefix8}) {
        const std::vector<uint8_t> bytes = Bytes(Picture(), framing);
        const std::string path = WriteFile("picture.wmf", bytes);
        // The output kept in memory is the reference here. The path, callback and file target
        // variants below are each compared with it.
        const Outcome fromBytes = Convert(Call::Svg, Bytes(bytes));
        ASSERT_EQ(fromBytes.status, WMFS_CONVERT_OK) << fromBytes.error();
        EXPECT_EQ(fromBytes.error(), "");
        ASSERT_FALSE(svgtest::ParseSvg(fromBytes.output).empty()) << fromBytes.output;
        EXPECT_EQ(Convert(Call::Svg, PathOf(path)).output, fromBytes.output);

        std::vector<std::string> chunks;
        const wmfs_sink sink{nullptr, &Gather, &chunks};
        // Passing a sink moves the output out of the result, which is why the joined pieces are
        // compared and the result itself must hold no output.
        const Outcome streamed = Convert(Call::Svg, Bytes(bytes), nullptr, &sink);
        EXPECT_EQ(streamed.status, WMFS_CONVERT_OK);
        std::string joined;
        for (const std::string &chunk : chunks)
            joined += chunk;
        EXPECT_EQ(joined, fromBytes.output);
        EXPECT_EQ(wmfs_result_output(streamed.result.get(), nullptr), nullptr);

        const std::string target = Path("picture.svg");
        const wmfs_sink file{target.c_str(), nullptr, nullptr};
        // From the second framing on, the target already exists from the round before, so this
        // covers replacing a file as well as creating one.
        EXPECT_EQ(Convert(Call::Svg, Bytes(bytes), nullptr, &file).status, WMFS_CONVERT_OK);
        EXPECT_EQ(Read(target), fromBytes.output);
        EXPECT_EQ(Names(), (std::vector<std::string>{"picture.svg", "picture.wmf"}))
            << "nothing left beside the target";
    }
}

// A file on disk is read through blocks of it held by the host: reads that
// cross from one block to the next, jumps back to objects made long
// before (more of them than the blocks hold), and records larger than a
// block must give what the same bytes in memory give.
TEST_F(ConvertApiTest, AFileOnDiskGivesWhatItsBytesGive) {
    // Picture already holds slots 0 and 1, so the 60 brushes made below take slots 2 to 61.
    MetafileBuilder b = Picture();
    constexpr int kBrushes = 60;
    for (int i = 0; i < kBrushes; ++i)
        b.CreateBrush(0, {static_cast<uint8_t>(i * 4), 0x40, 0x80}, 0);
    build::DibSpec dib;
    dib.width = 120;
    dib.height = 60; // 21,600 bytes of pixels: a record larger than a block
    // 37 and 60 have no common factor, so 60 rectangles in a row use each brush once, in a
    // scattered order: i = 0, 1, 2 select slots 2, 39 and 16. Each selection therefore refers back
    // to a record near the start of the file, far from the current position.
    for (int16_t i = 0; i < 4000; ++i) {
        b.SelectObject(static_cast<uint16_t>(2 + (i * 37) % kBrushes))
            .Rectangle({static_cast<int16_t>(i % 900), 10, static_cast<int16_t>(i % 900 + 50), 60});
        // True for i = 0, 700, 1400, 2100, 2800 and 3500, which spreads six large bitmap records
        // among the small ones.
        if (i % 700 == 0)
            b.StretchDib({0, 0, 120, 60}, {0, 0, 120, 60}, dib);
    }
    for (const build::Framing framing : {build::Framing::Plain, build::Framing::Placeable}) {
        const std::vector<uint8_t> bytes = Bytes(b, framing);
        // Guards the point of the test. The six bitmaps give 129,600 bytes of pixels, and the 4000
        // pairs of a select record (8 bytes) and a rectangle record (14 bytes) give 88,000,
        // together about 217,600. Shrinking the picture could let it pass without a single jump
        // between blocks.
        ASSERT_GT(bytes.size(), 200'000u) << "larger than the blocks the host holds";
        const std::string path = WriteFile("objects.wmf", bytes);
        for (const Call kind : {Call::Json, Call::Svg, Call::InfoText}) {
            // The path is passed as the name of the bytes because info prints the name in its
            // text. Without it the InfoText outputs would differ for a reason that has nothing to
            // do with reading.
            const Outcome fromBytes = Convert(kind, Bytes(bytes, path.c_str()));
            ASSERT_EQ(fromBytes.status, WMFS_CONVERT_OK) << fromBytes.error();
            EXPECT_EQ(Convert(kind, PathOf(path)).output, fromBytes.output);
        }
    }
}

TEST_F(ConvertApiTest, TheCallbackGetsTheSvgAsItIsMadeAndMayStopIt) {
    const std::vector<uint8_t> bytes = LargePicture();
    std::vector<std::string> chunks;
    const wmfs_sink sink{nullptr, &Gather, &chunks};
    ASSERT_EQ(Convert(Call::Svg, Bytes(bytes), nullptr, &sink).status, WMFS_CONVERT_OK);
    // If the output were gathered first and handed over in one write, the largest piece would
    // equal the total. Requiring it to be under half rules that out.
    size_t largest = 0, total = 0;
    for (const std::string &chunk : chunks) {
        largest = std::max(largest, chunk.size());
        total += chunk.size();
    }
    EXPECT_GT(chunks.size(), 2u);
    EXPECT_LT(largest, total / 2) << "written in pieces, not held whole";

    // A callback that refuses: the call stops, and a path target stays as it was.
    struct Refuser {
        // Counts the writes, accepts the first and refuses each later one, so that the refusal
        // comes in the middle of the output.
        size_t calls = 0;
        static int Write(void *user, const char *, size_t) {
            return ++static_cast<Refuser *>(user)->calls > 1 ? 1 : 0;
        }
    } refuser;
    const wmfs_sink refusing{nullptr, &Refuser::Write, &refuser};
    const Outcome refused = Convert(Call::Svg, Bytes(bytes), nullptr, &refusing);
    EXPECT_EQ(refused.status, WMFS_CONVERT_WRITE);
    EXPECT_EQ(refused.error(), "the SVG could not be written");
    // The count is exactly 2: one write accepted and one refused. A third would mean that the
    // library went on after being told to stop.
    EXPECT_EQ(refuser.calls, 2u) << "nothing more is written after the refusal";
    for (const Call kind : {Call::Trace, Call::Json, Call::InfoText}) {
        // Starting at 1 makes the very first write the refused one. These outputs may be short
        // enough to arrive in a single piece, and a callback that accepted it would never get to
        // refuse.
        refuser.calls = 1;
        const Outcome other = Convert(kind, Bytes(bytes), nullptr, &refusing);
        EXPECT_EQ(other.status, WMFS_CONVERT_WRITE);
        EXPECT_EQ(other.error(), "the output could not be written");
    }
}

TEST_F(ConvertApiTest, APathTargetIsReplacedOnlyByAWholeOutput) {
    // The known old content shows whether a call touched the target.
    const std::string target = WriteFile("picture.svg", {'o', 'l', 'd'});
    const wmfs_sink file{target.c_str(), nullptr, nullptr};
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'W', 'M', 'F'};
    // The input is refused as no metafile, so the target must keep its old content. That is read
    // back below, before the call that does replace it.
    EXPECT_EQ(Convert(Call::Svg, Bytes(text), nullptr, &file).status, WMFS_CONVERT_INPUT);
    // Cut short at a budget: a finished picture, put in place.
    wmfs_options small = Options();
    small.max_svg_bytes = 600;
    const std::vector<uint8_t> bytes = LargePicture();
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"picture.svg"}));

    // The folder is never created, so opening the target fails. The error carries the path and the
    // system's own text for the cause, and the list of names at the end shows that no folder was
    // made on the way.
    const std::string missingFolder = Path("no-folder/picture.svg");
    const wmfs_sink nowhere{missingFolder.c_str(), nullptr, nullptr};
    const Outcome cannot = Convert(Call::Svg, Bytes(bytes), nullptr, &nowhere);
    EXPECT_EQ(cannot.status, WMFS_CONVERT_WRITE);
    EXPECT_EQ(cannot.error(), "cannot write " + missingFolder + ": No such file or directory");

    // A cut picture has a status other than OK and still replaces the target, because what was
    // written is a complete SVG document that parses. Callers cannot take a status other than OK
    // to mean that the target is unchanged.
    const Outcome cut = Convert(Call::Svg, Bytes(bytes), &small, &file);
    EXPECT_EQ(cut.status, WMFS_CONVERT_CUT);
    const std::string svg = Read(target);
    EXPECT_NE(svg, "old");
    EXPECT_FALSE(svgtest::ParseSvg(svg).empty()) << svg;
    EXPECT_EQ(Names(), (std::vector<std::string>{"picture.svg"}));
}

TEST(ConvertApi, TheBufferIsTakenAndFreed) {
    const std::vector<uint8_t> bytes = Bytes(Picture());
    wmfs_result *made = nullptr;
    const wmfs_source source = Bytes(bytes);
    ASSERT_EQ(wmfs_convert_svg(&source, nullptr, nullptr, &made), WMFS_CONVERT_OK);
    size_t kept = 0;
    const char *keptBytes = wmfs_result_output(made, &kept);
    // Copied before the buffer is taken, so that the comparison below does not depend on how long
    // keptBytes stays valid.
    const std::string inResult(keptBytes, kept);
    size_t size = 0;
    // Taking the buffer passes ownership to the caller. A second take gives null and sets the size
    // to 0.
    char *taken = wmfs_result_take_output(made, &size);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::string(taken, size), inResult);
    EXPECT_NE(inResult.find("<svg"), std::string::npos);
    // The closing tag and its newline are 7 characters, so this checks that nothing follows the
    // root element.
    EXPECT_EQ(inResult.substr(inResult.size() - 7), "</svg>\n");
    EXPECT_EQ(wmfs_result_take_output(made, &size), nullptr) << "taken once";
    EXPECT_EQ(size, 0u);
    // The result is freed first on purpose: the taken buffer has to stay valid without it, and is
    // released by its own function afterwards.
    wmfs_result_free(made);
    wmfs_free(taken); // the buffer outlives the result
    // Without a result the status alone comes back.
    EXPECT_EQ(wmfs_convert_svg(&source, nullptr, nullptr, nullptr), WMFS_CONVERT_OK);
}

TEST_F(ConvertApiTest, InputsThatCannotBeConvertedSayWhy) {
    const std::vector<uint8_t> text = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'};
    const std::vector<uint8_t> empty;
    const std::string folder = Path("folder");
    std::filesystem::create_directories(folder);
    const std::string missing = Path("missing.wmf");
    const std::string emptyFile = WriteFile("empty.wmf", empty);
    const wmfs_options options = Options();
    // Each of these option sets has one field out of range and defaults elsewhere, so the expected
    // error can come from that field alone.
    wmfs_options badType = Options();
    badType.file_type = 1234;
    wmfs_options badExtended = Options();
    badExtended.extended = 7;
    const std::string target = Path("out.svg");
    // Names two destinations at once. Gather has no vector to write to here, so the call has to be
    // refused before anything is written.
    const wmfs_sink both{target.c_str(), &Gather, nullptr};
    struct Case {
        const char *label;
        wmfs_source source;
        const wmfs_options *options;
        const wmfs_sink *sink;
        int status;
        std::string error;
    };
    // The last three cases name a missing file and still expect a bad argument, which fixes the
    // order of the checks: options and sink come before the source is opened. The "no bytes" case
    // has a pointer with size 0 and counts as empty input, while "no source" has neither pointer
    // nor path and counts as a misuse of the call. The text case must stay first, since the check
    // of the tool's message uses cases[0].
    const Case cases[] = {
        {"text", Bytes(text), &options, nullptr, WMFS_CONVERT_INPUT,
         "not a metafile (no placeable key, no metafile header at byte 0 or 8)"},
        {"no bytes", wmfs_source{nullptr, "", 0, nullptr}, &options, nullptr, WMFS_CONVERT_INPUT,
         "is empty"},
        {"empty file", PathOf(emptyFile), &options, nullptr, WMFS_CONVERT_INPUT, "is empty"},
        {"missing", PathOf(missing), &options, nullptr, WMFS_CONVERT_INPUT, "no such file"},
        {"folder", PathOf(folder), &options, nullptr, WMFS_CONVERT_INPUT, "is a directory"},
        {"no source", wmfs_source{}, &options, nullptr, WMFS_CONVERT_BAD_ARGUMENT,
         "no source: neither bytes nor a path"},
        {"file type", PathOf(missing), &badType, nullptr, WMFS_CONVERT_BAD_ARGUMENT,
         "file type is not one of 0, 5000, 5006, 1508"},
        {"extended", PathOf(missing), &badExtended, nullptr, WMFS_CONVERT_BAD_ARGUMENT,
         "extended is not 0, 1 or WMFS_EXTENDED_AUTO"},
        {"sink", PathOf(missing), &options, &both, WMFS_CONVERT_BAD_ARGUMENT,
         "the sink names both a path and a write function"},
    };
    for (const Case &c : cases) {
        // One function of each family is enough to show that they share their checks and their
        // error texts.
        for (const Call kind : {Call::Svg, Call::InfoText, Call::Trace}) {
            const Outcome failed = Convert(kind, c.source, c.options, c.sink);
            EXPECT_EQ(failed.status, c.status) << c.label;
            EXPECT_EQ(failed.error(), c.error) << c.label;
            EXPECT_EQ(failed.output, "") << c.label;
        }
    }
    // Refusing the sink with two destinations must not have created the file it names.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_STREQ(wmfs_status_name(WMFS_CONVERT_INPUT), "input");
    EXPECT_STREQ(wmfs_status_name(99), "unknown");
    EXPECT_STREQ(wmfs_svg_version(), "0.2.0");

    // The tool prints the same reasons after the input's name.
    Write("text.txt", text);
    // The tool reports the input failure with exit code 1, and its message adds only its own name
    // and the path to the library's text.
    EXPECT_EQ(Run("svg " + Path("text.txt")), 1);
    EXPECT_EQ(err, "wmfslice: " + Path("text.txt") + ": " + cases[0].error + "\n");
}

TEST(ConvertApi, APictureCutAtItsBudgetIsWholeUpToTheCut) {
    const std::vector<uint8_t> bytes = LargePicture();
    const Outcome whole = Convert(Call::Svg, Bytes(bytes));
    ASSERT_EQ(whole.status, WMFS_CONVERT_OK);
    wmfs_options options = Options();
    options.max_svg_bytes = 4096;
    const Outcome cut = Convert(Call::Svg, Bytes(bytes), &options);
    EXPECT_EQ(cut.status, WMFS_CONVERT_CUT);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of
    // the text, the reason for the cut, is left open.
    EXPECT_EQ(cut.error().rfind("picture cut short: ", 0), 0u) << cut.error();
    EXPECT_LT(cut.output.size(), whole.output.size());
    std::string parseError;
    EXPECT_FALSE(svgtest::ParseSvg(cut.output, &parseError).empty()) << parseError;
    // No budget at all, and the same picture as the default.
    options.max_svg_bytes = UINT64_MAX;
    // The whole output came from null options, so this also shows that the default budget does not
    // cut this picture.
    EXPECT_EQ(Convert(Call::Svg, Bytes(bytes), &options).output, whole.output);
}

TEST(ConvertApi, WarningsAreCollectedOnlyWhenAsked) {
    MetafileBuilder b = Picture();
    // The four extra bytes cause both warnings. They are counted into the header's size field,
    // which then says 66 words, while the metafile up to its end record has 64: a difference of 2
    // words, or 4 bytes.
    b.Eof().Raw({1, 2, 3, 4}); // bytes after the end record
    const std::vector<uint8_t> bytes = b.Bytes();
    for (const Call kind : {Call::Svg, Call::InfoText, Call::Trace}) {
        // Null options leave warnings on, so collecting them is the default.
        const Outcome on = Convert(kind, Bytes(bytes));
        ASSERT_EQ(on.status, WMFS_CONVERT_OK);
        EXPECT_EQ(on.warnings(), (std::vector<std::string>{"4 bytes follow the end record",
                                                           "header size says 66 words, the "
                                                           "metafile holds 64 words"}))
            << static_cast<int>(kind);
        // The summary groups warnings by kind and has its own order: header size comes first here,
        // although the trailing bytes are the first line in the list.
        EXPECT_STREQ(wmfs_result_warning_summary(on.result.get()),
                     "2 warnings: 1 header size, 1 trailing bytes");
        ASSERT_EQ(wmfs_result_warning_kinds(on.result.get()), 2u);
        size_t count = 0;
        EXPECT_STREQ(wmfs_result_warning_kind(on.result.get(), 1, &count), "trailing bytes");
        EXPECT_EQ(count, 1u);
        // Both indexed lookups answer null once the index reaches the count, so a caller can also
        // loop until null.
        EXPECT_EQ(wmfs_result_warning_kind(on.result.get(), 2, &count), nullptr);
        EXPECT_EQ(wmfs_result_warning(on.result.get(), 2), nullptr);

        wmfs_options off = Options();
        // Switching warnings off empties the count and the summary. The summary is then an empty
        // text and not a null pointer.
        off.warnings = 0;
        const Outcome quiet = Convert(kind, Bytes(bytes), &off);
        EXPECT_EQ(quiet.status, WMFS_CONVERT_OK);
        EXPECT_EQ(wmfs_result_warning_count(quiet.result.get()), 0u);
        EXPECT_STREQ(wmfs_result_warning_summary(quiet.result.get()), "");
        EXPECT_EQ(quiet.output, on.output) << "the output does not change";
    }
}

TEST(ConvertApi, DevicePixelsSetTheHairlineWidth) {
    const std::vector<uint8_t> bytes = Bytes(Picture());
    // Converts with the given number of device pixels, stores the SVG in *svg and returns the
    // stroke width of the first polyline. Picture has just one, its hairline.
    auto hairline = [&](uint32_t pixels, std::string *svg) {
        wmfs_options options = Options();
        options.device_pixels = pixels;
        const Outcome out = Convert(Call::Svg, Bytes(bytes), &options);
        EXPECT_EQ(out.status, WMFS_CONVERT_OK);
        *svg = out.output;
        for (const svgtest::Element &e : svgtest::ParseSvg(out.output))
            if (e.name == "polyline")
                return e.num("stroke-width");
        // ADD_FAILURE is used because googletest's fatal assertions return without a value, which
        // this lambda cannot do. The 0.0 then fails the comparisons as well.
        ADD_FAILURE() << "no polyline in " << out.output;
        return 0.0;
    };
    std::string byDefault, at640, at1280;
    // Written with one decimal for a picture 1000 units wide.
    const double standard = hairline(0, &byDefault);
    // 1000 / 640 is 1.5625, written as 1.6, which is 0.0375 off. For 1280 pixels the width is
    // 0.78125, written as 0.8. Rounding to one decimal is off by at most 0.05, hence the
    // tolerance.
    EXPECT_NEAR(standard, 1000.0 / 640, 0.05);
    EXPECT_DOUBLE_EQ(hairline(640, &at640), standard);
    EXPECT_EQ(at640, byDefault);
    EXPECT_NEAR(hairline(1280, &at1280), 1000.0 / 1280, 0.05);
    EXPECT_NE(at1280, byDefault);
}

TEST(ConvertApi, ProgressReachesTheTotal) {
    const std::vector<uint8_t> bytes = LargePicture();
    struct Seen {
        std::vector<uint64_t> done;
        uint64_t total = 0;
        // A static function because the C interface takes a plain function pointer. The object to
        // record into comes back through the user pointer.
        static void Tell(void *user, uint64_t done, uint64_t total) {
            auto *seen = static_cast<Seen *>(user);
            seen->done.push_back(done);
            seen->total = total;
        }
    };
    for (const Call kind : {Call::Svg, Call::Trace, Call::InfoText}) {
        Seen seen;
        wmfs_options options = Options();
        options.progress = &Seen::Tell;
        options.progress_user = &seen;
        ASSERT_EQ(Convert(kind, Bytes(bytes), &options).status, WMFS_CONVERT_OK);
        EXPECT_EQ(seen.total, bytes.size());
        ASSERT_FALSE(seen.done.empty());
        // The last report has to be the full size for each kind, including info, which does not
        // read the whole file. A progress bar driven by these calls thus ends full.
        EXPECT_EQ(seen.done.back(), bytes.size());
        // is_sorted accepts equal neighbours, so a repeated value passes while a step backwards
        // fails.
        EXPECT_TRUE(std::is_sorted(seen.done.begin(), seen.done.end()));
        // At most once per 1/64 and once at the end; several times for a
        // file the filter reads in many pieces (info reads its header alone).
        EXPECT_LE(seen.done.size(), 66u);
        if (kind != Call::InfoText) {
            EXPECT_GE(seen.done.size(), 8u);
        }
    }
}

TEST_F(ConvertApiTest, InfoAndCallsPrintWhatTheToolPrints) {
    MetafileBuilder b = Picture();
    b.PlaceableBounds({0, 0, 1000, 500}, 1000);
    // Saving, clipping, restoring and text give the picture state changes to report, beyond the
    // plain shapes of Picture.
    b.SaveDc().IntersectClipRect({0, 0, 500, 500}).RestoreDc(-1).TextOut(10, 10, "Hi");
    // Two bytes after the end record make sure that there are warnings to compare.
    b.Eof().Raw({0, 0});
    const std::vector<uint8_t> bytes = b.Bytes(build::Framing::Placeable);
    const std::string path = WriteFile("picture.wmf", bytes);
    struct Case {
        const char *command;
        Call kind;
        uint8_t extended;
        wmfs_break_policy policy;
    };
    // Each row pairs a command line with the options that should give the same output. The flags
    // in the text and the option fields must be changed together, because nothing ties one to the
    // other.
    const Case cases[] = {
        {"info", Call::InfoText, WMFS_EXTENDED_AUTO, WMFS_BREAK_EVERY_RECORD},
        {"trace", Call::Trace, WMFS_EXTENDED_AUTO, WMFS_BREAK_EVERY_RECORD},
        {"trace --extended", Call::Trace, 1, WMFS_BREAK_EVERY_RECORD},
        {"trace --break-at-end-only", Call::Trace, 0, WMFS_BREAK_AT_END_ONLY},
        {"json", Call::Json, 0, WMFS_BREAK_EVERY_RECORD},
        {"json --extended", Call::Json, 1, WMFS_BREAK_EVERY_RECORD},
        {"svg", Call::Svg, WMFS_EXTENDED_AUTO, WMFS_BREAK_EVERY_RECORD},
        {"svg --plain", Call::Svg, 0, WMFS_BREAK_EVERY_RECORD},
    };
    for (const Case &c : cases) {
        wmfs_options options = Options();
        options.extended = c.extended;
        options.break_policy = c.policy;
        const Outcome api = Convert(c.kind, PathOf(path), &options);
        ASSERT_EQ(api.status, WMFS_CONVERT_OK) << c.command;
        ASSERT_EQ(Run(std::string(c.command) + " " + path), 0) << c.command;
        // The fixture's Run leaves the tool's standard output in out and its standard error in
        // err. The library's outcome is called api so that it does not hide them.
        EXPECT_EQ(api.output, out) << c.command;
        std::string warnings;
        // The tool puts its name and the input's path in front of each warning, while the library
        // gives the bare line. The prefix is added here to compare the two.
        for (const std::string &line : api.warnings())
            warnings += "wmfslice: warning: " + path + ": " + line + "\n";
        if (c.kind != Call::InfoText) { // info has its warnings in its output
            EXPECT_EQ(warnings, err) << c.command;
        }
    }
    // The extended calls come only when asked.
    const Outcome plain = Convert(Call::Trace, PathOf(path));
    wmfs_options extended = Options();
    extended.extended = 1;
    EXPECT_NE(Convert(Call::Trace, PathOf(path), &extended).output, plain.output);
}

TEST(ConvertApi, InfoAsJsonHoldsTheFactsOfTheText) {
    MetafileBuilder b = Picture();
    b.PlaceableBounds({0, 0, 1000, 500}, 1000);
    b.Eof().Raw({0, 0});
    const std::vector<uint8_t> bytes = b.Bytes(build::Framing::Placeable);
    // Text and JSON are made from the same bytes under the same name, so each fact in one can be
    // looked up in the other.
    const Outcome text = Convert(Call::InfoText, Bytes(bytes, "drawing.wmf"));
    const Outcome json = Convert(Call::InfoJson, Bytes(bytes, "drawing.wmf"));
    ASSERT_EQ(json.status, WMFS_CONVERT_OK);
    ASSERT_EQ(std::count(json.output.begin(), json.output.end(), '\n'), 1) << "one line";
    const nlohmann::json info = nlohmann::json::parse(json.output);
    EXPECT_EQ(info["file"]["name"], "drawing.wmf");
    EXPECT_EQ(info["file"]["bytes"], bytes.size());
    EXPECT_EQ(info["framing"], "placeable");
    EXPECT_EQ(info["fileType"], 5000);
    EXPECT_EQ(info["placeable"]["unitsPerInch"], 1000);
    EXPECT_EQ(info["placeable"]["checksumMatches"], true);
    // A placeable header is 22 bytes long, so the metafile header starts right after it.
    EXPECT_EQ(info["header"]["offset"], 22);
    EXPECT_EQ(info["filter"]["accepted"], true);
    EXPECT_TRUE(info["filter"]["pictureHeader"].is_object());
    EXPECT_EQ(info["filter"]["palettes"], 0);
    EXPECT_EQ(
        text.output.rfind("file: drawing.wmf (" + std::to_string(bytes.size()) + " bytes)\n", 0),
        0u)
        << text.output;
    // Each function's count is the one the text lists.
    ASSERT_TRUE(info["records"]["byFunction"].is_array());
    for (const auto &function : info["records"]["byFunction"]) {
        char line[96];
        // Rebuilds the line as the text prints it: two spaces, the name padded to 28 columns, a
        // space and the count right aligned in 8. A change to the layout of the text report has to
        // be made here too.
        std::snprintf(line, sizeof line, "  %-28s %8u", function["name"].get<std::string>().c_str(),
                      function["count"].get<unsigned>());
        EXPECT_NE(text.output.find(line), std::string::npos) << line;
    }
    EXPECT_NE(
        text.output.find("records: " + std::to_string(info["records"]["count"].get<int>()) + " ("),
        std::string::npos);
    // The two bytes after the end record give two warnings, one for the bytes and one for the
    // header size that counts them.
    ASSERT_EQ(info["warnings"].size(), 2u);
    for (const auto &warning : info["warnings"])
        EXPECT_NE(text.output.find("\nwarning: " + warning.get<std::string>() + "\n"),
                  std::string::npos);
}

TEST(ConvertApi, CallsOnTwoThreadsAtOnceGiveWhatOneGives) {
    const std::vector<uint8_t> first = LargePicture();
    const std::vector<uint8_t> second = Bytes(Picture(), build::Framing::Placeable);
    // The expected outputs are made before any thread starts, so they come from calls that ran
    // alone.
    const std::string expected[2] = {Convert(Call::Svg, Bytes(first)).output,
                                     Convert(Call::Trace, Bytes(second)).output};
    // Each thread changes only its own element, and the main thread reads both after the joins, so
    // no lock is needed.
    int mismatches[2] = {0, 0};
    // Differences are counted here and judged on the main thread, which avoids printing a large
    // SVG for each mismatch. Took still runs its own expectations on the worker threads.
    auto work = [&](int which) {
        for (int i = 0; i < 20; ++i) {
            const Outcome out =
                which == 0 ? Convert(Call::Svg, Bytes(first)) : Convert(Call::Trace, Bytes(second));
            mismatches[which] += out.status != WMFS_CONVERT_OK || out.output != expected[which];
        }
    };
    // The two threads run different kinds of call on different inputs, so state shared between
    // conversions would show as a changed output. The joins must come before the locals captured
    // by reference go out of scope.
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

TEST(ConvertApi, TheHeaderIsCallableFromC) {
    const std::vector<uint8_t> bytes = Bytes(Picture());
    size_t size = 0;
    EXPECT_EQ(wmfs_test_convert_from_c(bytes.data(), bytes.size(), &size), WMFS_CONVERT_OK);
    // The C caller passes back only the length, which is compared with the length of the same
    // conversion made from C++.
    EXPECT_EQ(size, Convert(Call::Svg, Bytes(bytes)).output.size());
    const char text[] = "plain text";
    // sizeof counts the terminating zero, so 11 bytes are passed. The input is refused all the
    // same, as it has no metafile header.
    EXPECT_EQ(wmfs_test_convert_from_c(text, sizeof text, &size), WMFS_CONVERT_INPUT);
}

TEST(ConvertApiDraw, TheStatusOfABuildWithoutDrawingHasAName) {
    EXPECT_STREQ(wmfs_status_name(WMFS_CONVERT_UNAVAILABLE), "unavailable");
#if defined(WMFSLICE_CONVERT_DRAW)
    // Must agree with the macro that the build defines for these tests. If the two disagree, the
    // wrong half of the drawing tests was compiled.
    EXPECT_EQ(wmfs_draw_available(), 1);
#else
    // Built without librsvg and cairo: the calls are there, and say so.
    EXPECT_EQ(wmfs_draw_available(), 0);
    const std::vector<uint8_t> bytes = Bytes(Picture());
    const wmfs_draw_options draw = DrawOptions();
    // Valid input and valid options, so that the missing drawing support is the only reason left
    // for the call to fail.
    const Outcome none = Draw(Bytes(bytes), &draw);
    EXPECT_EQ(none.status, WMFS_CONVERT_UNAVAILABLE);
    EXPECT_NE(none.error(), "");
    // The reason has to be a single line, since messages are printed after a prefix on one line.
    EXPECT_EQ(none.error().find('\n'), std::string::npos);
    EXPECT_EQ(none.output, "");
#endif
}

#if defined(WMFSLICE_CONVERT_DRAW)
namespace {

// A drawing's options as the tool's png takes them.
struct ToolCase {
    // Handed to the shell as written, so a colour with # has to stay in quotes or the shell would
    // take the rest of the line for a comment. The fields after it are the same choices for
    // wmfs_draw and must be kept in step with it.
    const char *arguments;
    // A width or height of 0 is unset. All three numbers are copied into the drawing options for
    // each case, so the 96 here is what the library gets when a case names no dpi.
    double width = 0, height = 0, dpi = 96;
    const char *background = nullptr;
    uint8_t extended = WMFS_EXTENDED_AUTO;
};
const ToolCase kToolCases[] = {
    {"png"},
    {"png -w 333 --background '#123' --plain", 333, 0, 96, "#123", 0},
    {"png --dpi 144 --background transparent", 0, 0, 144, "transparent"},
};

// Kept apart from ConvertApiTest because its tests exist only in builds that can draw.
class ConvertApiDrawTest : public ConvertApiTest {
protected:
    // The PNG of wmfs_draw is the tool's, byte for byte, with its warnings.
    void ExpectTheToolsPng(const std::string &path, const ToolCase &c) {
        wmfs_draw_options draw = DrawOptions();
        draw.width = c.width;
        draw.height = c.height;
        draw.dpi = c.dpi;
        draw.background = c.background;
        wmfs_options options = Options();
        options.extended = c.extended;
        const Outcome api = Draw(PathOf(path), &draw, &options);
        // The path is quoted in case the folder's name has spaces. A failed assertion leaves only
        // this helper, so the caller's loop goes on with the next file or case.
        ASSERT_EQ(Run(std::string(c.arguments) + " '" + path + "'"), 0) << c.arguments << err;
        ASSERT_EQ(api.status, WMFS_CONVERT_OK) << path << ": " << api.error();
        // Compared as a bool because EXPECT_EQ would print both binary images when they differ.
        // The sizes in the message say enough to start with.
        EXPECT_TRUE(api.output == out) << path << ": " << c.arguments << ": " << api.output.size()
                                       << " bytes, the tool's " << out.size();
        std::string warnings;
        for (const std::string &line : api.warnings())
            warnings += "wmfslice: warning: " + path + ": " + line + "\n";
        EXPECT_EQ(warnings, err) << path << ": " << c.arguments;
    }
};

// Turns the output string into the byte vector that the support library's decoder takes.
svgtest::Image DecodePng(const std::string &png) {
    return svgtest::DecodePng(std::vector<uint8_t>(png.begin(), png.end()));
}

// Pixels are 4 bytes each with alpha last. In a 96 x 48 image the pixel (95, 47) has its alpha at
// (47 * 96 + 95) * 4 + 3 = 18431, the last byte of the image. Widening y first keeps the product
// out of 32-bit arithmetic.
uint8_t AlphaAt(const svgtest::Image &image, uint32_t x, uint32_t y) {
    return image.rgba[(size_t{y} * image.width + x) * 4 + 3];
}

} // namespace

TEST_F(ConvertApiDrawTest, APngIsTheToolsPng) {
    MetafileBuilder b = Picture();
    b.PlaceableBounds({0, 0, 1000, 500}, 1000);
    b.TextOut(200, 200, "Hi"); // text is drawn one picture at a time
    b.Eof().Raw({0, 0});       // a warning
    const std::string path = WriteFile("picture.wmf", b.Bytes(build::Framing::Placeable));
    for (const ToolCase &c : kToolCases)
        ExpectTheToolsPng(path, c);
}

TEST_F(ConvertApiDrawTest, APngOfTheCorpusIsTheToolsPng) {
    // A corpus folder that is absent skips the test, but a file missing from a folder that is
    // there is a failure, so that a renamed file does not quietly reduce what is covered.
    const std::filesystem::path corpus = WMFSLICE_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // Bitmaps, text, and a file without its end record (warnings).
    for (const char *name : {"debian-lodevdoc__beef.wmf", "hughbe-asposeimaging__TextHintTest.wmf",
                             "derived__wine-gdi-shapes__no-eof.wmf"}) {
        const std::string path = (corpus / name).string();
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "the corpus has no " << name;
            continue;
        }
        // Only the first two cases run on the corpus, picked by index, so the order of kToolCases
        // matters here.
        ExpectTheToolsPng(path, kToolCases[0]);
        ExpectTheToolsPng(path, kToolCases[1]);
    }
}

TEST(ConvertApiDraw, SizeAndBackgroundAreThoseAsked) {
    MetafileBuilder b = Picture();
    b.PlaceableBounds({0, 0, 1000, 500}, 1000); // 1 by 1/2 inch: 96 x 48 pixels
    const std::vector<uint8_t> bytes = Bytes(b, build::Framing::Placeable);
    // Null drawing options give the defaults: a PNG at 96 dpi on white. The picture is 1000 units
    // wide at 1000 units to the inch, hence 96 pixels.
    const Outcome natural = Draw(Bytes(bytes), nullptr);
    ASSERT_EQ(natural.status, WMFS_CONVERT_OK) << natural.error();
    const svgtest::Image own = DecodePng(natural.output);
    ASSERT_EQ(own.width, 96u);
    ASSERT_EQ(own.height, 48u);
    // Nothing is drawn in the corner: the background shows.
    EXPECT_EQ(own.pixel(own.width - 1, own.height - 1), 0xFFFFFFu) << "white by default";
    EXPECT_EQ(AlphaAt(own, own.width - 1, own.height - 1), 255);

    struct Case {
        // These three are copied into the options as they are. The fields that follow are the
        // expected size, the expected colour of the last pixel and its expected alpha.
        double width, height, dpi;
        const char *background;
        uint32_t wantWidth, wantHeight, corner;
        uint8_t alpha;
    };
    // The picture is twice as wide as high, so a width of 200 gives a height of 100 and a height
    // of 30 gives a width of 60. With both set, the ratio is given up. The short colour #abc
    // doubles each digit to AABBCC, and "Navy" shows that a name may have a capital letter.
    const Case cases[] = {
        {200, 0, 96, nullptr, 200, 100, 0xFFFFFF, 255},  // the height from the ratio
        {0, 30, 96, "#00FF00", 60, 30, 0x00FF00, 255},   // the width from the ratio
        {120, 120, 96, "Navy", 120, 120, 0x000080, 255}, // stretched to both
        {0, 0, 192, "transparent", 2 * own.width, 2 * own.height, 0, 0}, // twice the pixels
        {0, 0, 0, "#abc", own.width, own.height, 0xAABBCC, 255},         // a dpi of 0 is 96
    };
    for (const Case &c : cases) {
        wmfs_draw_options draw = DrawOptions();
        draw.width = c.width;
        draw.height = c.height;
        draw.dpi = c.dpi;
        draw.background = c.background;
        const Outcome drawn = Draw(Bytes(bytes), &draw);
        ASSERT_EQ(drawn.status, WMFS_CONVERT_OK) << drawn.error();
        const svgtest::Image image = DecodePng(drawn.output);
        EXPECT_EQ(image.width, c.wantWidth) << c.width << " x " << c.height << " at " << c.dpi;
        EXPECT_EQ(image.height, c.wantHeight) << c.width << " x " << c.height << " at " << c.dpi;
        // Without this, width - 1 would wrap around for an image of width 0 and the pixel lookups
        // would read far outside the data.
        if (image.width == 0)
            continue;
        const uint32_t x = image.width - 1, y = image.height - 1;
        EXPECT_EQ(AlphaAt(image, x, y), c.alpha) << (c.background ? c.background : "default");
        // Where the background is fully transparent, only the alpha is checked.
        if (c.alpha != 0) {
            EXPECT_EQ(image.pixel(x, y), c.corner) << c.background;
        }
    }

    // A PDF: its page in points, 3/4 of the pixels asked for.
    wmfs_draw_options pdf = DrawOptions(WMFS_DRAW_PDF);
    // The ratio gives 400 x 200 pixels. A point is 1/72 inch and a pixel 1/96, so the page is 300
    // x 150 points, the numbers expected in the MediaBox.
    pdf.width = 400; // 200 high
    const Outcome page = Draw(Bytes(bytes), &pdf);
    ASSERT_EQ(page.status, WMFS_CONVERT_OK) << page.error();
    EXPECT_EQ(page.output.rfind("%PDF-", 0), 0u);
    EXPECT_NE(page.output.find("/MediaBox [ 0 0 300 150 ]"), std::string::npos);
    EXPECT_NE(page.output.find("%%EOF"), std::string::npos);
}

TEST_F(ConvertApiDrawTest, DrawingsThatCannotBeMadeSayWhy) {
    const std::vector<uint8_t> bytes = Bytes(Picture());
    const std::vector<uint8_t> text = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'};
    // One target with known content serves all the failing cases, and after each of them it must
    // still read "old".
    const std::string target = WriteFile("picture.png", {'o', 'l', 'd'});
    const wmfs_sink file{target.c_str(), nullptr, nullptr};
    // Makes valid drawing options and applies one change, so that each case is wrong in just the
    // field it names.
    auto with = [](auto change) {
        wmfs_draw_options draw = DrawOptions();
        change(draw);
        return draw;
    };
    struct Case {
        const char *label;
        // A reference, so the table copies no input. The vectors bytes and text must outlive the
        // cases.
        const std::vector<uint8_t> &input;
        wmfs_draw_options draw;
        int status;
        std::string error; // the whole text, or its start with a "..." at the end
    };
    // The "colour name" case uses input that is no metafile and still expects the complaint about
    // the colour, so drawing options are checked before the input. The size limits come later,
    // since they need the picture's ratio: a width of 40000 becomes 40000 x 20000 for this 1000 x
    // 500 picture and is over 32767.
    const Case cases[] = {
        {"background", bytes, with([](auto &d) { d.background = "#12345"; }),
         WMFS_CONVERT_BAD_ARGUMENT,
         "background is not a colour: \"#12345\" (#RRGGBB, #RGB, transparent or a basic CSS "
         "colour name such as white)"},
        {"colour name", text, with([](auto &d) { d.background = "puce"; }),
         WMFS_CONVERT_BAD_ARGUMENT, "background is not a colour: \"puce\"..."},
        {"format", bytes, with([](auto &d) {
             // C++ does not convert an int to an enum by assignment, so the bytes of a value that
             // matches neither format are copied into the field, as a C caller could store them.
             const int notAFormat = 2;
             std::memcpy(&d.format, &notAFormat, sizeof notAFormat);
         }),
         WMFS_CONVERT_BAD_ARGUMENT,
         "not a drawing format: neither WMFS_DRAW_PNG nor WMFS_DRAW_PDF"},
        {"width", bytes, with([](auto &d) { d.width = -3; }), WMFS_CONVERT_BAD_ARGUMENT,
         "width and height are 0 (unset) or a positive number of pixels"},
        {"height", bytes, with([](auto &d) { d.height = HUGE_VAL; }), WMFS_CONVERT_BAD_ARGUMENT,
         "width and height are 0 (unset) or a positive number of pixels"},
        {"dpi", bytes, with([](auto &d) { d.dpi = std::nan(""); }), WMFS_CONVERT_BAD_ARGUMENT,
         "dpi is 0 (96) or a positive number"},
        {"struct", bytes, with([](auto &d) { d.struct_size = 0; }), WMFS_CONVERT_BAD_ARGUMENT,
         "the drawing options were not made with wmfs_draw_options_init"},
        {"not a metafile", text, DrawOptions(), WMFS_CONVERT_INPUT,
         "not a metafile (no placeable key, no metafile header at byte 0 or 8)"},
        // Sizes that cairo or the pixel limit refuse, once the picture's is known.
        {"too wide", bytes, with([](auto &d) { d.width = 40000; }), WMFS_CONVERT_BAD_ARGUMENT,
         "a size of 40000.000000 x 20000.000000 pixels cannot be drawn: each side must be 1 to "
         "32767"},
        {"pixel limit", bytes, with([](auto &d) { d.max_raster_pixels = 100; }),
         WMFS_CONVERT_BAD_ARGUMENT, "a PNG of ..."},
    };
    for (const Case &c : cases) {
        const Outcome failed = Draw(Bytes(c.input), &c.draw, nullptr, &file);
        EXPECT_EQ(failed.status, c.status) << c.label;
        const std::string &want = c.error;
        // An expected text ending in three dots is compared only up to them, for messages whose
        // remainder is not fixed here. Other texts must match in full.
        if (want.size() > 3 && want.substr(want.size() - 3) == "...") {
            EXPECT_EQ(failed.error().rfind(want.substr(0, want.size() - 3), 0), 0u)
                << c.label << ": " << failed.error();
        } else {
            EXPECT_EQ(failed.error(), want) << c.label;
        }
        EXPECT_EQ(Read(target), "old") << c.label << ": the target stays as it was";
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"picture.png"})) << "nothing left beside it";

    // The options of every call are checked as for SVG.
    wmfs_options badType = Options();
    // The drawing options are null in this call, so the file type is the only thing that can be
    // refused.
    badType.file_type = 1234;
    EXPECT_EQ(Draw(Bytes(bytes), nullptr, &badType).status, WMFS_CONVERT_BAD_ARGUMENT);

    // A write callback that refuses, for either format.
    for (const wmfs_draw_format format : {WMFS_DRAW_PNG, WMFS_DRAW_PDF}) {
        const wmfs_draw_options draw = DrawOptions(format);
        // A lambda without captures converts to the plain function pointer that the sink needs. It
        // refuses the first write already, so the message for each format does not depend on how
        // many pieces the output comes in.
        const wmfs_sink refusing{nullptr, [](void *, const char *, size_t) { return 1; }, nullptr};
        const Outcome refused = Draw(Bytes(bytes), &draw, nullptr, &refusing);
        EXPECT_EQ(refused.status, WMFS_CONVERT_WRITE);
        EXPECT_EQ(refused.error(), format == WMFS_DRAW_PNG ? "the PNG could not be written"
                                                           : "the PDF could not be written");
    }
}

TEST_F(ConvertApiDrawTest, APictureCutAtItsSvgBudgetIsDrawnAsTheToolDrawsIt) {
    const std::string path = WriteFile("large.wmf", LargePicture());
    wmfs_options options = Options();
    // The budget limits the SVG from which the picture is drawn and not the size of the PNG.
    options.max_svg_bytes = 4096;
    const std::string target = Path("large.png");
    const wmfs_sink file{target.c_str(), nullptr, nullptr};
    const Outcome cut = Draw(PathOf(path), nullptr, &options, &file);
    EXPECT_EQ(cut.status, WMFS_CONVERT_CUT);
    EXPECT_EQ(cut.error().rfind("picture cut short: ", 0), 0u) << cut.error();
    const std::string png = Read(target);
    // A decoded width above 0 shows that the file is a complete image, even though the status
    // reports a cut.
    EXPECT_GT(DecodePng(png).width, 0u) << "a whole PNG of the picture as cut, put in place";

    // The tool puts the same PNG in place and fails with the same reason.
    const std::string byTool = Path("tool.png");
    // The tool exits with 1 for a cut picture and still writes the file, which matches the
    // library: a status other than OK together with a replaced target.
    EXPECT_EQ(Run("png --max-svg-bytes 4096 -o " + byTool + " " + path), 1);
    EXPECT_EQ(err, "wmfslice: " + path + ": " + cut.error() + "\n");
    EXPECT_TRUE(Read(byTool) == png) << "the tool's cut PNG differs";

    // With no budget set, the whole picture.
    EXPECT_EQ(Draw(PathOf(path), nullptr).status, WMFS_CONVERT_OK);
}
#endif

#endif
