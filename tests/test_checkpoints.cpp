// The fixed facts the filter answers, and checkpoints: the saved state's
// copy in and out, the stream position, and resuming from a saved point.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "input/read_buffer.h"
#include "support/stream_session.h"

using namespace wmfs;
using namespace wmfs::test;
using host::FileOp;

namespace {

// ---------------------------------------------------------------------------
// Information queries

struct InfoCase {
    uint16_t query;
    uint32_t result;
    std::vector<uint8_t> written;
};

std::vector<uint8_t> Text(const char *text) {
    return std::vector<uint8_t>(text, text + std::strlen(text) + 1);
}

TEST(Information, QueriesWriteExactlyTheirAnswer) {
    const std::vector<InfoCase> cases = {
        {0, 0, {}},
        {1, 1, {0x98, 0x00}},
        {2, 1, {0x6C, 0x07}},
        {3, 1, {0x00, 0x00}},
        {4, 1, {0x90, 0x01}},
        {5, 1, {0xB8, 0x01}},
        {6, 1, {0x03, 0x00}},
        {7, 1, {0xE4, 0x05, 0x88, 0x13, 0x8E, 0x13}},
        {8, 1, Text("Nov 15 1997")},
        {9, 1, Text("17:05:26")},
        {10, 1, {0x00, 0x00}},
        {11, 1, {0x00, 0x00}},
        {12, 1, {0x78, 0x56, 0x34, 0x12}},
        {13, 1, {0x00, 0x00, 0x00, 0x00}},
        {14, 0, {}},
        {0x100, 0, {}},
        {0xFFFF, 0, {}},
    };
    const host::FilterApi api = host::LinkedApi();
    for (const InfoCase &c : cases) {
        SCOPED_TRACE(c.query);
        std::array<uint8_t, 32> area;
        area.fill(0xAA);
        EXPECT_EQ(api.GetInfo(area.data(), c.query), c.result);
        std::vector<uint8_t> expected = c.written;
        expected.resize(area.size(), 0xAA);
        EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.end()), expected);
    }
}

// ---------------------------------------------------------------------------
// The saved state

// A stream some way into a picture that changes the saved state.
build::MetafileBuilder StatefulPicture() {
    build::MetafileBuilder b;
    b.SetWindowExt(800, 600)
        .SetBkMode(1)
        .SetTextAlign(6)
        .Rectangle({1, 2, 3, 4})
        .SetBkMode(2)
        .SetWindowExt(400, 300)
        .TextOut(5, 6, "abc")
        .SetTextAlign(0)
        .Rectangle({7, 8, 9, 10})
        .Eof();
    return b;
}

TEST(SavedState, CopiesOutExactly152Bytes) {
    StreamSession s(StatefulPicture());
    s.Start();
    s.Slice();
    std::array<uint8_t, 200> area;
    area.fill(0xCC);
    s.session.api().GetData(area.data(), s.session.instance());
    EXPECT_EQ(std::memcmp(area.data(), &s.state(), WMFS_SAVE_AREA_BYTES), 0);
    for (size_t i = WMFS_SAVE_AREA_BYTES; i < area.size(); ++i)
        EXPECT_EQ(area[i], 0xCC) << "byte " << i;
}

TEST(SavedState, CopiesInExactly152Bytes) {
    StreamSession s(StatefulPicture());
    s.Start();
    s.Slice();
    std::vector<uint8_t> before(sizeof(StreamState));
    std::memcpy(before.data(), &s.state(), before.size());
    std::array<uint8_t, 200> area;
    for (size_t i = 0; i < area.size(); ++i)
        area[i] = static_cast<uint8_t>(i + 1);
    s.session.api().SetData(area.data(), s.session.instance());
    const auto *after = reinterpret_cast<const uint8_t *>(&s.state());
    EXPECT_EQ(std::memcmp(after, area.data(), WMFS_SAVE_AREA_BYTES), 0);
    EXPECT_EQ(std::memcmp(after + WMFS_SAVE_AREA_BYTES, before.data() + WMFS_SAVE_AREA_BYTES,
                          before.size() - WMFS_SAVE_AREA_BYTES),
              0);
}

TEST(SavedState, RoundTripChangesNothing) {
    StreamSession s(StatefulPicture());
    s.Start();
    s.Slice();
    s.Slice();
    std::vector<uint8_t> before(sizeof(StreamState));
    std::memcpy(before.data(), &s.state(), before.size());
    std::array<uint8_t, WMFS_SAVE_AREA_BYTES> first{}, second{};
    s.session.api().GetData(first.data(), s.session.instance());
    s.session.api().SetData(first.data(), s.session.instance());
    s.session.api().GetData(second.data(), s.session.instance());
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::memcmp(before.data(), &s.state(), before.size()), 0);
}

// ---------------------------------------------------------------------------
// The stream position

uint32_t SavedPositionOf(const host::Checkpoint &at) {
    uint32_t position = 0;
    std::memcpy(&position, at.saveArea.data(), sizeof position);
    return position;
}

host::Checkpoint At(uint32_t position, host::Checkpoint from) {
    std::memcpy(from.saveArea.data(), &position, sizeof position);
    return from;
}

