// Opening and closing a stream: the file-type codes and their variants, the
// format information handed to the host, the metafile header, the object
// table and what the open allocates, and calls that come out of order.
#include <gtest/gtest.h>

#include <cstring>

#include "input/read_buffer.h"
#include "support/stream_session.h"

using namespace wmfs;
using namespace wmfs::test;
using host::FileOp;
namespace heap = wmfs::heap_testing;

namespace {

// What the section sends for a picture handed over as native; the default header below is what it
// sends when the records are to be read instead. Comparing the whole string checks the scale
// fields together with the rest.
const std::string kNativeHeader =
    "SetPictureHeader {48,0,0,10000,10000,1000,1000,1,16777215,0,16777215,0}";
const std::string kDefaultHeader = "SetPictureHeader {48,0,0,100,100,72,72,1,50331647,0,0,0}";
// A native picture is over in one slice: no brush or drawing call is made, and the end notice
// comes at once.
const std::vector<std::string> kNativeSlice = {"SetGraphicAttribute GA_BKMODE 4 {0}",
                                               "NotifyBreak BREAK_END 0"};
// The slice for RectanglePicture when its records are read. It stops at BREAK_DRAWN, so the
// end-of-file record is left for a later slice and BREAK_END does not appear here.
const std::vector<std::string> kRectangleSlice = {
    "SetGraphicAttribute GA_RELABS 4 {0}", "SetGraphicAttribute GA_BRUSH 12 {1,0,0}",
    "SetGraphicAttribute GA_BKMODE 4 {0}", "DrawGraphicObject GO_RECTANGLE 16 {10,20,30,40}",
    "NotifyBreak BREAK_DRAWN 0"};

build::MetafileBuilder RectanglePicture() {
    build::MetafileBuilder b;
    b.Rectangle({10, 20, 30, 40}).Eof();
    return b;
}

// Overwrites part of a file image and returns the result. The vector is taken by value, so the
// caller's bytes stay as they were. The copy never grows the vector: at plus the patch's size must
// not exceed the size of bytes.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at,
                             const std::vector<uint8_t> &patch) {
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
}

// Returns only what Section itself sends. The recorder's list keeps growing, so its length is
// noted first and the tail from that index is copied out; calls recorded earlier stay in the list.
std::vector<std::string> SectionCalls(StreamSession &s) {
    const size_t before = s.recorder().calls.size();
    s.session.Section();
    const auto &calls = s.recorder().calls;
    return Summaries(std::vector<HostCall>(calls.begin() + static_cast<long>(before), calls.end()));
}

// ---------------------------------------------------------------------------
// Variants

struct VariantCase {
    const char *label;
    uint16_t code;
    build::Framing framing;
    const char *name;
    // Expected outcome: true if the open hands the picture to the host as it is, without an object
    // table or a work area.
    bool native;
};

// Failures name the case by its label.
void PrintTo(const VariantCase &c, std::ostream *out) { *out << c.label; }

class Variants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variants, CodeAndFramingChooseTheVariant) {
    const VariantCase &c = GetParam();
    StreamSession s(RectanglePicture(), c.framing);
    // Taken once the session exists, so that blocks it already holds drop out of the difference
    // and only those of the open are counted.
    const long liveBefore = heap::LiveBlocks();
    FilterInfo info{};
    ASSERT_EQ(s.session.Open(c.code, &info), WMFS_STATUS_OK);
    EXPECT_STREQ(info.name, c.name);
    EXPECT_EQ(s.state().nativePicture != 0, c.native);
    // A native picture gets no object table (nor anything else).
    EXPECT_EQ(heap::LiveBlocks() - liveBefore, c.native ? 0 : 2);

    // Element 0 is the StartSection call, so the picture header is element 1.
    EXPECT_EQ(SectionCalls(s)[1], c.native ? kNativeHeader : kDefaultHeader);
    EXPECT_EQ(s.Slice(), c.native ? kNativeSlice : kRectangleSlice);
}

