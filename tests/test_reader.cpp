// The 2048-byte reader over the host's file: fills, seeks inside and outside
// the window, host failures, requests past the end, and hosts that report
// more than they deliver. The host file logs every call, so each case shows
// exactly when the reader goes to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/read_buffer.h"
#include "platform/global_heap.h"
#include "support/file_log.h"
#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
namespace ht = wmfs::heap_testing;

namespace {

using Log = std::vector<std::string>;

// A reader made by KyLocalUp over bytes in memory, with the host's log on.
class Reader {
public:
    explicit Reader(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
        file.logging = true;
        instance = KyAllocProc();
        KyLocalUp(file.file(), &reader, instance);
    }
    ~Reader() {
        HostFile *released = nullptr;
        if (reader != nullptr)
            KyLocalDown(reader, &released);
        KyFreeProc(instance);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    uint16_t Get() { return BufGetByte(reader); }
    uint32_t Tell() const { return BufTell(reader); }
    int16_t Seek(uint32_t offset, uint16_t origin = kSeekSet) {
        return BufSeek(reader, offset, origin);
    }
    // Reads count bytes and tells how many differed from the file's.
    size_t Mismatches(uint32_t count) {
        size_t wrong = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = Tell();
            const uint16_t byte = Get();
            wrong += at >= file.size() || byte != file.bytes()[at];
        }
        return wrong;
    }
    Log TakeLog() {
        Log log = Describe(file.log());
        file.ClearLog();
        return log;
    }

    host::MemoryHostFile file;
    void *instance = nullptr;
    ReadBuffer *reader = nullptr;
};

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ht::Reset(); }
    void TearDown() override {
        EXPECT_EQ(ht::LiveBlocks(), 0);
        ht::Reset();
    }
};

