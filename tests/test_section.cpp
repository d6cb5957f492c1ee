// The section announcement: the pre-scan of the first records for palette,
// mapping mode, window, background and coordinate mode, and the picture
// header it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "support/stream_session.h"

using namespace wmfs;
using namespace wmfs::test;
using host::FileOp;

namespace {

using Records = std::function<void(build::MetafileBuilder &)>;

// Builds small metafiles in memory, runs the section step of a session over them and checks what
// reached the host and what was left in the state. Most cases pass a callback to Scan, which lets
// it write records, closes the stream and returns a snapshot. Scan copies the calls and the state
// after Start and only then asks for a slice, so what the section sent is kept apart from what the
// first slice sends. Tests about read counts, the reader's position or malformed sizes drive a
// StreamSession themselves.
struct Scanned {
    std::vector<std::string> calls; // everything the section sent
    std::string header;             // the SetPictureHeader call
    int32_t windowExtX = 0;
    int32_t windowExtY = 0;
    uint16_t mapMode = 0;
    uint32_t bkMode = 0;
    // Filled after the other members, because asking for the slice moves the session on.
    std::vector<std::string> firstSlice;
};

// The callback's records come first, so they are what the scan meets before the closing rectangle
// and end record. That rectangle gives the first slice something to draw even when the callback
// writes nothing.
Scanned Scan(const Records &records) {
    build::MetafileBuilder b;
    records(b);
    b.Rectangle({1, 2, 3, 4}).Eof();
    StreamSession s(b);
    Scanned out;
    s.Start();
    out.calls = Summaries(s.recorder().calls);
    // Stays empty if no header was sent, and holds the last one if there were several. Tests that
    // need the exact number and order of calls compare the calls member instead.
    for (const HostCall &call : Only(s.recorder().calls, RTN_SET_PICTURE_HEADER))
        out.header = Summary(call);
    out.windowExtX = s.state().windowExtX;
    out.windowExtY = s.state().windowExtY;
    out.mapMode = s.state().mapMode;
    out.bkMode = s.state().bkMode;
    // Must follow the state reads above, which are meant to show what the section left behind.
    out.firstSlice = s.Slice();
    return out;
}

// Only the frame, the units and the flags vary; the rest is the same in each scanned header. The
// units value is written twice, once per axis. In the expectations below the flags are 1 without a
// palette and 2 with one, plus 4 when bottom lies above top or the mode has y up: mode 4 gives 5,
// and 6 once a palette is added.
std::string Header(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t units,
                   uint32_t flags) {
    return "SetPictureHeader {48," + std::to_string(left) + "," + std::to_string(top) + "," +
           std::to_string(right) + "," + std::to_string(bottom) + "," + std::to_string(units) +
           "," + std::to_string(units) + "," + std::to_string(flags) + ",50331647,0,0,0}";
}

const std::string kDefaultHeader = Header(0, 0, 100, 100, 72, 1);

// ---------------------------------------------------------------------------

TEST(NativeSection, FixedHeaderAndNothingRead) {
    for (const build::Framing framing : {build::Framing::Plain, build::Framing::Placeable}) {
        build::MetafileBuilder b;
        // Both records would change the result of a scan: the palette would add three calls and
        // the mode would alter the frame. Neither shows in the expected calls, so their presence
        // proves that they were not looked at.
        b.CreatePalette({{1, 2, 3, 0}}).SetMapMode(4).Eof();
        StreamSession s(b, framing);
        ASSERT_EQ(s.session.Open(framing == build::Framing::Plain ? FILE_TYPE_WINDOWS_METAFILE
                                                                  : FILE_TYPE_WORD_METAFILE),
                  WMFS_STATUS_OK);
        // Opening may read, so its reads are counted first and only those made by Section are
        // compared. The seek count has no such baseline: opening must not seek either.
        const uint32_t readsAfterOpen = s.file.calls(FileOp::Read);
        s.session.Section();
        EXPECT_EQ(Summaries(s.recorder().calls),
                  (std::vector<std::string>{
                      "StartSection 6 0 0",
                      "SetPictureHeader {48,0,0,10000,10000,1000,1000,1,16777215,0,16777215,0}"}));
        EXPECT_EQ(s.file.calls(FileOp::Read), readsAfterOpen);
        EXPECT_EQ(s.file.calls(FileOp::Seek), 0u);
        // The header sent is a separate one: the state's own is left as it was.
        EXPECT_EQ(s.state().pictureHeader.headerSize, 0u);
    }
}

TEST(PreScan, DefaultsWithoutMappingWindowOrPalette) {
    // These records set nothing the scan collects, so the frame stays 100 by 100. The mode still
    // comes out as 7 without any mapping record, and a background mode of 0 means that no such
    // record was met.
    const Scanned scan = Scan([](build::MetafileBuilder &b) {
        b.SetTextColor({1, 2, 3, 0}).Rectangle({5, 6, 7, 8}).SetBkColor({4, 5, 6, 0});
    });
    EXPECT_EQ(scan.calls, (std::vector<std::string>{"StartSection 6 0 0", kDefaultHeader}));
    EXPECT_EQ(scan.windowExtX, 100);
    EXPECT_EQ(scan.windowExtY, 100);
    EXPECT_EQ(scan.mapMode, 7);
    EXPECT_EQ(scan.bkMode, 0u);
}

// ---------------------------------------------------------------------------
// Mapping modes and windows

struct FrameCase {
    // Also becomes the last part of the test's name, so it must be unique within its suite
    // instance and hold only letters, digits and underscores.
    const char *label;
    Records records;
    std::string header;
    int32_t windowExtX;
    int32_t windowExtY;
};

// Failures name the case by its label.
void PrintTo(const FrameCase &c, std::ostream *out) { *out << c.label; }

// Adds no set-up of its own; it exists so that the mapping-mode table and the window table can
// share one test body.
class Frames : public ::testing::TestWithParam<FrameCase> {};

// The extent is checked apart from the header because the two can disagree. It normally equals
// right minus left and bottom minus top: mode 2 gives top 2560 and bottom 0, hence a height of
// -2560. An extent set before a fixed mode is the exception, where the state keeps 800 by 600
// under a header of 1000 by 1000.
TEST_P(Frames, HeaderAndWindowExtent) {
    const FrameCase &c = GetParam();
    const Scanned scan = Scan(c.records);
    EXPECT_EQ(scan.header, c.header);
    EXPECT_EQ(scan.windowExtX, c.windowExtX);
    EXPECT_EQ(scan.windowExtY, c.windowExtY);
}

Records MapMode(int16_t mode) {
    // The mode is captured by value because the callback runs long after this function has
    // returned.
    return [mode](build::MetafileBuilder &b) { b.SetMapMode(mode); };
}

// Each fixed mode sets ten inches in its units, y up for all but MM_TEXT;
// the scalable and unknown modes leave the default frame.
INSTANTIATE_TEST_SUITE_P(
    MappingModes, Frames,
    ::testing::Values(
        FrameCase{"Text", MapMode(1), Header(0, 0, 14400, 14400, 1440, 1), 14400, 14400},
        FrameCase{"LoMetric", MapMode(2), Header(0, 2560, 2560, 0, 256, 5), 2560, -2560},
        FrameCase{"HiMetric", MapMode(3), Header(0, 25600, 25600, 0, 2560, 5), 25600, -25600},
        FrameCase{"LoEnglish", MapMode(4), Header(0, 1000, 1000, 0, 100, 5), 1000, -1000},
        FrameCase{"HiEnglish", MapMode(5), Header(0, 10000, 10000, 0, 1000, 5), 10000, -10000},
        FrameCase{"Twips", MapMode(6), Header(0, 14400, 14400, 0, 1440, 5), 14400, -14400},
        FrameCase{"Isotropic", MapMode(7), kDefaultHeader, 100, 100},
        FrameCase{"Anisotropic", MapMode(8), kDefaultHeader, 100, 100},
        FrameCase{"Zero", MapMode(0), kDefaultHeader, 100, 100},
        FrameCase{"Unknown9", MapMode(9), kDefaultHeader, 100, 100},
        FrameCase{"Negative", MapMode(-1), kDefaultHeader, 100, 100}),
    [](const auto &tested) { return std::string(tested.param.label); });

// Only the first mapping mode counts; the second is passed over whole, words
// after its mode included.
void TwoMappingModes(build::MetafileBuilder &b) {
    // The second mode record carries two words more than it needs. If the reader stepped over the
    // mode alone, it would take those words for the start of a record and miss the origin that
    // follows. With the origin found, left and top become 10 and 20 while right and bottom stay at
    // mode 4's 1000 and 0.
    b.SetMapMode(4).Record(META_SETMAPMODE, {2, 0x020C, 0}).SetWindowOrg(10, 20);
}

// An extent is added to the origin whichever comes first: 5,7 with 800 by 600 ends at 805,607. An
// origin alone leaves right and bottom in place, so 10,20 shrinks the default to 90 by 80. Order
// matters around a fixed mode: an origin after mode 4 replaces top, giving a height of 0 - 20 =
// -20, while an origin before it has its y moved to the bottom, giving 20 - 1000 = -980.
INSTANTIATE_TEST_SUITE_P(
    Windows, Frames,
    ::testing::Values(
        FrameCase{"OriginThenExtent",
                  [](build::MetafileBuilder &b) { b.SetWindowOrg(0, 0).SetWindowExt(800, 600); },
                  Header(0, 0, 800, 600, 72, 1), 800, 600},
        FrameCase{"NegativeHeight",
                  [](build::MetafileBuilder &b) { b.SetWindowOrg(0, 0).SetWindowExt(800, -600); },
                  Header(0, 0, 800, -600, 72, 5), 800, -600},
        FrameCase{"ExtentFromTheOrigin",
                  [](build::MetafileBuilder &b) { b.SetWindowOrg(5, 7).SetWindowExt(800, 600); },
                  Header(5, 7, 805, 607, 72, 1), 800, 600},
        FrameCase{"OriginAfterExtent",
                  [](build::MetafileBuilder &b) { b.SetWindowExt(800, 600).SetWindowOrg(10, 20); },
                  Header(10, 20, 810, 620, 72, 1), 800, 600},
        FrameCase{"OriginAlone", [](build::MetafileBuilder &b) { b.SetWindowOrg(10, 20); },
                  Header(10, 20, 100, 100, 72, 1), 90, 80},
        FrameCase{"OriginBelowTheDefaultBottom",
                  [](build::MetafileBuilder &b) { b.SetWindowOrg(0, 150); },
                  Header(0, 150, 100, 100, 72, 5), 100, -50},
        FrameCase{
            "LastExtentCounts",
            [](build::MetafileBuilder &b) { b.SetWindowExt(800, 600).SetWindowExt(400, 300); },
            Header(0, 0, 400, 300, 72, 1), 400, 300},
        FrameCase{"ExtentInAnisotropic",
                  [](build::MetafileBuilder &b) { b.SetMapMode(8).SetWindowExt(800, 600); },
                  Header(0, 0, 800, 600, 72, 1), 800, 600},
        FrameCase{"ExtentIgnoredInHiMetric",
                  [](build::MetafileBuilder &b) { b.SetMapMode(3).SetWindowExt(800, 600); },
                  Header(0, 25600, 25600, 0, 2560, 5), 25600, -25600},
        FrameCase{"ExtentIgnoredInAnUnknownMode",
                  [](build::MetafileBuilder &b) { b.SetMapMode(9).SetWindowExt(800, 600); },
                  kDefaultHeader, 100, 100},
        FrameCase{"OriginInAFixedMode",
                  [](build::MetafileBuilder &b) { b.SetMapMode(4).SetWindowOrg(10, 20); },
                  Header(10, 20, 1000, 0, 100, 5), 990, -20},
        FrameCase{"OriginBeforeAFixedMode",
                  [](build::MetafileBuilder &b) { b.SetWindowOrg(10, 20).SetMapMode(4); },
                  Header(10, 1000, 1000, 20, 100, 5), 990, -980},
        FrameCase{"ExtentBeforeAFixedMode",
                  [](build::MetafileBuilder &b) { b.SetWindowExt(800, 600).SetMapMode(4); },
                  Header(0, 1000, 1000, 0, 100, 5), 800, 600},
        FrameCase{"SecondMappingModeIgnored", TwoMappingModes, Header(10, 20, 1000, 0, 100, 5), 990,
                  -20}),
    [](const auto &tested) { return std::string(tested.param.label); });

TEST(PreScan, OnlyTheFirstMappingModeIsKept) {
    const Scanned scan = Scan([](build::MetafileBuilder &b) {
        // The palette comes after the ignored mode on purpose: finding it shows that the scan went
        // on past the second mode record and did not stop there.
        b.SetMapMode(4).SetMapMode(2).CreatePalette({{9, 8, 7, 0}});
    });
    EXPECT_EQ(scan.mapMode, 4);
    EXPECT_EQ(scan.header, Header(0, 1000, 1000, 0, 100, 6));
    EXPECT_NE(std::find(scan.calls.begin(), scan.calls.end(), "PaletteEntry 9 8 7"),
              scan.calls.end());
}

// ---------------------------------------------------------------------------
// Palettes

TEST(Palettes, EachPaletteIsSentInFileOrderBeforeTheHeader) {
    struct Case {
        const char *label;
        Records records;
        std::vector<std::string> calls;
    };
    // A palette alone changes the flags from 1 to 2 and leaves the default frame, even when it has
    // no entries.
    const std::string paletteHeader = Header(0, 0, 100, 100, 72, 2);
    for (const Case &c : {
             Case{"three entries",
                  [](build::MetafileBuilder &b) {
                      // The fourth byte differs from entry to entry, yet the calls carry three
                      // values only: 1 2 3 is sent with no trace of 0x40.
                      b.CreatePalette({{1, 2, 3, 0x40}, {255, 0, 128, 1}, {7, 8, 9, 2}});
                  },
                  {"StartSection 6 0 0", "StartPalette", "PaletteEntry 1 2 3",
                   "PaletteEntry 255 0 128", "PaletteEntry 7 8 9", "EndPalette", paletteHeader}},
             Case{"no entries",
                  [](build::MetafileBuilder &b) { b.CreatePalette({}); },
                  {"StartSection 6 0 0", "StartPalette", "EndPalette", paletteHeader}},
             Case{"two palettes",
                  [](build::MetafileBuilder &b) {
                      // The mode sits between the palettes to show that the header waits for the
                      // whole scan. It is sent once, after the second palette, and reflects both
                      // palettes and the mode.
                      b.CreatePalette({{1, 1, 1, 0}}).SetMapMode(4).CreatePalette({{2, 2, 2, 0}});
                  },
                  {"StartSection 6 0 0", "StartPalette", "PaletteEntry 1 1 1", "EndPalette",
                   "StartPalette", "PaletteEntry 2 2 2", "EndPalette",
                   Header(0, 1000, 1000, 0, 100, 6)}},
         }) {
        SCOPED_TRACE(c.label);
        // Comparing the whole list fixes the order and also rules out extra or repeated calls.
        EXPECT_EQ(Scan(c.records).calls, c.calls);
    }
}

// Counting every record the scan reads, consumed or skipped: the 50th is
// still seen, the 51st is not.
TEST(PreScan, FiftyRecordsAtMost) {
    // Mixes five kinds of record so that the limit cannot depend on one kind being counted. None
    // of them touches the palette or the mapping mode, so the header changes only through the
    // record placed after them.
    const auto fillers = [](build::MetafileBuilder &b, int count) {
        for (int i = 0; i < count; ++i) {
            switch (i % 5) {
            case 0: b.SetBkColor({1, 1, 1, 0}); break;
            case 1: b.IntersectClipRect({0, 0, 5, 5}); break;
            case 2: b.SetViewportExt(10, 10); break;
            case 3: b.Rectangle({0, 0, 1, 1}); break;
            default: b.Record(0x0001, {1, 2, 3}); break;
            }
        }
    };
    struct Case {
        int before;
        bool seen;
    };
    // With 49 fillers the record under test is number 50 and is still seen; with 50 it is number
    // 51 and is not.
    for (const Case &c : {Case{49, true}, Case{50, false}}) {
        SCOPED_TRACE(c.before);
        // The palette and the mode are tried in separate streams. Written one after the other
        // behind 49 fillers, the second would be record 51 and would be missed whatever its kind.
        const Scanned palette = Scan([&](build::MetafileBuilder &b) {
            fillers(b, c.before);
            b.CreatePalette({{1, 2, 3, 0}});
        });
        EXPECT_EQ(palette.header, c.seen ? Header(0, 0, 100, 100, 72, 2) : kDefaultHeader);
        const Scanned mode = Scan([&](build::MetafileBuilder &b) {
            fillers(b, c.before);
            b.SetMapMode(4);
        });
        EXPECT_EQ(mode.header, c.seen ? Header(0, 1000, 1000, 0, 100, 5) : kDefaultHeader);
        // When the mode record lies beyond the limit, the state holds the default 7.
        EXPECT_EQ(mode.mapMode, c.seen ? 4 : 7);
    }
}

// ---------------------------------------------------------------------------
// Background and coordinate modes

TEST(PreScan, BackgroundModeOneIsTransparentAnythingElseOpaque) {
    struct Case {
        const char *label;
        Records records;
        uint32_t bkMode;
    };
    for (const Case &c : {
             // Without a record the value is 0, whereas a record whose mode is 0 yields 2. The two
             // cases must stay distinct.
             Case{"none", [](build::MetafileBuilder &) {}, 0},
             Case{"1", [](build::MetafileBuilder &b) { b.SetBkMode(1); }, 1},
             Case{"2", [](build::MetafileBuilder &b) { b.SetBkMode(2); }, 2},
             Case{"3", [](build::MetafileBuilder &b) { b.SetBkMode(3); }, 2},
             Case{"0", [](build::MetafileBuilder &b) { b.SetBkMode(0); }, 2},
             Case{"last counts", [](build::MetafileBuilder &b) { b.SetBkMode(2).SetBkMode(1); }, 1},
         }) {
        SCOPED_TRACE(c.label);
        const Scanned scan = Scan(c.records);
        EXPECT_EQ(scan.bkMode, c.bkMode);
        // The first slice opens with it, before any record is read again.
        const std::vector<std::string> &slice = scan.firstSlice;
        // Stops the case here if the slice is too short, since the next line indexes the third
        // call.
        ASSERT_GE(slice.size(), 3u);
        EXPECT_EQ(slice[2], "SetGraphicAttribute GA_BKMODE 4 {" + std::to_string(c.bkMode) + "}");
    }
}

// The record's size decides where the next record starts, whatever words
// follow the mode.
TEST(PreScan, BackgroundModeRecordsOfAnyLengthAreFollowed) {
    // The first element spells out its type so that the list's type can be deduced; the others may
    // then be plain braces. The lengths run from one word, just the mode, to six.
    for (const std::vector<uint16_t> &words :
         {std::vector<uint16_t>{3}, {3, 0}, {3, 0x00F7, 0x0300}, {3, 1, 2, 3, 4, 5}}) {
        SCOPED_TRACE(words.size());
        const Scanned scan = Scan([&](build::MetafileBuilder &b) {
            // The palette stands directly behind the record under test, so it is found only if the
            // reader lands exactly on its first byte. Mode 3 is not 1 and therefore counts as 2.
            b.Record(META_SETBKMODE, words).CreatePalette({{4, 5, 6, 0}});
        });
        EXPECT_EQ(scan.bkMode, 2u);
        EXPECT_EQ(scan.calls, (std::vector<std::string>{"StartSection 6 0 0", "StartPalette",
                                                        "PaletteEntry 4 5 6", "EndPalette",
                                                        Header(0, 0, 100, 100, 72, 2)}));
    }
}

// Only mode 1 is sent as 0. Modes 2 and 0 are both sent as 1, while a stream with no such record
// gets the same 0 as mode 1.
TEST(PreScan, CoordinateModeOfTheLastRecordIsSentAtTheFirstSlice) {
    struct Case {
        const char *label;
        Records records;
        uint32_t relAbs;
    };
    for (const Case &c : {
             Case{"none", [](build::MetafileBuilder &) {}, 0},
             Case{"1", [](build::MetafileBuilder &b) { b.SetRelAbs(1); }, 0},
             Case{"2", [](build::MetafileBuilder &b) { b.SetRelAbs(2); }, 1},
             Case{"0", [](build::MetafileBuilder &b) { b.SetRelAbs(0); }, 1},
             Case{"2 then 1", [](build::MetafileBuilder &b) { b.SetRelAbs(2).SetRelAbs(1); }, 0},
             Case{"1 then 2", [](build::MetafileBuilder &b) { b.SetRelAbs(1).SetRelAbs(2); }, 1},
         }) {
        SCOPED_TRACE(c.label);
        const Scanned scan = Scan(c.records);
        // Guards the index below, which relies on this attribute being the very first call of the
        // slice.
        ASSERT_FALSE(scan.firstSlice.empty());
        EXPECT_EQ(scan.firstSlice[0],
                  "SetGraphicAttribute GA_RELABS 4 {" + std::to_string(c.relAbs) + "}");
    }
}

// ---------------------------------------------------------------------------
// The reader

TEST(PreScan, ReaderGoesBackToWhereTheSectionFoundIt) {
    build::MetafileBuilder b;
    b.CreatePalette({{1, 2, 3, 0}});
    // Taken between the two records, so it is the byte offset at which the mapping-mode record
    // starts.
    const uint32_t second = b.Offset();
    b.SetMapMode(4).SetWindowOrg(1, 2).SetBkMode(2).SetRelAbs(2).Rectangle({1, 2, 3, 4}).Eof();
    {
        SCOPED_TRACE("from the first record");
        StreamSession s(b);
        s.Start();
        // The first record starts right after the 18-byte metafile header. The scan has read on
        // past it, so this position shows that the reader was put back.
        EXPECT_EQ(s.Tell(), 18u);
    }
    {
        SCOPED_TRACE("from the second record");
        StreamSession s(b);
        // Opens without Start, because the reader has to be moved after the open and before the
        // section runs.
        ASSERT_EQ(s.session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
        // Move the reader with a checkpoint of our own making.
        host::Checkpoint at = s.session.Save();
        const uint32_t position = second;
        // The reader's position occupies the first four bytes of the save area. Copying bytes
        // avoids any demand on that buffer's alignment, and the rest of the checkpoint stays as
        // Save wrote it.
        std::memcpy(at.saveArea.data(), &position, sizeof position);
        s.session.Restore(at);
        s.session.Section();
        EXPECT_EQ(s.Tell(), position);
        // The scan started there: no palette, the mapping mode seen.
        EXPECT_TRUE(Only(s.recorder().calls, RTN_START_PALETTE).empty());
        // Rules out an empty scan: the palette is missing because it was behind the start, not
        // because nothing was read.
        EXPECT_EQ(s.state().mapMode, 4);
    }
}

// A record whose size cannot carry the reader forwards within the stream
// ends the scan as the end record would: nothing after it is taken, and the
// header keeps what was learnt before it.
TEST(PreScan, StopsAtARecordThatWouldNotMoveForwards) {
    struct Case {
        const char *label;
        // The size the record claims for itself, in 16-bit words. Three is the smallest that
        // works, as the size field takes two words and the function number one.
        uint32_t words;
        bool stops;
    };
    // The bad record starts after a palette of one entry (18 + 14 bytes).
    const uint32_t start = 18 + 14;
    // The last two sizes are picked for 32-bit arithmetic. From offset 32, 2147483632 words end at
    // exactly 4294967296, which wraps to 0, and all ones would wrap to offset 30, behind the
    // record. Both would send the reader backwards, so they must end the scan. The subtraction is
    // done in 64 bits, and its half fits the 32-bit field.
    for (const Case &c :
         {Case{"0 words", 0, true}, Case{"1 word", 1, true}, Case{"2 words", 2, true},
          Case{"3 words", 3, false}, Case{"ends at 4 GiB", (0x100000000u - start) / 2, true},
          Case{"all ones", 0xFFFFFFFFu, true}}) {
        SCOPED_TRACE(c.label);
        build::MetafileBuilder b;
        b.CreatePalette({{1, 2, 3, 0}});
        // Ties the arithmetic in the table to the builder's real layout. If the palette's length
        // changed, the 4 GiB case would no longer end on the boundary.
        ASSERT_EQ(b.Offset(), start);
        // The mode and the second palette are bait: they may show up only when the claimed size of
        // three words leads the reader on to them.
        b.RecordWithSize(c.words, 0x0001).SetMapMode(4).CreatePalette({{4, 5, 6, 0}}).Eof();
        StreamSession s(b);
        s.Start();
        // The reader goes back to the first record whether the scan stopped early or ran through
        // to the end record.
        EXPECT_EQ(s.Tell(), 18u);
        std::vector<std::string> expected = {"StartSection 6 0 0", "StartPalette",
                                             "PaletteEntry 1 2 3", "EndPalette"};
        if (c.stops) {
            // The flags stay 2 from the first palette, and the frame stays at the default because
            // mode 4 was never reached.
            expected.push_back(Header(0, 0, 100, 100, 72, 2));
        } else {
            for (const char *call : {"StartPalette", "PaletteEntry 4 5 6", "EndPalette"})
                expected.push_back(call);
            expected.push_back(Header(0, 1000, 1000, 0, 100, 6));
        }
        EXPECT_EQ(Summaries(s.recorder().calls), expected);
    }
}

} // namespace