// Code 1508 gives a native picture with either framing. For code 5000 the framing decides: with
// the placeable key, both the name and the handling become those of 1508.
INSTANTIATE_TEST_SUITE_P(
    Codes, Variants,
    ::testing::Values(VariantCase{"Code1508", FILE_TYPE_WINDOWS_METAFILE, build::Framing::Plain,
                                  "Windows Meta File", true},
                      VariantCase{"Code1508Placeable", FILE_TYPE_WINDOWS_METAFILE,
                                  build::Framing::Placeable, "Windows Meta File", true},
                      VariantCase{"Code5000", FILE_TYPE_WORD_METAFILE, build::Framing::Plain,
                                  "Word for Windows Meta File", false},
                      VariantCase{"Code5000Placeable", FILE_TYPE_WORD_METAFILE,
                                  build::Framing::Placeable, "Windows Meta File", true},
                      VariantCase{"Code5006", FILE_TYPE_WORD6_PICTURE, build::Framing::Prefix8,
                                  "Word for Windows 6 Meta Picture", false}),
    [](const auto &tested) { return std::string(tested.param.label); });

TEST(Variants, Code1508ReadsNothing) {
    StreamSession s(RectanglePicture());
    s.Start(FILE_TYPE_WINDOWS_METAFILE);
    s.Slice();
    // The three counters are unsigned, so their sum is zero only if none of the operations took
    // place.
    EXPECT_EQ(s.file.calls(FileOp::Read) + s.file.calls(FileOp::Seek) + s.file.calls(FileOp::Tell),
              0u);
}

