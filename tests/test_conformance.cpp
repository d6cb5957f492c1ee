// Byte-level details that a host sees and that the other test families do
// not pin down, one section each.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/stream_session.h"

using namespace wmfs;
using namespace wmfs::test;

namespace {

build::MetafileBuilder RectanglePicture() {
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4}).Eof();
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// The format name: copied with its terminating NUL and no further

TEST(FormatName, BytesAfterTheTerminatorAreTheHostsOwn) {
    struct Case {
        uint16_t code;
        build::Framing framing;
        std::string name;
    };
    for (const Case &c :
         {Case{FILE_TYPE_WINDOWS_METAFILE, build::Framing::Plain, "Windows Meta File"},
          Case{FILE_TYPE_WORD_METAFILE, build::Framing::Plain, "Word for Windows Meta File"},
          Case{FILE_TYPE_WORD_METAFILE, build::Framing::Placeable, "Windows Meta File"},
          Case{FILE_TYPE_WORD6_PICTURE, build::Framing::Prefix8,
               "Word for Windows 6 Meta Picture"}}) {
        SCOPED_TRACE(c.name);
        StreamSession s(RectanglePicture(), c.framing);
        alignas(FilterInfo) uint8_t area[sizeof(FilterInfo)];
        std::memset(area, 0xEE, sizeof area);
        ASSERT_EQ(s.session.api().StreamOpen(s.session.reader(), c.code, 0,
                                             reinterpret_cast<FilterInfo *>(area),
                                             s.session.instance()),
                  STATUS_OK);
        const size_t written = 8 + c.name.size() + 1;
        EXPECT_EQ(std::memcmp(area + 8, c.name.c_str(), c.name.size() + 1), 0);
        EXPECT_EQ(std::vector<uint8_t>(area + written, area + sizeof area),
                  std::vector<uint8_t>(sizeof area - written, 0xEE))
            << "bytes after the name's terminator were written";
        s.session.api().StreamClose(s.session.reader(), s.session.instance());
    }
}

// ---------------------------------------------------------------------------
// The alignment word of a text at a point is widened by sign extension

TEST(TextAtAPoint, AlignmentWordIsSignExtended) {
    struct Case {
        const char *label;
        uint16_t flags; // as a restored save area holds it
        uint32_t sent;
    };
    build::MetafileBuilder b;
    b.TextOut(10, 20, "ab").ExtTextOut(10, 20, 0, {}, "cd").Eof();
    for (const Case &c : {Case{"baseline", 24, 24}, Case{"top bit", 0x8000, 0xFFFF8000u},
                          Case{"all bits", 0xFFFF, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.label);
        StreamSession s(b);
        s.Start();
        host::Checkpoint at = s.session.Save();
        // textAlignFlags lies at bytes 10 and 11 of the saved state.
        at.saveArea[10] = static_cast<uint8_t>(c.flags);
        at.saveArea[11] = static_cast<uint8_t>(c.flags >> 8);
        s.session.Restore(at);
        s.session.ReadToEnd();
        const auto texts = Only(s.recorder().calls, RTN_DRAW_TEXT_OBJECT);
        ASSERT_EQ(texts.size(), 2u);
        for (const HostCall &text : texts) {
            ASSERT_EQ(text.code(), static_cast<uint32_t>(GO_TEXT));
            EXPECT_EQ(static_cast<uint32_t>(text.field(2)), c.sent);
        }
    }
}
