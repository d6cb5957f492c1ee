// Byte-level details that a host sees and that the other test families do
// not pin down, one section each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stream_session.h"

using namespace wmfs;
using namespace wmfs::test;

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

// ---------------------------------------------------------------------------
// The bitmap handler passes over the header fields it does not use by
// seeking, which shows in the host file's calls when a field ends the window

TEST(BitmapHeader, FieldsPassedOverBySeeking) {
    // After the section the window is refilled from the first record, at 18.
    constexpr uint32_t kWindowEnd = 18 + 2048;
    struct Case {
        const char *label;
        uint16_t function;
        uint32_t fieldEnd; // where the field passed over ends, from the bitmap's start
        uint32_t skipped;  // its length
    };
    for (const Case &c : {Case{"planes end the window", META_DIBSTRETCHBLT, 14, 2},
                          Case{"planes end the window", META_STRETCHDIB, 14, 2},
                          Case{"resolution straddles the window's end", META_DIBSTRETCHBLT, 32, 8},
                          Case{"resolution straddles the window's end", META_STRETCHDIB, 32, 8}}) {
        SCOPED_TRACE(std::string(c.label) +
                     (c.function == META_STRETCHDIB ? " (StretchDib)" : " (DibStretchBlt)"));
        const uint32_t bitmapOffset = c.function == META_STRETCHDIB ? 28 : 26;
        // The field ends the window exactly, or the window ends 4 bytes into it.
        const uint32_t windowEndInBitmap = c.skipped == 2 ? c.fieldEnd : c.fieldEnd - 4;
        const uint32_t recordStart = kWindowEnd - windowEndInBitmap - bitmapOffset;
        const uint32_t fillerBytes = recordStart - 18;
        ASSERT_EQ(fillerBytes % 2, 0u);

        build::MetafileBuilder b;
        b.Record(0x0001, std::vector<uint16_t>(fillerBytes / 2 - 3, 0));
        ASSERT_EQ(b.Offset(), recordStart);
        const build::DibSpec dib;
        if (c.function == META_STRETCHDIB)
            b.StretchDib({1, 2, 3, 4}, {0, 0, 2, 2}, dib);
        else
            b.DibStretchBlt({1, 2, 3, 4}, {0, 0, 2, 2}, dib);
        b.Eof();

        StreamSession s(b);
        s.Start();
        s.file.logging = true;
        s.file.ClearLog();
        s.session.Read();
        const auto &log = s.file.log();
        ASSERT_GE(log.size(), 4u);
        // The window's fill from the first record on.
        EXPECT_EQ(log[0].op, host::FileOp::Tell);
        EXPECT_EQ(log[1].op, host::FileOp::Read);
        // Then the seek over the field, to its end, and the next fill from there.
        EXPECT_EQ(log[2].op, host::FileOp::Seek);
        EXPECT_EQ(log[2].argument, recordStart + bitmapOffset + c.fieldEnd);
        EXPECT_EQ(log[3].op, host::FileOp::Tell);
        EXPECT_EQ(log[3].result, recordStart + bitmapOffset + c.fieldEnd);

        // The declaration is the same however the fields were passed over.
        const auto declared = Only(s.recorder().calls, RTN_DECLARE_EMBEDDED_DATA);
        ASSERT_FALSE(declared.empty());
        EXPECT_EQ(declared[0].args[2], recordStart + bitmapOffset);
        const uint32_t dibBytes =
            static_cast<uint32_t>(build::MetafileBuilder::DibBytes(dib).size());
        EXPECT_EQ(declared[0].args[3], dibBytes);
    }
}