TEST(Variants, PlaceableKeyIsReadThenTheReaderGoesBackToTheStart) {
    StreamSession s(RectanglePicture(), build::Framing::Placeable);
    ASSERT_EQ(s.session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    EXPECT_GE(s.file.calls(FileOp::Read), 1u);
    // This is the reader's own position, not the host file's: whatever was read to look for the
    // key must be given back, so that reading resumes at byte 0.
    EXPECT_EQ(BufTell(s.session.reader()), 0u);
}

// Any difference from the key, in any of its four bytes, makes the file a
// metafile read from position 0. The header size those bytes give is
// negative, so the first record follows the 16 bytes always read.
TEST(Variants, NearlyTheKeyIsAMetafileReadFromTheStart) {
    build::MetafileBuilder b = RectanglePicture();
    // Bytes 2 and 3 hold the header size, low byte first. The starts below make it 0x9BC6, 0x9AC6
    // or 0x9A00, all with the top bit set and so negative as 16-bit values. An 8-word header puts
    // the rectangle at byte 16, where the reader then looks for it.
    b.HeaderWords(8);
    for (const std::vector<uint8_t> &start : {std::vector<uint8_t>{0xD7, 0xCD, 0xC6, 0x9B},
                                              {0x00, 0xCD, 0xC6, 0x9A},
                                              {0xD7, 0x00, 0xC6, 0x9A},
                                              {0xD7, 0xCD, 0x00, 0x9A}}) {
        SCOPED_TRACE(::testing::PrintToString(start));
        StreamSession s(Patched(b.Bytes(), 0, start));
        s.Start(FILE_TYPE_WORD_METAFILE);
        EXPECT_FALSE(s.state().nativePicture);
        EXPECT_EQ(s.Slice(), kRectangleSlice);
    }
}

// The eight bytes in front of a 5006 picture are never looked at, even when
// they hold the placeable key.
TEST(Variants, Code5006SkipsItsPrefixWhateverItHolds) {
    // The patch fills the whole prefix: the four key bytes and four more. Had the key been
    // recognised, the name would be "Windows Meta File" and the slice the native one.
    StreamSession s(Patched(RectanglePicture().Bytes(build::Framing::Prefix8), 0,
                            {0xD7, 0xCD, 0xC6, 0x9A, 0x01, 0x00, 0xFF, 0xFF}));
    FilterInfo info{};
    ASSERT_EQ(s.session.Open(FILE_TYPE_WORD6_PICTURE, &info), WMFS_STATUS_OK);
    EXPECT_STREQ(info.name, "Word for Windows 6 Meta Picture");
    // The prefix is 8 bytes and the standard header 9 words, or 18 bytes, so the first record
    // starts at byte 26.
    EXPECT_EQ(s.Tell(), 8u + 18u);
    s.session.Section();
    EXPECT_EQ(s.Slice(), kRectangleSlice);
}

TEST(Variants, UnknownCodesAreRefusedAndLeaveTheInformationAlone) {
    // The list holds the direct neighbours of 1508 and 5000. Code 5001 also shows that the codes
    // between 5000 and 5006 are not accepted as a range.
    for (uint16_t code : {uint16_t{0}, uint16_t{1507}, uint16_t{1509}, uint16_t{4999},
                          uint16_t{5001}, uint16_t{5009}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(code);
        StreamSession s(RectanglePicture());
        const long liveBefore = heap::LiveBlocks();
        FilterInfo info;
        // A filler other than zero makes any write show up, even one that merely clears the
        // structure.
        std::memset(&info, 0x5A, sizeof info);
        FilterInfo untouched = info;
        EXPECT_EQ(s.session.Open(code, &info), WMFS_STATUS_UNKNOWN_FILE_TYPE);
        EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
        EXPECT_EQ(heap::LiveBlocks(), liveBefore);
        // The code is refused before the file is touched.
        EXPECT_EQ(s.file.calls(FileOp::Read), 0u);
        // No stream is open: the section and the slices do nothing.
        s.session.Section();
        s.session.Read();
        EXPECT_TRUE(s.recorder().calls.empty());
    }
}

// A file too short for its header is not refused: the missing bytes read
// as all ones, and the picture is empty.
TEST(Variants, ShortFilesOpenAsEmptyPictures) {
    // The three-byte file is the start of the placeable key. Its fourth byte reads as 0xFF instead
    // of 0x9A, so the key does not match and the picture keeps the Word name. The six-byte file
    // breaks off after announcing a header of 9 words.
    for (const std::vector<uint8_t> &bytes :
         {std::vector<uint8_t>{}, {0xD7, 0xCD, 0xC6}, {0x01, 0x00, 0x09, 0x00, 0x00, 0x03}}) {
        SCOPED_TRACE(bytes.size());
        StreamSession s(bytes);
        FilterInfo info{};
        ASSERT_EQ(s.session.Open(FILE_TYPE_WORD_METAFILE, &info), WMFS_STATUS_OK);
        EXPECT_STREQ(info.name, "Word for Windows Meta File");
        EXPECT_EQ(SectionCalls(s),
                  (std::vector<std::string>{"StartSection 6 0 0", kDefaultHeader}));
        EXPECT_EQ(s.Slice(), (std::vector<std::string>{"SetGraphicAttribute GA_RELABS 4 {0}",
                                                       "SetGraphicAttribute GA_BRUSH 12 {1,0,0}",
                                                       "SetGraphicAttribute GA_BKMODE 4 {0}",
                                                       "NotifyBreak BREAK_END 0"}));
    }
}

// ---------------------------------------------------------------------------
// The format information

TEST(FilterInformation, ExactBytesAndNothingPastTheName) {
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
        // Room past the structure too, to see that nothing beyond it is written.
        alignas(FilterInfo) uint8_t area[sizeof(FilterInfo) + 12];
        std::memset(area, 0xEE, sizeof area);
        ASSERT_EQ(s.session.api().StreamOpen(s.session.reader(), c.code, 0,
                                             reinterpret_cast<FilterInfo *>(area),
                                             s.session.instance()),
                  WMFS_STATUS_OK);
        const std::vector<uint8_t> fixed(area, area + 8);
        EXPECT_EQ(fixed, (std::vector<uint8_t>{6, 0, 0, 0, 0x00, 0x01, 0x03, 0x00}));
        // The name with its terminating NUL, and nothing after it: neither the
        // rest of the 41-byte name field, which is the host's own, nor past it.
        EXPECT_EQ(std::memcmp(area + 8, c.name.c_str(), c.name.size() + 1), 0);
        const size_t written = 8 + c.name.size() + 1;
        for (size_t i = written; i < sizeof area; ++i)
            EXPECT_EQ(area[i], 0xEE) << "byte " << i << " after the name's terminator was written";
        s.session.api().StreamClose(s.session.reader(), s.session.instance());
    }
}

// ---------------------------------------------------------------------------
// The metafile header

struct HeaderSizeCase {
    const char *label;
    // The value that ends up in the size field. The cases from 0x8000 up stand for negative sizes.
    uint16_t headerWords;
    build::Framing framing;
    // Byte offset from the start of the file, including the prefix if there is one.
    uint32_t firstRecord;
};

// Failures name the case by its label.
void PrintTo(const HeaderSizeCase &c, std::ostream *out) { *out << c.label; }

class HeaderSizes : public ::testing::TestWithParam<HeaderSizeCase> {};

// The expected offset is twice the header's words, but at least 16, plus 8 after a prefix. So 12
// words give 24, or 32 behind a prefix, while 5 words, 0 and the negative sizes all give 16. The
// slice at the end confirms that a record is really found there.
TEST_P(HeaderSizes, FirstRecordFollowsTheHeaderWords) {
    const HeaderSizeCase &c = GetParam();
    build::MetafileBuilder b = RectanglePicture();
    const bool negative = c.headerWords >= 0x8000;
    // The builder lays out 8 words for a negative size; the size field then
    // gets the negative value itself.
    b.HeaderWords(negative ? 8 : c.headerWords);
    std::vector<uint8_t> bytes = b.Bytes(c.framing);
    const size_t headerStart = c.framing == build::Framing::Prefix8 ? 8 : 0;
    // The size is the second word of the header and is stored low byte first: 0x8000 becomes 00 80
    // at headerStart + 2.
    if (negative)
        bytes = Patched(
            bytes, headerStart + 2,
            {static_cast<uint8_t>(c.headerWords), static_cast<uint8_t>(c.headerWords >> 8)});
    // The bytes already contain their framing, so none is passed here; the file-type code below
    // has to match it.
    StreamSession s(bytes);
    const uint16_t code =
        c.framing == build::Framing::Prefix8 ? FILE_TYPE_WORD6_PICTURE : FILE_TYPE_WORD_METAFILE;
    ASSERT_EQ(s.session.Open(code), WMFS_STATUS_OK);
    EXPECT_EQ(s.Tell(), c.firstRecord);
    s.session.Section();
    EXPECT_EQ(s.Slice(), kRectangleSlice);
}

INSTANTIATE_TEST_SUITE_P(
    Words, HeaderSizes,
    ::testing::Values(HeaderSizeCase{"Standard9", 9, build::Framing::Plain, 18},
                      HeaderSizeCase{"Longer12", 12, build::Framing::Plain, 24},
                      HeaderSizeCase{"Exactly8", 8, build::Framing::Plain, 16},
                      HeaderSizeCase{"Shorter5", 5, build::Framing::Plain, 16},
                      HeaderSizeCase{"Zero", 0, build::Framing::Plain, 16},
                      HeaderSizeCase{"Negative8000", 0x8000, build::Framing::Plain, 16},
                      HeaderSizeCase{"NegativeFFFF", 0xFFFF, build::Framing::Plain, 16},
                      HeaderSizeCase{"Longer12AfterPrefix", 12, build::Framing::Prefix8, 32}),
    [](const auto &tested) { return std::string(tested.param.label); });

// The table has as many slots as the header announces (128 for none): that
// many objects are registered before the table has to grow.
TEST(ObjectTable, SlotsFromTheHeaderAnd128ForNone) {
    struct Case {
        uint16_t announced;
        unsigned slots;
    };
    for (const Case &c : {Case{0, 128}, Case{1, 1}, Case{5, 5}, Case{200, 200}}) {
        SCOPED_TRACE(c.announced);
        build::MetafileBuilder b;
        b.Objects(c.announced);
        // Fills the table exactly. The rectangle after it ends the first slice, so the heap can be
        // checked between the last object that fits and the one that does not. With 0 announced,
        // 128 pens fit and the 129th makes the table grow.
        for (unsigned i = 0; i < c.slots; ++i)
            b.CreatePen(0, 1, {});
        b.Rectangle({1, 2, 3, 4});
        b.CreatePen(0, 1, {}).Eof();
        StreamSession s(b);
        s.Start();
        EXPECT_EQ(s.state().objectCapacity, c.slots);
        // Counting restarts after the open, so the ReAlloc calls seen below come from the slices
        // alone.
        heap::Reset();
        s.Slice(); // every slot taken, then the rectangle
        EXPECT_EQ(heap::Calls(heap::Op::ReAlloc), 0u);
        s.Slice(); // one object more
        EXPECT_EQ(heap::Calls(heap::Op::ReAlloc), 1u);
    }
}

// ---------------------------------------------------------------------------
// Running out of memory

struct MemoryFailure {
    const char *label;
    heap::Op op;
    unsigned nth; // the object table's call is the first, the work area's the second
};

// Failures name the case by its label.
void PrintTo(const MemoryFailure &c, std::ostream *out) { *out << c.label; }

class OutOfMemory : public ::testing::TestWithParam<MemoryFailure> {
protected:
    // The heap's counters and the armed failure are shared by all tests. TearDown runs even when
    // an ASSERT ends the test early, so a failure still armed cannot reach the next one.
    void TearDown() override { heap::Reset(); }
};

TEST_P(OutOfMemory, OpenReportsItAndKeepsNothing) {
    const MemoryFailure &c = GetParam();
    StreamSession s(RectanglePicture());
    ASSERT_TRUE(s.session.ready());
    // Reset and armed only once the session is ready, so that nth counts from the first heap call
    // of the open.
    heap::Reset();
    heap::FailNth(c.op, c.nth);
    FilterInfo info{};
    EXPECT_EQ(s.session.Open(FILE_TYPE_WORD_METAFILE, &info), WMFS_STATUS_NO_MEMORY);
    // Disarmed here, since the same instance must open successfully further down.
    heap::FailNth(c.op, 0);
    // Whatever was obtained before the failure has to be given back. When locking the work area
    // fails, for example, both blocks have already been allocated.
    EXPECT_EQ(heap::LiveBlocks(), 0);
    // The name is filled in before memory is requested, so it is there even though the open fails;
    // a refused code leaves the information untouched.
    EXPECT_STREQ(info.name, "Word for Windows Meta File");
    EXPECT_EQ(s.state().objectPositions, nullptr);
    EXPECT_EQ(s.state().objectTableHandle, nullptr);
    EXPECT_EQ(s.state().objectCapacity, 0u);

    // No stream is open, and closing releases nothing twice.
    s.session.Section();
    s.session.Read();
    EXPECT_TRUE(s.recorder().calls.empty());
    const host::FilterApi &api = s.session.api();
    api.StreamClose(s.session.reader(), s.session.instance());
    api.StreamClose(s.session.reader(), s.session.instance());
    EXPECT_EQ(heap::LiveBlocks(), 0);

    // The instance is still good for an open that succeeds.
    ASSERT_EQ(s.session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    s.session.Section();
    s.recorder().calls.clear();
    EXPECT_EQ(s.Slice(), kRectangleSlice);
    s.session.Close();
    EXPECT_EQ(heap::LiveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, OutOfMemory,
                         ::testing::Values(MemoryFailure{"ObjectTableAlloc", heap::Op::Alloc, 1},
                                           MemoryFailure{"ObjectTableLock", heap::Op::Lock, 1},
                                           MemoryFailure{"WorkAreaAlloc", heap::Op::Alloc, 2},
                                           MemoryFailure{"WorkAreaLock", heap::Op::Lock, 2}),
                         [](const auto &tested) { return std::string(tested.param.label); });

// ---------------------------------------------------------------------------
// Calls out of order

class OutOfOrder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.session.ready());
        // Live blocks count from zero after this, so the tests can compare absolute numbers
        // instead of differences.
        heap::Reset();
    }
    void TearDown() override { heap::Reset(); }

    void Close() { s.session.api().StreamClose(s.session.reader(), s.session.instance()); }
    uint16_t Open(uint16_t code) {
        // No information structure is passed: the open has to accept a null pointer there.
        return s.session.api().StreamOpen(s.session.reader(), code, 0, nullptr,
                                          s.session.instance());
    }

    StreamSession s{RectanglePicture()};
};

