// The regression cases of tests/crashers: inputs that once made the filter or
// the SVG host slow, crash or run on. Each must end within the fuzz target's
// call bound under the host behaviours below and its own, with every check
// of the fuzz host passed, and render to a well-formed SVG.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crashers/cases.h"
#include "svg_support.h"
#include "wmfslice_fuzz/drive.h"
#include "wmfslice_fuzz/svg_options.h"

namespace wmfs {
namespace {

// The case's own control bytes; one slice for the whole picture; a stop
// after every drawing record; BREAK_END answered 0 fifteen times with a
// checkpoint restored two slices after the first; the extension routines
// installed, a stop after every drawing record.
std::vector<std::vector<uint8_t>> Behaviours(const crashers::Case &c) {
    return {c.control, {0, 0, 0, 0}, {0, 0, 0xFF, 0}, {0, 0x0F, 0x55, 0x21}, {0x10, 0, 0xFF, 0}};
}

std::string Describe(const crashers::Case &c, const std::vector<uint8_t> &control) {
    std::string out = c.name + ", control";
    for (const uint8_t b : control)
        out += " " + std::to_string(b);
    return out;
}

TEST(Crashers, EveryCaseEndsWithinTheCallBound) {
    for (const crashers::Case &c : crashers::Cases()) {
        for (const std::vector<uint8_t> &control : Behaviours(c)) {
            SCOPED_TRACE(Describe(c, control));
            std::vector<uint8_t> input = control;
            input.insert(input.end(), c.file.begin(), c.file.end());
            const fuzz::Outcome outcome = fuzz::DriveFilter(input.data(), input.size(), false);
            EXPECT_EQ(outcome.failure, "");
            EXPECT_TRUE(outcome.endAcknowledged);
            EXPECT_LE(outcome.hostCalls(), outcome.bound);
        }
    }
}

// With the extension routines and without, whatever the case's own control
// bytes choose.
TEST(Crashers, EveryCaseRendersAWellFormedSvg) {
    for (const crashers::Case &c : crashers::Cases()) {
        for (const bool extended : {false, true}) {
            SCOPED_TRACE(c.name + (extended ? ", extended" : ", plain"));
            uint8_t control[fuzz::kControlBytes] = {};
            std::memcpy(control, c.control.data(), sizeof control);
            svg::RenderOptions options = fuzz::SvgOptions(control);
            options.extended = extended;
            host::MemoryHostFile file(c.file);
            svg::StringSink sink;
            const svg::RenderResult result = svg::RenderSvg(file, options, sink);
            EXPECT_TRUE(result.pictureAnnounced);
            EXPECT_TRUE(result.ended);
            EXPECT_TRUE(
                fuzz::SvgSizeWithinBound(c.file.size() + fuzz::kControlBytes, sink.text.size()))
                << sink.text.size() << " bytes of SVG";
            std::string error;
            const std::vector<svgtest::Element> elements = svgtest::ParseSvg(sink.text, &error);
            EXPECT_EQ(error, "");
            ASSERT_FALSE(elements.empty());
            EXPECT_EQ(elements.front().name, "svg");
        }
    }
}

} // namespace
} // namespace wmfs