// The first byte of a stream comes from position 0 wherever the host's file
// stands: KyStreamOpen's first request tells, and seeks when the answer is not 0.
TEST_F(ReaderTest, FirstRequestReadsFromZeroWhereverTheHostFileStands) {
    build::MetafileBuilder b;
    b.Rectangle({1, 2, 3, 4}).Eof();
    const std::vector<uint8_t> bytes = b.Bytes();
    const std::string got = "read 2048 got " + std::to_string(bytes.size());
    struct Case {
        uint32_t hostPosition;
        bool tellFails;
        Log expected;
    };
    const Case cases[] = {
        {0, false, {"tell 0", got}},
        {77, false, {"tell 77", "seek 0", got}},
        {100000, false, {"tell 100000", "seek 0", got}},
        {0, true, {"tell fails", "seek 0", got}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("host at " + std::to_string(c.hostPosition) +
                     (c.tellFails ? ", tell fails" : ""));
        Reader r(bytes);
        r.file.SetPosition(c.hostPosition);
        if (c.tellFails)
            r.file.faults.failTell = {1};
        // Open reads the variant key and the header, all from the first window.
        ASSERT_EQ(KyStreamOpen(r.reader, FILE_TYPE_WORD_METAFILE, 0, nullptr, r.instance),
                  WMFS_STATUS_OK);
        EXPECT_EQ(r.TakeLog(), c.expected);
        KyStreamClose(r.reader, r.instance);
    }
}

TEST_F(ReaderTest, EmptyFileGivesEndOfDataAndCountsTheRequests) {
    Reader r({});
    ASSERT_NE(r.reader, nullptr);
    EXPECT_EQ(r.Tell(), 0u);
    EXPECT_EQ(r.Get(), kEndOfData);
    EXPECT_EQ(r.Tell(), 1u);
    // The host is asked again for every request.
    EXPECT_EQ(r.Get(), kEndOfData);
    EXPECT_EQ(r.Tell(), 2u);
    EXPECT_EQ(r.TakeLog(), (Log{"tell 0", "read 2048 got 0", "tell 0", "read 2048 got 0"}));
}

TEST_F(ReaderTest, FileOf2049BytesTakesTwoFills) {
    Reader r(Pattern(2049));
    ASSERT_NE(r.reader, nullptr);
    EXPECT_EQ(r.Mismatches(2048), 0u);
    EXPECT_EQ(r.Tell(), 2048u);
    EXPECT_EQ(r.TakeLog(), (Log{"tell 0", "read 2048 got 2048"}));

    EXPECT_EQ(r.Get(), PatternAt(2048));
    EXPECT_EQ(r.Tell(), 2049u);
    EXPECT_EQ(r.TakeLog(), (Log{"tell 2048", "read 2048 got 1"}));

    EXPECT_EQ(r.Get(), kEndOfData);
    EXPECT_EQ(r.Tell(), 2050u);
    EXPECT_EQ(r.TakeLog(), (Log{"tell 2049", "read 2048 got 0"}));
}

// A target inside the window costs no host call, and reading on from it
// crosses into the next fill at the right byte.
TEST_F(ReaderTest, SeekInsideTheWindowMakesNoHostCall) {
    struct Case {
        const char *name;
        uint32_t readBefore;
        uint32_t offset;
        uint16_t origin;
        uint32_t target;
    };
    const Case cases[] = {
        {"back to the window's first byte", 10, 0, kSeekSet, 0},
        {"back to a consumed byte", 10, 3, kSeekSet, 3},
        {"to the next byte", 10, 10, kSeekSet, 10},
        {"ahead to the window's last byte", 10, 2047, kSeekSet, 2047},
        {"two back from the current position", 5, 0xFFFFFFFE, kSeekCurrent, 3},
        {"ahead from the current position", 5, 100, kSeekCurrent, 105},
        {"nowhere from the current position", 5, 0, kSeekCurrent, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(Pattern(3000));
        ASSERT_NE(r.reader, nullptr);
        ASSERT_EQ(r.Mismatches(c.readBefore), 0u);
        r.TakeLog();

        EXPECT_EQ(r.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(r.TakeLog(), Log{});
        EXPECT_EQ(r.Tell(), c.target);
        EXPECT_EQ(r.Get(), PatternAt(c.target));
        EXPECT_EQ(r.Tell(), c.target + 1);
        // On to byte 2100: the rest of this window, then one fill for the next.
        EXPECT_EQ(r.Mismatches(2100 - (c.target + 1)), 0u);
        EXPECT_EQ(r.TakeLog(), (Log{"tell 2048", "read 2048 got 952"}));
    }
}

// A target outside the window empties it and seeks the host; the next
// request fills the window there.
TEST_F(ReaderTest, SeekOutsideTheWindowSeeksTheHost) {
    struct Case {
        const char *name;
        uint32_t fileSize;
        uint32_t readBefore;
        uint32_t offset;
        uint16_t origin;
        uint32_t target;
    };
    const Case cases[] = {
        {"one past a full window", 3000, 10, 2048, kSeekSet, 2048},
        {"one past a short window, the end of the file", 100, 10, 100, kSeekSet, 100},
        {"back before the window", 3000, 2050, 2047, kSeekSet, 2047},
        {"two back across the window's start", 3000, 2049, 0xFFFFFFFE, kSeekCurrent, 2047},
        {"ahead past the window", 6000, 10, 4000, kSeekCurrent, 4010},
        {"far past the end", 3000, 10, 1000000, kSeekSet, 1000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(Pattern(c.fileSize));
        ASSERT_NE(r.reader, nullptr);
        ASSERT_EQ(r.Mismatches(c.readBefore), 0u);
        r.TakeLog();

        EXPECT_EQ(r.Seek(c.offset, c.origin), 0);
        EXPECT_EQ(r.TakeLog(), Log{"seek " + std::to_string(c.target)});
        EXPECT_EQ(r.Tell(), c.target);

        const uint32_t available = c.target < c.fileSize ? c.fileSize - c.target : 0;
        const uint32_t delivered = available < 2048 ? available : 2048;
        EXPECT_EQ(r.Get(), available > 0 ? PatternAt(c.target) : kEndOfData);
        EXPECT_EQ(r.Tell(), c.target + 1);
        EXPECT_EQ(r.TakeLog(), (Log{"tell " + std::to_string(c.target),
                                    "read 2048 got " + std::to_string(delivered)}));
    }
}

TEST_F(ReaderTest, FailedHostSeekGivesMinusOneAndTheNextRequestGoesToTheTarget) {
    Reader r(Pattern(3000));
    ASSERT_NE(r.reader, nullptr);
    ASSERT_EQ(r.Mismatches(1), 0u);
    r.TakeLog();
    r.file.faults.failSeek = {1};

    EXPECT_EQ(r.Seek(2500), -1);
    EXPECT_EQ(r.TakeLog(), Log{"seek 2500 fails"});
    EXPECT_EQ(r.Tell(), 2500u);
    // The host still stands after the first fill; this time it cooperates.
    EXPECT_EQ(r.Get(), PatternAt(2500));
    EXPECT_EQ(r.TakeLog(), (Log{"tell 2048", "seek 2500", "read 2048 got 500"}));
    EXPECT_EQ(r.Mismatches(499), 0u);
}

TEST_F(ReaderTest, HostReadAndTellFailuresAffectOnlyTheirRequest) {
    {
        SCOPED_TRACE("the first read fails");
        Reader r(Pattern(3000));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.failRead = {1};
        EXPECT_EQ(r.Get(), kEndOfData);
        EXPECT_EQ(r.Tell(), 1u);
        EXPECT_EQ(r.Get(), PatternAt(0));
        EXPECT_EQ(r.TakeLog(), (Log{"tell 0", "read fails", "tell 0", "read 2048 got 2048"}));
        EXPECT_EQ(r.Mismatches(2999), 0u);
    }
    {
        SCOPED_TRACE("a refill fails");
        Reader r(Pattern(3000));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.failRead = {2};
        ASSERT_EQ(r.Mismatches(2048), 0u);
        EXPECT_EQ(r.Get(), kEndOfData);
        EXPECT_EQ(r.Tell(), 2049u);
        EXPECT_EQ(r.Get(), PatternAt(2048));
        EXPECT_EQ(r.Mismatches(951), 0u);
    }
    {
        SCOPED_TRACE("a tell fails: the reader seeks to be sure");
        Reader r(Pattern(3000));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.failTell = {2};
        ASSERT_EQ(r.Mismatches(2048), 0u);
        r.TakeLog();
        EXPECT_EQ(r.Get(), PatternAt(2048));
        EXPECT_EQ(r.TakeLog(), (Log{"tell fails", "seek 2048", "read 2048 got 952"}));
    }
}

// A host that delivers less than asked makes smaller windows; the reader
// relies on the count delivered.
TEST_F(ReaderTest, ShortReadsMakeShortWindows) {
    for (uint32_t most : {1u, 100u, 2047u}) {
        SCOPED_TRACE("at most " + std::to_string(most) + " bytes a read");
        Reader r(Pattern(3000));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.maxDelivery = most;
        EXPECT_EQ(r.Mismatches(3000), 0u);
        EXPECT_EQ(r.Get(), kEndOfData);
        EXPECT_EQ(r.Tell(), 3001u);
        EXPECT_EQ(r.file.calls(host::FileOp::Read), (3000 + most - 1) / most + 1);
        EXPECT_EQ(r.file.calls(host::FileOp::Seek), 0u);
    }
    {
        SCOPED_TRACE("seeks in and just past a window of 100 bytes");
        Reader r(Pattern(3000));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.maxDelivery = 100;
        ASSERT_EQ(r.Mismatches(150), 0u); // the window holds 100 to 199
        r.TakeLog();
        EXPECT_EQ(r.Seek(120), 0);
        EXPECT_EQ(r.Get(), PatternAt(120));
        EXPECT_EQ(r.TakeLog(), Log{});
        EXPECT_EQ(r.Seek(200), 0);
        EXPECT_EQ(r.Get(), PatternAt(200));
        EXPECT_EQ(r.TakeLog(), (Log{"seek 200", "tell 200", "read 2048 got 100"}));
    }
}

// However many requests come after the end, each gives EndOfData, asks the
// host again, and counts as a consumed byte.
TEST_F(ReaderTest, RequestsPastTheEndKeepGivingEndOfDataAndCounting) {
    Reader r(Pattern(10));
    ASSERT_NE(r.reader, nullptr);
    ASSERT_EQ(r.Mismatches(10), 0u);
    const uint32_t requests = 100000; // far past a 16-bit count
    uint32_t notEnd = 0, wrongTell = 0;
    for (uint32_t i = 1; i <= requests; ++i) {
        notEnd += r.Get() != kEndOfData;
        wrongTell += r.Tell() != 10 + i;
    }
    EXPECT_EQ(notEnd, 0u);
    EXPECT_EQ(wrongTell, 0u);
    EXPECT_EQ(r.Tell(), 10 + requests);
    EXPECT_EQ(r.file.calls(host::FileOp::Read), 1 + requests);

    // Nothing is stuck: a seek back reads the file again.
    EXPECT_EQ(r.Seek(3), 0);
    EXPECT_EQ(r.Tell(), 3u);
    EXPECT_EQ(r.Mismatches(7), 0u);
    EXPECT_EQ(r.Get(), kEndOfData);
}

TEST_F(ReaderTest, PositionPastTheEndWrapsModulo2To32) {
    Reader r(Pattern(10));
    ASSERT_NE(r.reader, nullptr);
    EXPECT_EQ(r.Seek(0xFFFFFFF0u), 0);
    for (uint32_t i = 1; i <= 32; ++i) {
        EXPECT_EQ(r.Get(), kEndOfData) << "request " << i;
        EXPECT_EQ(r.Tell(), 0xFFFFFFF0u + i) << "request " << i;
    }
    EXPECT_EQ(r.Tell(), 0x10u);
}

// A host that claims more bytes than it was asked for: one fill never serves
// more than the window's 2048 bytes, and the next one starts right after them.
TEST_F(ReaderTest, OverReportingHostNeverStretchesTheWindow) {
    for (uint32_t extra : {1u, 2048u, 0x80000000u, 0xFFFFF7FFu}) {
        SCOPED_TRACE("claims " + std::to_string(extra) + " more");
        Reader r(Pattern(4096));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.overReport = extra;
        uint32_t served = 0;
        while (r.file.calls(host::FileOp::Read) < 2 && served <= 2048) {
            const uint32_t at = r.Tell();
            ASSERT_EQ(r.Get(), PatternAt(at)) << "position " << at;
            ++served;
        }
        // The request that made the second read was the 2049th.
        EXPECT_EQ(served, 2049u);
        EXPECT_EQ(r.Tell(), 2049u);
        EXPECT_EQ(r.Mismatches(2047), 0u);
    }
    {
        SCOPED_TRACE("delivers 100, claims 5100");
        Reader r(Pattern(4096));
        ASSERT_NE(r.reader, nullptr);
        r.file.faults.maxDelivery = 100;
        r.file.faults.overReport = 5000;
        ASSERT_EQ(r.Mismatches(100), 0u);
        uint32_t served = 100;
        while (r.file.calls(host::FileOp::Read) < 2 && served <= 2048) {
            r.Get();
            ++served;
        }
        EXPECT_EQ(served, 2049u);
        // The window ended at 2048, so the host is sent there.
        EXPECT_EQ(r.file.log()[r.file.log().size() - 2].op, host::FileOp::Seek);
        EXPECT_EQ(r.file.log()[r.file.log().size() - 2].argument, 2048u);
    }
}

// Bytes a host claims but never wrote are zeros, whatever the window held:
// a host that keeps claiming a full window at the end of the data then ends
// the picture (a record header of zeros) instead of replaying the last one.
TEST_F(ReaderTest, BytesClaimedButNotWrittenAreZeros) {
    Reader r(Pattern(2048));
    ASSERT_NE(r.reader, nullptr);
    ASSERT_EQ(r.Mismatches(2048), 0u);
    r.file.faults.overReport = 2048;
    for (uint32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(r.Get(), 0u) << "position " << 2048 + i;
    EXPECT_EQ(r.file.calls(host::FileOp::Read), 2u);
}

TEST_F(ReaderTest, SuccessWithoutACountDeliversNothing) {
    Reader r(Pattern(4096));
    ASSERT_NE(r.reader, nullptr);
    ASSERT_EQ(r.Mismatches(2048), 0u);
    // The host copies bytes into the window but never says how many.
    r.file.faults.successWithoutCount = true;
    EXPECT_EQ(r.Get(), kEndOfData);
    EXPECT_EQ(r.Tell(), 2049u);
    r.file.faults.successWithoutCount = false;
    EXPECT_EQ(r.Get(), PatternAt(2048));
    EXPECT_EQ(r.Mismatches(2047), 0u);
}

// A host whose read fails but still writes a count and bytes.
struct FailingButCountingFile {
    HostFile file{nullptr, &Read, nullptr, &Seek, &Tell};
    static int32_t WMFS_CALL Read(HostFile *, void *buffer, uint32_t count, uint32_t *delivered) {
        std::memset(buffer, 0xEE, count);
        *delivered = count;
        return -1;
    }
    static int32_t WMFS_CALL Seek(HostFile *, uint32_t, uint32_t) { return 0; }
    static int32_t WMFS_CALL Tell(HostFile *, uint32_t *position) {
        *position = 0;
        return 0;
    }
};

TEST_F(ReaderTest, FailedReadCountsAsNoBytesWhateverCountItWrites) {
    FailingButCountingFile host;
    void *instance = KyAllocProc();
    ReadBuffer *reader = nullptr;
    KyLocalUp(&host.file, &reader, instance);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(BufGetByte(reader), kEndOfData);
    EXPECT_EQ(BufGetByte(reader), kEndOfData);
    EXPECT_EQ(BufTell(reader), 2u);
    HostFile *released = nullptr;
    KyLocalDown(reader, &released);
    EXPECT_EQ(released, &host.file);
    KyFreeProc(instance);
}

// Through the checkpoint entry points: returning to a position inside the
// window costs no host call; one in an earlier window costs one seek.
TEST_F(ReaderTest, CheckpointRestoreSeeksTheHostOnlyOutsideTheWindow) {
    struct Case {
        const char *name;
        int rectangles;
        int slicesAfterCheckpoint;
        bool seeks;
    };
    const Case cases[] = {
        {"inside the window", 3, 1, false},
        {"in an earlier window", 300, 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        build::MetafileBuilder b;
        for (int i = 0; i < c.rectangles; ++i)
            b.Rectangle({static_cast<int16_t>(i), 0, 10, 10});
        b.Eof();
        host::MemoryHostFile file(b.Bytes());
        {
            host::Session session(file.file());
            ASSERT_TRUE(session.ready());
            ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
            session.Section();
            session.Read(); // the first rectangle
            const host::Checkpoint at = session.Save();
            uint32_t saved = 0;
            std::memcpy(&saved, at.saveArea.data(), sizeof saved);

            const size_t before = session.recorder().calls.size();
            session.Read();
            const std::vector<std::string> secondSlice =
                Summaries({session.recorder().calls.begin() + static_cast<long>(before),
                           session.recorder().calls.end()});
            for (int i = 1; i < c.slicesAfterCheckpoint; ++i)
                session.Read();
            EXPECT_EQ(BufTell(session.reader()) > 2048, c.seeks);

            file.logging = true;
            session.Restore(at);
            EXPECT_EQ(Describe(file.log()), c.seeks ? Log{"seek " + std::to_string(saved)} : Log{});
            const size_t resumed = session.recorder().calls.size();
            session.Read();
            EXPECT_EQ(Summaries({session.recorder().calls.begin() + static_cast<long>(resumed),
                                 session.recorder().calls.end()}),
                      secondSlice);
        }
    }
}

} // namespace
