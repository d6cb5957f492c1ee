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