TEST_F(OutOfOrder, SecondCloseReleasesNothingTwice) {
    ASSERT_EQ(Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    // The two blocks are the object table and the work area.
    EXPECT_EQ(heap::LiveBlocks(), 2);
    Close();
    EXPECT_EQ(heap::LiveBlocks(), 0);
    Close();
    EXPECT_EQ(heap::LiveBlocks(), 0);
    EXPECT_EQ(s.state().objectPositions, nullptr);
    EXPECT_EQ(s.state().objectCapacity, 0u);
}

// Covers a close on a fresh instance, one after a refused open, and a repeated one; none may
// release anything.
TEST_F(OutOfOrder, CloseWithoutOpenAndAfterARefusedOpen) {
    Close();
    EXPECT_EQ(Open(5001), WMFS_STATUS_UNKNOWN_FILE_TYPE);
    Close();
    Close();
    EXPECT_EQ(heap::LiveBlocks(), 0);
}

TEST_F(OutOfOrder, SectionAndReadWithNoOpenStreamDoNothing) {
    const host::FilterApi &api = s.session.api();
    // Used both before any open and after a close. The recorder is not cleared in between, so the
    // second use also shows that opening and closing send the host nothing.
    const auto noStream = [&] {
        EXPECT_EQ(api.StreamSection(s.session.reader(), s.session.instance()), 0);
        EXPECT_EQ(api.StreamRead(s.session.reader(), s.session.instance()), 0);
        EXPECT_TRUE(s.recorder().calls.empty());
    };
    {
        SCOPED_TRACE("never opened");
        noStream();
    }
    ASSERT_EQ(Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    Close();
    {
        SCOPED_TRACE("closed");
        noStream();
    }
    EXPECT_EQ(s.file.calls(FileOp::Read), 1u); // the open's header, and nothing since
}

TEST_F(OutOfOrder, SecondOpenWithoutCloseReleasesTheFirstTable) {
    ASSERT_EQ(Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    EXPECT_EQ(heap::LiveBlocks(), 2);
    ASSERT_EQ(Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    // Still two blocks: if the second open had merely replaced the first stream's handles, four
    // would be live.
    EXPECT_EQ(heap::LiveBlocks(), 2);
    // The second stream works as a first one would.
    s.session.Section();
    s.recorder().calls.clear();
    EXPECT_EQ(s.Slice(), kRectangleSlice);
    // An open that fails releases the earlier stream too.
    EXPECT_EQ(Open(5001), WMFS_STATUS_UNKNOWN_FILE_TYPE);
    EXPECT_EQ(heap::LiveBlocks(), 0);
    ASSERT_EQ(Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    ASSERT_EQ(Open(FILE_TYPE_WINDOWS_METAFILE), WMFS_STATUS_OK);
    // The native open allocates nothing itself, so the drop from two to zero comes from releasing
    // the earlier stream. The close that follows then finds nothing to free.
    EXPECT_EQ(heap::LiveBlocks(), 0);
    Close();
    EXPECT_EQ(heap::LiveBlocks(), 0);
}

} // namespace