TEST(StreamPosition, TellAndSeekDoNothingForANativePicture) {
    for (const build::Framing framing : {build::Framing::Plain, build::Framing::Placeable}) {
        SCOPED_TRACE(framing == build::Framing::Plain ? "1508" : "5000 with the key");
        StreamSession s(StatefulPicture(), framing);
        s.Start(framing == build::Framing::Plain ? FILE_TYPE_WINDOWS_METAFILE
                                                 : FILE_TYPE_WORD_METAFILE);
        const host::FilterApi &api = s.session.api();
        EXPECT_EQ(s.Tell(), 0u);
        // A position of the host's own stays as it is, and the reader stays.
        api.SetData(At(77, s.session.Save()).saveArea.data(), s.session.instance());
        EXPECT_EQ(api.StreamTell(s.session.reader(), s.session.instance()), 0);
        EXPECT_EQ(s.Tell(), 77u);
        s.file.logging = true;
        EXPECT_EQ(api.StreamSeek(s.session.reader(), s.session.instance()), 0);
        EXPECT_TRUE(s.file.log().empty());
        EXPECT_EQ(BufTell(s.session.reader()), 0u);
    }
}

TEST(StreamPosition, TellRecordsTheReadersPosition) {
    StreamSession s(StatefulPicture());
    s.Start();
    EXPECT_EQ(s.Tell(), 18u);
    s.Slice();
    // Past the records up to and including the first rectangle.
    EXPECT_EQ(s.Tell(), 18u + 10 + 8 + 8 + 14);
}

// A seek to a position in the window already read is made without the host;
// one outside it asks the host to move.
TEST(StreamPosition, SeekInsideTheWindowMakesNoHostCall) {
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4});
    b.RecordBytes(0x0001, std::vector<uint8_t>(3000, 0)); // moves the window on
    b.Rectangle({5, 6, 7, 8}).Rectangle({9, 10, 11, 12}).Eof();
    StreamSession s(b);
    s.Start();
    const host::Checkpoint start = s.session.Save();
    s.Slice();
    s.Slice(); // the window now holds the file's end
    const host::Checkpoint late = s.session.Save();
    s.Slice();
    s.file.logging = true;
    s.session.Restore(late);
    EXPECT_TRUE(s.file.log().empty());
    EXPECT_EQ(s.Slice(), (std::vector<std::string>{"SetGraphicAttribute GA_BKMODE 4 {0}",
                                                   "DrawGraphicObject GO_RECTANGLE 16 {9,10,11,12}",
                                                   "NotifyBreak BREAK_DRAWN 0"}));
    EXPECT_TRUE(s.file.log().empty());

    s.session.Restore(start);
    ASSERT_EQ(s.file.log().size(), 1u);
    EXPECT_EQ(s.file.log()[0].op, FileOp::Seek);
    EXPECT_EQ(s.file.log()[0].argument, SavedPositionOf(start));
}

// ---------------------------------------------------------------------------
// Resuming

std::vector<std::string> ReadToEnd(StreamSession &s) {
    std::vector<std::string> out;
    for (int i = 0; i < 100 && (out.empty() || out.back() != "NotifyBreak BREAK_END 0"); ++i) {
        const std::vector<std::string> slice = s.Slice();
        out.insert(out.end(), slice.begin(), slice.end());
    }
    return out;
}

// The slices after a restored checkpoint are those that followed it when it
// was taken: the background mode, text alignment and transforms come back
// with it.
TEST(Resuming, CheckpointBetweenSlicesGivesTheSameContinuation) {
    StreamSession s(StatefulPicture());
    s.Start();
    s.Slice();
    const host::Checkpoint at = s.session.Save();
    const std::vector<std::string> continuation = ReadToEnd(s);
    ASSERT_EQ(continuation.front(), "SetGraphicAttribute GA_BKMODE 4 {1}");

    s.session.Restore(at);
    EXPECT_EQ(ReadToEnd(s), continuation);

    // Also in a new stream over the same file, opened and announced anew.
    StreamSession later(StatefulPicture());
    later.Start();
    later.session.Restore(at);
    EXPECT_EQ(ReadToEnd(later), continuation);
}

// A checkpoint taken before the first slice brings the section's start back:
// the object table is cleared and the starting attributes are sent again.
TEST(Resuming, CheckpointBeforeTheFirstSliceStartsTheSectionAgain) {
    build::MetafileBuilder b;
    b.Objects(2).CreatePen(0, 1, {}).SelectObject(0).Rectangle({1, 2, 3, 4}).Eof();
    StreamSession s(b);
    s.Start();
    const host::Checkpoint at = s.session.Save();
    const std::vector<std::string> whole = ReadToEnd(s);
    ASSERT_EQ(whole.front(), "SetGraphicAttribute GA_RELABS 4 {0}");

    StreamState &state = s.state();
    for (uint32_t i = 0; i < state.objectCapacity; ++i)
        state.objectPositions[i] = 0xDEADBEEF;
    s.session.Restore(at);
    EXPECT_EQ(ReadToEnd(s), whole);
    for (uint32_t i = 0; i < state.objectCapacity; ++i)
        EXPECT_NE(state.objectPositions[i], 0xDEADBEEFu) << "slot " << i;
}

} // namespace
