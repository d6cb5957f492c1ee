// Set-up and tear-down through the entry points: the entry table, instances
// and their heap blocks, the routine table and the user words, the guards
// against null arguments, and the names the shared library exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/instance.h"
#include "interface/routines.h"
#include "platform/global_heap.h"
#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
namespace ht = wmfs::heap_testing;

namespace {

// ------------------------------------------------------------------
// Probe routines: one per id the filter calls, each with the signature the
// filter calls it with, noting its id, arguments and user words.

struct ProbeCall {
    int id;
    std::vector<uint32_t> args; // before the user words, record addresses excluded
    // Only whether the address was non-null is kept, because the address itself cannot be written
    // down in a table of expected calls.
    bool hasRecord;
    uint32_t user1;
    uint32_t user2;
};

// Global because a routine is a plain function with no object of its own to write to. Calls pile
// up across streams, so a test that runs several clears the list between them.
std::vector<ProbeCall> gProbeCalls;
// NotifyBreak's answer after a drawing record: 0 gives the whole picture in
// one KyStreamRead, 1 a slice per drawing record.
uint16_t gDrawnAnswer = 0;

using W = uint32_t;

// Every probe ends here, so the list holds the calls in the order the filter made them.
W Note(int id, std::vector<W> args, const void *record, W u1, W u2) {
    W answer = 0;
    // The answer is worked out before the push below, which moves the arguments away. BREAK_END
    // gets 1 whatever gDrawnAnswer says; routines other than NotifyBreak get 0.
    if (id == RTN_NOTIFY_BREAK)
        answer = args[0] == BREAK_END ? 1 : gDrawnAnswer;
    gProbeCalls.push_back({id, std::move(args), record != nullptr, u1, u2});
    return answer;
}

// The second argument is recorded rather than dropped, so the expected lists can demand that it is
// 0.
W WMFS_CALL ProbeNotifyBreak(W code, W zero, W u1, W u2) {
    return Note(RTN_NOTIFY_BREAK, {code, zero}, nullptr, u1, u2);
}
W WMFS_CALL ProbeStartSection(W kind, W a, W b, W u1, W u2) {
    return Note(RTN_START_SECTION, {kind, a, b}, nullptr, u1, u2);
}
// A routine is not told which id it was called for, so the id is a template argument and each id
// gets a function of its own.
template <int Id> W WMFS_CALL ProbeNoArgs(W u1, W u2) { return Note(Id, {}, nullptr, u1, u2); }
W WMFS_CALL ProbePaletteEntry(W r, W g, W b, W u1, W u2) {
    return Note(RTN_PALETTE_ENTRY, {r, g, b}, nullptr, u1, u2);
}
template <int Id> W WMFS_CALL ProbeRecord(const void *record, W u1, W u2) {
    return Note(Id, {}, record, u1, u2);
}
// The area is passed in the record's place, so hasRecord tells whether the filter gave a non-null
// area.
W WMFS_CALL ProbeStartEmbeddedData(void *area, W u1, W u2) {
    return Note(RTN_START_EMBEDDED_DATA, {}, area, u1, u2);
}
// The size is noted as an argument, but the bytes of the record are not looked at.
template <int Id> W WMFS_CALL ProbeCoded(W code, W size, const void *record, W u1, W u2) {
    return Note(Id, {code, size}, record, u1, u2);
}
W WMFS_CALL ProbeBeginEmbedded(W kind, W index, W zero, W u1, W u2) {
    return Note(RTN_BEGIN_EMBEDDED_OBJECT, {kind, index, zero}, nullptr, u1, u2);
}
W WMFS_CALL ProbeEndEmbedded(W kind, W index, W u1, W u2) {
    return Note(RTN_END_EMBEDDED_OBJECT, {kind, index}, nullptr, u1, u2);
}
// Unlike in the two probes above, the constant 0 comes first here and the index second.
W WMFS_CALL ProbePlaceEmbedded(W zero, W index, const void *record, W u1, W u2) {
    return Note(RTN_PLACE_EMBEDDED_OBJECT, {zero, index}, record, u1, u2);
}
W WMFS_CALL ProbeDeclareEmbeddedData(W tag, W size, W v1, W v2, W u1, W u2) {
    return Note(RTN_DECLARE_EMBEDDED_DATA, {tag, size, v1, v2}, nullptr, u1, u2);
}

// An entry point's or a routine's address, as the entry table and the
// routine slots hold it.
template <typename Fn> void *Address(Fn fn) { return reinterpret_cast<void *>(fn); }

// A routine as KySetSoRtn takes it, from a pointer of the type the filter
// calls its id through (named by the caller), so that a probe of another
// signature does not compile: a call through the wrong type is undefined,
// and traps under WebAssembly.
template <typename Fn> void *Routine(std::type_identity_t<Fn> fn) { return Address(fn); }

struct Probe {
    int id;
    void *routine;
};

// Holds the ids of the plain contract only. The extension routines have a table of their own, in
// ExtensionProbe, since tests tell the two groups apart. A row added here needs one in
// ExpectedForEveryRoutinePicture too, or the totals no longer agree.
const std::vector<Probe> &Probes() {
    static const std::vector<Probe> probes = {
        {RTN_NOTIFY_BREAK, Routine<NotifyBreakFn>(&ProbeNotifyBreak)},
        {RTN_START_SECTION, Routine<StartSectionFn>(&ProbeStartSection)},
        {RTN_START_PALETTE, Routine<StartPaletteFn>(&ProbeNoArgs<RTN_START_PALETTE>)},
        {RTN_PALETTE_ENTRY, Routine<PaletteEntryFn>(&ProbePaletteEntry)},
        {RTN_END_PALETTE, Routine<EndPaletteFn>(&ProbeNoArgs<RTN_END_PALETTE>)},
        {RTN_SET_PICTURE_HEADER, Routine<RecordFn>(&ProbeRecord<RTN_SET_PICTURE_HEADER>)},
        {RTN_DRAW_GRAPHIC_OBJECT, Routine<CodedRecordFn>(&ProbeCoded<RTN_DRAW_GRAPHIC_OBJECT>)},
        {RTN_SET_GRAPHIC_ATTRIBUTE, Routine<CodedRecordFn>(&ProbeCoded<RTN_SET_GRAPHIC_ATTRIBUTE>)},
        {RTN_DRAW_TEXT_OBJECT, Routine<CodedRecordFn>(&ProbeCoded<RTN_DRAW_TEXT_OBJECT>)},
        {RTN_SET_TEXT_ATTRIBUTE, Routine<CodedRecordFn>(&ProbeCoded<RTN_SET_TEXT_ATTRIBUTE>)},
        {RTN_DESCRIBE_EMBEDDED_PICTURE,
         Routine<RecordFn>(&ProbeRecord<RTN_DESCRIBE_EMBEDDED_PICTURE>)},
        {RTN_BEGIN_EMBEDDED_OBJECT, Routine<BeginEmbeddedObjectFn>(&ProbeBeginEmbedded)},
        {RTN_END_EMBEDDED_OBJECT, Routine<EndEmbeddedObjectFn>(&ProbeEndEmbedded)},
        {RTN_PLACE_EMBEDDED_OBJECT, Routine<PlaceEmbeddedObjectFn>(&ProbePlaceEmbedded)},
        {RTN_START_EMBEDDED_DATA, Routine<StartEmbeddedDataFn>(&ProbeStartEmbeddedData)},
        {RTN_DECLARE_EMBEDDED_DATA, Routine<DeclareEmbeddedDataFn>(&ProbeDeclareEmbeddedData)},
    };
    return probes;
}

// To have an effect on a stream this must run after KyLocalUp, which puts every slot back to the
// default.
void InstallProbes(void *instance) {
    for (const Probe &probe : Probes())
        KySetSoRtn(static_cast<int16_t>(probe.id), probe.routine, instance);
}

// A picture that makes the filter call every routine above: a palette in the
// pre-scan, a shape, simple and framed text, and an embedded bitmap.
struct EveryRoutinePicture {
    std::vector<uint8_t> bytes;
    uint32_t bitmapAt = 0; // file position of the bitmap's header
    uint32_t bitmapBytes = 0;

    EveryRoutinePicture() {
        // The order of these records decides the order of the arguments in
        // ExpectedForEveryRoutinePicture, so a change here needs one there.
        build::MetafileBuilder b;
        b.CreatePalette({{1, 2, 3, 0}, {4, 5, 6, 0}})
            .Rectangle({1, 2, 3, 4})
            .TextOut(5, 6, "ab")
            .DrawText(0, {1, 2, 3, 4}, "cd");
        // The offset is read before StretchDib appends its record, so it is where that record
        // starts. The bitmap follows after 6 bytes of header, 4 of raster operation, 2 of usage
        // and two boxes of 8, which makes 28.
        const build::DibSpec dib{};
        // Record header, raster operation, usage and the two boxes come first.
        bitmapAt = b.Offset() + 28;
        // Built from the same spec as the record below, so the length expected for the data range
        // follows the spec if that changes.
        bitmapBytes = static_cast<uint32_t>(build::MetafileBuilder::DibBytes(dib).size());
        b.StretchDib({0, 0, 2, 2}, {0, 0, 2, 2}, dib).Eof();
        bytes = b.Bytes();
    }
};

// What each routine receives for that picture: one argument list per call.
struct ExpectedCalls {
    int id;
    // The inner list is one call's arguments. A value of {{}} therefore means one call without
    // arguments, not no calls.
    std::vector<std::vector<uint32_t>> calls;
    // False means that record addresses go unchecked, not that there must be none. The text object
    // row needs this, as it mixes calls that have a size with calls of size 0.
    bool withRecord; // every call carries a record address
};

// The calls for one KyStreamRead over the whole picture, with gDrawnAnswer at 0: 27 in all. The
// palette's entries {1, 2, 3, 0} and {4, 5, 6, 0} arrive without their fourth byte. TAG_DATARANGE
// names the bitmap by its position and length in the file, which is why the picture is passed in.
std::vector<ExpectedCalls> ExpectedForEveryRoutinePicture(const EveryRoutinePicture &picture) {
    return {
        {RTN_NOTIFY_BREAK,
         {{BREAK_DRAWN, 0}, {BREAK_DRAWN, 0}, {BREAK_DRAWN, 0}, {BREAK_END, 0}},
         false},
        {RTN_START_SECTION, {{SECTION_GRAPHICS, 0, 0}}, false},
        {RTN_START_PALETTE, {{}}, false},
        {RTN_PALETTE_ENTRY, {{1, 2, 3}, {4, 5, 6}}, false},
        {RTN_END_PALETTE, {{}}, false},
        {RTN_SET_PICTURE_HEADER, {{}}, true},
        {RTN_DRAW_GRAPHIC_OBJECT, {{GO_RECTANGLE, 16}}, true},
        {RTN_SET_GRAPHIC_ATTRIBUTE, {{GA_RELABS, 4}, {GA_BRUSH, 12}, {GA_BKMODE, 4}}, true},
        {RTN_DRAW_TEXT_OBJECT,
         {{GO_TEXT, 18},
          {GO_FRAMESTART, 36},
          {GO_FRAMETEXT, 4},
          {GO_FRAMETEXTEND, 0},
          {GO_FRAMEEND, 0}},
         false},
        {RTN_SET_TEXT_ATTRIBUTE, {{GA_FRAMEALIGN, 4}}, true},
        {RTN_BEGIN_EMBEDDED_OBJECT, {{EMBEDDED_OBJECT_KIND, 0, 0}}, false},
        {RTN_START_EMBEDDED_DATA, {{}}, true},
        {RTN_DECLARE_EMBEDDED_DATA,
         {{TAG_DATARANGE, 8, picture.bitmapAt, picture.bitmapBytes}, {TAG_DATAEND, 0, 0, 0}},
         false},
        {RTN_DESCRIBE_EMBEDDED_PICTURE, {{}}, true},
        {RTN_END_EMBEDDED_OBJECT, {{EMBEDDED_OBJECT_KIND, 0}}, false},
        {RTN_PLACE_EMBEDDED_OBJECT, {{0, 0}}, true},
    };
}

// For the table above this gives 27, to compare with the calls noted when all probes are installed
// together.
size_t TotalCalls(const std::vector<ExpectedCalls> &expected) {
    size_t total = 0;
    for (const ExpectedCalls &row : expected)
        total += row.calls.size();
    return total;
}

// The opaque pointer the entry points hand out is the address of the FilterInstance itself, so
// tests can look at its fields directly.
FilterInstance &Self(void *instance) { return *static_cast<FilterInstance *>(instance); }

// Copies the bytes, so the result is a snapshot that later writes to the block do not change.
std::vector<uint8_t> BytesOf(const void *block, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(block);
    return {bytes, bytes + size};
}
// Takes the whole object, so comparing two snapshots shows a write to any field without naming the
// fields.
std::vector<uint8_t> InstanceBytes(void *instance) {
    return BytesOf(instance, sizeof(FilterInstance));
}

// One stream's instance and reader over bytes in memory, torn down in the
// host's order.
class Stream {
public:
    // The file member is built before this body runs, so KyLocalUp gets a live host file. Since
    // KyLocalUp resets the routine table, probes are to be installed after the constructor, not
    // before.
    explicit Stream(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
        instance = KyAllocProc();
        KyLocalUp(file.file(), &reader, instance);
    }
    // The order is close, reader, instance: closing needs both of the others, and the instance
    // goes last. If KyLocalUp gave no reader, KyLocalDown is left out but the instance is still
    // freed.
    ~Stream() {
        if (opened)
            KyStreamClose(reader, instance);
        // KyLocalDown hands the host file back through this variable. Nothing needs it here, as
        // the file is a member and goes with the stream.
        HostFile *released = nullptr;
        if (reader != nullptr)
            KyLocalDown(reader, &released);
        KyFreeProc(instance);
    }
    // A copy would hold the same reader and instance and tear them down a second time.
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    uint16_t Open() {
        // Set before the call, so the destructor closes the stream even when the open fails.
        opened = true;
        return KyStreamOpen(reader, FILE_TYPE_WORD_METAFILE, 0, nullptr, instance);
    }
    // Open, section and one slice: the whole picture unless NotifyBreak stops it.
    void Run() {
        // A failed ASSERT returns from Run only. The calling test goes on, and its own checks then
        // see the missing calls.
        ASSERT_EQ(Open(), WMFS_STATUS_OK);
        KyStreamSection(reader, instance);
        KyStreamRead(reader, instance);
    }

    host::MemoryHostFile file;
    void *instance = nullptr;
    ReadBuffer *reader = nullptr;
    bool opened = false;
};

class Lifecycle : public ::testing::Test {
protected:
    // The heap counters and the two globals outlive a test, so each test starts by putting them
    // back.
    void SetUp() override {
        ht::Reset();
        gProbeCalls.clear();
        gDrawnAnswer = 0;
    }
    void TearDown() override {
        // Runs after the test body, when its local streams have been destroyed, so a block still
        // counted here was never freed.
        EXPECT_EQ(ht::LiveBlocks(), 0) << "a block outlived its stream";
        ht::Reset();
    }
};

// ------------------------------------------------------------------
// KyGetRtns

TEST_F(Lifecycle, GetRtnsWritesOnlyTheSlotsItsCountAllows) {
    // A recognisable value that is only compared, never followed. A slot that still holds it was
    // not written.
    void *const sentinel = reinterpret_cast<void *>(uintptr_t{0x5E5E5E5E});
    // The slots that are filled at every count tried, in table order. Slots 15 and 16 are expected
    // to be written as null, which differs from being left alone.
    const void *const always[18] = {Address(&KyStreamOpen),
                                    Address(&KyStreamSection),
                                    Address(&KyStreamRead),
                                    Address(&KyStreamTell),
                                    Address(&KyStreamSeek),
                                    Address(&KyGetInfo),
                                    Address(&KyGetData),
                                    Address(&KySetData),
                                    Address(&KyLocalUp),
                                    Address(&KyLocalDown),
                                    Address(&KyAllocProc),
                                    Address(&KyFreeProc),
                                    Address(&KySetUser),
                                    Address(&KySetSoRtn),
                                    Address(&KyStreamClose),
                                    nullptr,
                                    nullptr,
                                    Address(&KyStreamReadRecord)};

    // The counts stand on both sides of each step. At 18 the fixed slots are written, at 19 slot
    // 18 joins them, and slots 19 to 21 come only together at 22: with 21, slots 19 and 20 would
    // fit but stay untouched.
    for (int count : {18, 19, 20, 21, 22, 23, 48, 0xFFFF}) {
        const auto slotCount = static_cast<uint16_t>(count);
        SCOPED_TRACE("slotCount " + std::to_string(slotCount));
        // Has more slots than are ever filled, so a write beyond slot 21 shows even for a count of
        // 0xFFFF, which is far larger than the array.
        void *table[48];
        for (void *&slot : table)
            slot = sentinel;
        KyGetRtns(table, slotCount);
        for (size_t i = 0; i < 18; ++i)
            EXPECT_EQ(table[i], always[i]) << "slot " << i;
        EXPECT_EQ(table[18], slotCount >= 19 ? Address(&KyDoSpecial) : sentinel);
        for (size_t i = 19; i <= 21; ++i)
            EXPECT_EQ(table[i], slotCount >= 22 ? nullptr : sentinel) << "slot " << i;
        for (size_t i = 22; i < 48; ++i)
            EXPECT_EQ(table[i], sentinel) << "slot " << i;
    }
}

// ------------------------------------------------------------------
// KyAllocProc, KyFreeProc

TEST_F(Lifecycle, AllocProcGivesAZeroedInstanceThatFreeProcReleases) {
    void *instance = KyAllocProc();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ht::LiveBlocks(), 1);
    FilterInstance &self = Self(instance);
    EXPECT_NE(self.handle, nullptr);
    // The handle is non-null by design, so the zero check covers the bytes ahead of it only;
    // whatever follows the handle in the struct is not looked at.
    const size_t before = offsetof(FilterInstance, handle);
    EXPECT_EQ(BytesOf(instance, before), std::vector<uint8_t>(before, 0));

    KyFreeProc(instance);
    EXPECT_EQ(ht::LiveBlocks(), 0);
}

TEST_F(Lifecycle, AllocProcGivesNullWhenTheHeapRefuses) {
    // A refused lock comes after a successful allocation, so it also shows that the allocated
    // block is given back: the live count must be 0 in both cases.
    for (ht::Op op : {ht::Op::Alloc, ht::Op::Lock}) {
        SCOPED_TRACE(op == ht::Op::Alloc ? "alloc fails" : "lock fails");
        ht::Reset();
        ht::FailNth(op, 1);
        EXPECT_EQ(KyAllocProc(), nullptr);
        EXPECT_EQ(ht::LiveBlocks(), 0);
        // The next attempt succeeds: nothing was left in a broken state.
        void *instance = KyAllocProc();
        EXPECT_NE(instance, nullptr);
        KyFreeProc(instance);
        EXPECT_EQ(ht::LiveBlocks(), 0);
    }
}

TEST_F(Lifecycle, FreeProcLeavesABlockWithoutHandleAlone) {
    auto fake = std::make_unique<FilterInstance>();
    // The instance lies in ordinary memory with a null handle, so there is no heap block for
    // KyFreeProc to release. Clearing it with memset also sets any padding, which the comparison
    // of bytes below includes.
    std::memset(fake.get(), 0, sizeof *fake);
    // A non-zero word, so that clearing the instance would show as a change.
    fake->userWord1 = 0x1234;
    const std::vector<uint8_t> before = InstanceBytes(fake.get());
    KyFreeProc(fake.get());
    EXPECT_EQ(InstanceBytes(fake.get()), before);
}

// Every heap operation of a whole stream failing in turn: whatever fails,
// the host's teardown leaves no block behind.
TEST_F(Lifecycle, NoBlockOutlivesAStreamWhateverAllocationFails) {
    const EveryRoutinePicture picture;
    // The file and session are local to the lambda, so their teardown is over when it returns and
    // live blocks can be counted right after. A failed open is an expected outcome here and is
    // passed over without a check.
    auto runStream = [&picture] {
        host::MemoryHostFile file(picture.bytes);
        host::Session session(file.file());
        session.recorder().answer = host::AnswerAtEndOnly();
        if (session.Open(FILE_TYPE_WORD_METAFILE) == WMFS_STATUS_OK) {
            session.Section();
            session.ReadToEnd(100);
        }
    };
    for (ht::Op op : {ht::Op::Alloc, ht::Op::Lock}) {
        ht::Reset();
        runStream();
        // A run without failures counts the operations, and each of them then fails in a run of
        // its own: with 5 calls, runs 1 to 5 fail the first to the fifth. New allocations in the
        // filter are covered without a change here.
        const unsigned calls = ht::Calls(op);
        ASSERT_GE(calls, 3u) << "instance, reader and object table at least";
        for (unsigned n = 1; n <= calls; ++n) {
            SCOPED_TRACE((op == ht::Op::Alloc ? "alloc " : "lock ") + std::to_string(n) + " fails");
            // Starts the count again, so n refers to the operations of the coming run and not to
            // those of earlier ones.
            ht::Reset();
            ht::FailNth(op, n);
            runStream();
            EXPECT_EQ(ht::LiveBlocks(), 0);
        }
    }
}

// ------------------------------------------------------------------
// KyLocalUp, KyLocalDown

TEST_F(Lifecycle, LocalUpResetsEveryRoutineWhetherOrNotTheReaderIsCreated) {
    struct Case {
        const char *name;
        bool fail;
        ht::Op op;
    };
    const Case cases[] = {
        {"reader created", false, ht::Op::Alloc},
        {"reader allocation fails", true, ht::Op::Alloc},
        {"reader lock fails", true, ht::Op::Lock},
    };
    const EveryRoutinePicture picture;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ht::Reset();
        gProbeCalls.clear();
        host::MemoryHostFile file(picture.bytes);
        void *instance = KyAllocProc();
        ASSERT_NE(instance, nullptr);
        // Installed before KyLocalUp, so overwritten by it.
        InstallProbes(instance);
        // RTN_LAST_ID is not among the probes, so it is set by hand to have a changed slot at that
        // id too. The probe's signature does not matter, as KyLocalUp replaces it before any call.
        KySetSoRtn(RTN_LAST_ID, Routine<NotifyBreakFn>(&ProbeNotifyBreak), instance);
        // KyAllocProc has already used the heap, so the failure is set relative to the calls so
        // far. If one allocation has been made, the second fails, which is the reader's in
        // KyLocalUp.
        if (c.fail)
            ht::FailNth(c.op, ht::Calls(c.op) + 1);

        // Starts out non-null, so finding null after a failure proves that KyLocalUp wrote the
        // variable.
        ReadBuffer *reader = reinterpret_cast<ReadBuffer *>(uintptr_t{0x5E5E5E5E});
        KyLocalUp(file.file(), &reader, instance);
        EXPECT_EQ(reader == nullptr, c.fail);
        // Checked in the failing cases too: the reset of the table must not depend on getting a
        // reader.
        for (size_t slot = 0; slot < RTN_SLOT_COUNT; ++slot)
            EXPECT_EQ(Self(instance).routines[slot], DefaultRoutineAddress()) << "slot " << slot;
        // One block is the instance and the other the reader. Where the reader's lock fails, its
        // allocated block must already have been released, leaving 1.
        EXPECT_EQ(ht::LiveBlocks(), c.fail ? 1 : 2);

        if (reader != nullptr) {
            // The picture runs to its end with none of the earlier routines called.
            ASSERT_EQ(KyStreamOpen(reader, FILE_TYPE_WORD_METAFILE, 0, nullptr, instance),
                      WMFS_STATUS_OK);
            KyStreamSection(reader, instance);
            KyStreamRead(reader, instance);
            KyStreamClose(reader, instance);
            EXPECT_TRUE(gProbeCalls.empty());
            // KyLocalDown must return the very host file that KyLocalUp was given.
            HostFile *released = nullptr;
            KyLocalDown(reader, &released);
            EXPECT_EQ(released, file.file());
        }
        KyFreeProc(instance);
        EXPECT_EQ(ht::LiveBlocks(), 0);
    }
}

// ------------------------------------------------------------------
// KySetSoRtn and the routine table

TEST_F(Lifecycle, SetSoRtnFillsTheSlotsInIdOrder1To35Then104Then36To103) {
    // An empty file will do, since the stream is never opened and only its table is examined.
    Stream stream({});
    // Gives each id an address of its own, for example 0x10005 for id 5. The addresses are
    // compared and never called.
    auto marker = [](int id) { return reinterpret_cast<void *>(uintptr_t{0x10000} + id); };
    for (int id = RTN_FIRST_ID; id <= RTN_LAST_ID; ++id)
        KySetSoRtn(static_cast<int16_t>(id), marker(id), stream.instance);

    // Slots 0 to 34 hold ids 1 to 35, slot 35 holds id 104, and from slot 36 on the slot number
    // equals the id. The position in this list is the slot.
    std::vector<int> order;
    for (int id = 1; id <= 35; ++id)
        order.push_back(id);
    order.push_back(104);
    for (int id = 36; id <= 103; ++id)
        order.push_back(id);
    // 35 + 1 + 68 ids make 104, one for each slot. The check also keeps the loop below within the
    // routines array.
    ASSERT_EQ(order.size(), size_t{RTN_SLOT_COUNT});
    for (size_t slot = 0; slot < order.size(); ++slot)
        EXPECT_EQ(Self(stream.instance).routines[slot], marker(order[slot])) << "slot " << slot;
}

TEST_F(Lifecycle, SetSoRtnIgnoresIdsOutside1To104And1001To1007) {
    Stream stream({});
    InstallProbes(stream.instance);
    // Taken with the probes installed, so a stray null that puts a slot back to the default shows
    // as well as a stray routine.
    const std::vector<uint8_t> before = InstanceBytes(stream.instance);
    // 261 and 360 are 5 and 104 plus 256, for a cut to 8 bits; 1000 and 1008
    // stand beside the extension routines' ids.
    for (int value : {0, 105, -1, 261, 360, 32767, -32768, 1000, 1008}) {
        const auto id = static_cast<int16_t>(value);
        // Null is tried too because for a known id it means a reset, which must not reach a slot
        // through an unknown id either.
        for (void *routine :
             {Routine<NotifyBreakFn>(&ProbeNotifyBreak), static_cast<void *>(nullptr)}) {
            SCOPED_TRACE("id " + std::to_string(id) + (routine ? " routine" : " null"));
            KySetSoRtn(id, routine, stream.instance);
            EXPECT_EQ(InstanceBytes(stream.instance), before);
        }
    }
}

// Installed alone, each routine receives exactly the filter's calls for its
// own purpose.
TEST_F(Lifecycle, EachInstalledRoutineGetsTheCallsOfItsId) {
    const EveryRoutinePicture picture;
    for (const ExpectedCalls &row : ExpectedForEveryRoutinePicture(picture)) {
        SCOPED_TRACE("id " + std::to_string(row.id));
        // The stream of the previous row left its calls in the list.
        gProbeCalls.clear();
        Stream stream(picture.bytes);
        // All other slots keep the default that KyLocalUp gave them, so each call noted must come
        // from this row's routine.
        for (const Probe &probe : Probes())
            if (probe.id == row.id)
                KySetSoRtn(static_cast<int16_t>(probe.id), probe.routine, stream.instance);
        stream.Run();

        // An ASSERT rather than an EXPECT, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(gProbeCalls.size(), row.calls.size());
        for (size_t i = 0; i < row.calls.size(); ++i) {
            EXPECT_EQ(gProbeCalls[i].id, row.id);
            EXPECT_EQ(gProbeCalls[i].args, row.calls[i]) << "call " << i;
            if (row.withRecord) {
                EXPECT_TRUE(gProbeCalls[i].hasRecord) << "call " << i;
            }
        }
    }
}

TEST_F(Lifecycle, SetSoRtnWithNullRestoresTheDefault) {
    const EveryRoutinePicture picture;
    Stream stream(picture.bytes);
    InstallProbes(stream.instance);
    KySetSoRtn(RTN_DRAW_GRAPHIC_OBJECT, nullptr, stream.instance);
    // RoutineSlot turns the id into its place in the table, which is not simply the id less one
    // for every id.
    EXPECT_EQ(Self(stream.instance).routines[RoutineSlot(RTN_DRAW_GRAPHIC_OBJECT)],
              DefaultRoutineAddress());
    stream.Run();

    size_t drawn = 0, attributes = 0;
    for (const ProbeCall &call : gProbeCalls) {
        // The comparison counts as 1 or 0, so each sum is the number of calls with that id.
        drawn += call.id == RTN_DRAW_GRAPHIC_OBJECT;
        attributes += call.id == RTN_SET_GRAPHIC_ATTRIBUTE;
    }
    // The rectangle is no longer reported, while its neighbour still gets its three calls, as in
    // the expected table: the reset touched one slot only.
    EXPECT_EQ(drawn, 0u);
    EXPECT_EQ(attributes, 3u);
}

// ------------------------------------------------------------------
// The extension routines (ids 1001-1007), seen by what the filter sends

// One record for each extension routine, each of which sends that routine
// one call of its own code, and nothing to any other extension routine
// installed alone. With both installed, the blit also sends its raster
// operation (kBlitRasterOp) before its report.
struct ExtensionCall {
    int id;
    uint32_t code;
    // A size of 0 also stands for a call without a record address, as Expected() reads it.
    uint32_t size;
};
// The rows follow the order of the records in ExtensionPicture, because the tests compare whole
// lists of calls and so depend on order.
constexpr ExtensionCall kExtensionCalls[] = {
    {RTN_EXT_CLIP, XC_INTERSECT_RECT, sizeof(RectRecord)},
    {RTN_EXT_SAVED_STATE, XS_SAVE, 0},
    {RTN_EXT_RASTER_OP, XR_ROP2, 4},
    {RTN_EXT_BITMAP, XB_PATTERN_BLT, sizeof(ExtBlitRecord)},
    {RTN_EXT_TEXT, XT_JUSTIFICATION, sizeof(ExtJustificationRecord)},
    {RTN_EXT_MAPPING, XM_VIEWPORT_ORG, sizeof(PointRecord)},
    {RTN_EXT_FILL, XF_EXT_FLOOD_FILL, sizeof(ExtFloodFillRecord)},
};
// Kept out of the table above because it is sent only when both routines are there; Installed()
// adds it where it belongs.
constexpr ExtensionCall kBlitRasterOp = {RTN_EXT_RASTER_OP, XR_ROP3, sizeof(ExtRasterOpRecord)};

// The rows of the routines installed, in the order of the records.
std::vector<ExtensionCall> Installed(const std::set<int> &ids) {
    std::vector<ExtensionCall> rows;
    for (const ExtensionCall &row : kExtensionCalls) {
        // Put in just before the bitmap row. The ids of raster operation and bitmap together give
        // three rows, XR_ROP2, XR_ROP3 and XB_PATTERN_BLT, while the bitmap alone gives one. With
        // all seven ids there are eight rows.
        if (row.id == RTN_EXT_BITMAP && ids.count(RTN_EXT_RASTER_OP) && ids.count(RTN_EXT_BITMAP))
            rows.push_back(kBlitRasterOp);
        if (ids.count(row.id))
            rows.push_back(row);
    }
    return rows;
}

std::vector<uint8_t> ExtensionPicture() {
    build::MetafileBuilder b;
    // One record for each row of kExtensionCalls, in the same order. Moving or adding a record
    // means changing that table as well.
    b.IntersectClipRect({1, 2, 3, 4}).SaveDc().SetRop2(7);
    b.BlitWithoutBitmap(META_BITBLT, {1, 2, 3, 4}, {0, 0, 3, 4}, 0x00F00021);
    b.SetTextJustification(5, 1).SetViewportOrg(6, 7).ExtFloodFill(1, 1, {}, 0).Eof();
    return b.Bytes();
}

void *ExtensionProbe(int id) {
    static void *const probes[] = {
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_CLIP>),
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_SAVED_STATE>),
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_RASTER_OP>),
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_BITMAP>),
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_TEXT>),
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_MAPPING>),
        Routine<CodedRecordFn>(&ProbeCoded<RTN_EXT_FILL>),
    };
    // The first extension id reads entry 0, so the array must follow the ids without a gap. An id
    // outside RTN_EXT_FIRST_ID to RTN_EXT_LAST_ID would read beyond the array, so callers pass
    // known ids only.
    return probes[id - RTN_EXT_FIRST_ID];
}

void InstallExtensionProbes(void *instance) {
    for (int id = RTN_EXT_FIRST_ID; id <= RTN_EXT_LAST_ID; ++id)
        KySetSoRtn(static_cast<int16_t>(id), ExtensionProbe(id), instance);
}

// The calls the probes got, as the rows above say them.
std::vector<std::vector<uint32_t>> ProbedExtensionCalls() {
    // Each call becomes id, code, size and a flag for the record address. Reading two arguments
    // suits the coded probes only: at() throws for a probe that noted fewer, so this is for
    // streams with nothing but extension probes installed.
    std::vector<std::vector<uint32_t>> calls;
    for (const ProbeCall &call : gProbeCalls)
        calls.push_back({static_cast<uint32_t>(call.id), call.args.at(0), call.args.at(1),
                         call.hasRecord ? 1u : 0u});
    return calls;
}
std::vector<std::vector<uint32_t>> Expected(const std::vector<ExtensionCall> &rows) {
    // Uses the same four numbers as ProbedExtensionCalls, so the lists compare directly. The saved
    // state row has size 0 and so expects a flag of 0, and the others expect 1.
    std::vector<std::vector<uint32_t>> calls;
    for (const ExtensionCall &row : rows)
        calls.push_back(
            {static_cast<uint32_t>(row.id), row.code, row.size, row.size != 0 ? 1u : 0u});
    return calls;
}

TEST_F(Lifecycle, EachExtensionIdInstallsItsOwnRoutine) {
    const std::vector<uint8_t> picture = ExtensionPicture();
    for (const ExtensionCall &row : kExtensionCalls) {
        SCOPED_TRACE("id " + std::to_string(row.id));
        gProbeCalls.clear();
        Stream stream(picture);
        KySetSoRtn(static_cast<int16_t>(row.id), ExtensionProbe(row.id), stream.instance);
        stream.Run();
        // Comparing the whole list checks at once that the call came, that it came once and that
        // no other probe was reached.
        EXPECT_EQ(ProbedExtensionCalls(), Expected(Installed({row.id})));
    }
}

// The ids beside the extension's, and others the filter does not know:
// a routine given for them is never called.
TEST_F(Lifecycle, IdsOutsideTheRangesInstallNoExtensionRoutine) {
    const std::vector<uint8_t> picture = ExtensionPicture();
    for (const int value : {1000, 1008, 0, -1, 105, 32767}) {
        SCOPED_TRACE("id " + std::to_string(value));
        gProbeCalls.clear();
        Stream stream(picture);
        // Every probe is offered for the same unknown id, so it does not matter which extension
        // routine a wrong mapping would have picked.
        for (int id = RTN_EXT_FIRST_ID; id <= RTN_EXT_LAST_ID; ++id)
            KySetSoRtn(static_cast<int16_t>(value), ExtensionProbe(id), stream.instance);
        stream.Run();
        EXPECT_TRUE(gProbeCalls.empty());
    }
}

TEST_F(Lifecycle, ANullExtensionRoutineUninstallsItAlone) {
    Stream stream(ExtensionPicture());
    InstallExtensionProbes(stream.instance);
    KySetSoRtn(RTN_EXT_SAVED_STATE, nullptr, stream.instance);
    KySetSoRtn(RTN_EXT_FILL, nullptr, stream.instance);
    stream.Run();
    // Raster operation and bitmap both stay installed, so the blit's extra XR_ROP3 row is expected
    // as well: six rows from five ids.
    EXPECT_EQ(ProbedExtensionCalls(),
              Expected(Installed({RTN_EXT_CLIP, RTN_EXT_RASTER_OP, RTN_EXT_BITMAP, RTN_EXT_TEXT,
                                  RTN_EXT_MAPPING})));
}

// Installed on a fresh instance before its first KyLocalUp, and on one that
// a host takes up again for another file: KyLocalUp leaves none installed.
TEST_F(Lifecycle, LocalUpSetsTheExtensionRoutinesToNotInstalled) {
    host::MemoryHostFile file(ExtensionPicture());
    void *instance = KyAllocProc();
    ASSERT_NE(instance, nullptr);
    // These probes are installed before the instance has seen any KyLocalUp, so the first call
    // below has to clear them.
    InstallExtensionProbes(instance);
    ReadBuffer *reader = nullptr;
    KyLocalUp(file.file(), &reader, instance);
    ASSERT_NE(reader, nullptr);
    // The ordinary probes go in after KyLocalUp, to show that the picture is really read. Without
    // them an empty list could also mean that nothing ran.
    InstallProbes(instance);
    auto runPicture = [&] {
        ASSERT_EQ(KyStreamOpen(reader, FILE_TYPE_WORD_METAFILE, 0, nullptr, instance),
                  WMFS_STATUS_OK);
        KyStreamSection(reader, instance);
        KyStreamRead(reader, instance);
        KyStreamClose(reader, instance);
    };
    runPicture();
    EXPECT_FALSE(gProbeCalls.empty()) << "the routines of the contract are called";
    // A call with an extension id would mean that a probe installed before KyLocalUp survived it.
    for (const ProbeCall &call : gProbeCalls)
        EXPECT_LT(call.id, RTN_EXT_FIRST_ID);

    // Now both groups are installed when the instance is taken up again. The second KyLocalUp must
    // clear them all, so the next run may note no call whatever.
    InstallExtensionProbes(instance);
    HostFile *released = nullptr;
    KyLocalDown(reader, &released);
    KyLocalUp(file.file(), &reader, instance);
    ASSERT_NE(reader, nullptr);
    // Drops the calls of the first run, or the check for an empty list would see those.
    gProbeCalls.clear();
    runPicture();
    EXPECT_TRUE(gProbeCalls.empty());
    // This test holds its instance and reader itself, without a Stream, so it has to release them
    // in the same order, reader first.
    KyLocalDown(reader, &released);
    KyFreeProc(instance);
}

// Opened twice, then sectioned: every extension routine still gets its calls,
// in the order of the records.
TEST_F(Lifecycle, ExtensionRoutinesSurviveStreamOpenAndSection) {
    Stream stream(ExtensionPicture());
    InstallExtensionProbes(stream.instance);
    // Run opens the stream once more, with no close in between, so the routines must last through
    // two opens.
    ASSERT_EQ(stream.Open(), WMFS_STATUS_OK);
    stream.Run();
    EXPECT_EQ(ProbedExtensionCalls(),
              Expected(Installed({RTN_EXT_CLIP, RTN_EXT_SAVED_STATE, RTN_EXT_RASTER_OP,
                                  RTN_EXT_BITMAP, RTN_EXT_TEXT, RTN_EXT_MAPPING, RTN_EXT_FILL})));
}

// ------------------------------------------------------------------
// User words, and what KyStreamOpen keeps

TEST_F(Lifecycle, EveryRoutineCallEndsWithTheCurrentUserWords) {
    const EveryRoutinePicture picture;
    Stream stream(picture.bytes);
    InstallProbes(stream.instance);
    KySetUser(0x89ABCDEF, 0x01234567, stream.instance);
    gDrawnAnswer = 1; // a slice per drawing record, so that the words can change between them
    ASSERT_EQ(stream.Open(), WMFS_STATUS_OK);
    KyStreamSection(stream.reader, stream.instance);
    KyStreamRead(stream.reader, stream.instance);
    // Calls before this index were made under the first pair of words, and those from it on under
    // the second.
    const size_t firstSlice = gProbeCalls.size();
    // Also makes sure the list is not empty, since the loop below looks at its last element.
    ASSERT_GT(firstSlice, 0u);
    KySetUser(7, 0xFFFFFFFF, stream.instance);
    size_t slices = 1;
    // Reads on until the last call noted is NotifyBreak with BREAK_END. That call always answers
    // 1, so the picture's end also ends a slice.
    while (gProbeCalls.back().id != RTN_NOTIFY_BREAK || gProbeCalls.back().args[0] != BREAK_END) {
        KyStreamRead(stream.reader, stream.instance);
        ++slices;
    }

    // Each further slice opens with the background mode again.
    EXPECT_EQ(gProbeCalls.size(), TotalCalls(ExpectedForEveryRoutinePicture(picture)) + slices - 1);
    for (size_t i = 0; i < gProbeCalls.size(); ++i) {
        const bool early = i < firstSlice;
        EXPECT_EQ(gProbeCalls[i].user1, early ? 0x89ABCDEFu : 7u) << "call " << i;
        EXPECT_EQ(gProbeCalls[i].user2, early ? 0x01234567u : 0xFFFFFFFFu) << "call " << i;
    }
}

TEST_F(Lifecycle, RoutinesAndUserWordsSurviveStreamOpen) {
    const EveryRoutinePicture picture;
    Stream stream(picture.bytes);
    InstallProbes(stream.instance);
    KySetUser(0xCAFE0001, 0xCAFE0002, stream.instance);
    // Copies the raw bytes of the whole table, so a change in any slot shows, including those
    // without a probe.
    const std::vector<uint8_t> routines =
        BytesOf(Self(stream.instance).routines, sizeof Self(stream.instance).routines);

    // Twice: a second open clears the state of the first, never the routines.
    for (int open = 0; open < 2; ++open) {
        ASSERT_EQ(stream.Open(), WMFS_STATUS_OK);
        EXPECT_EQ(BytesOf(Self(stream.instance).routines, routines.size()), routines);
        EXPECT_EQ(Self(stream.instance).userWord1, 0xCAFE0001u);
        EXPECT_EQ(Self(stream.instance).userWord2, 0xCAFE0002u);
    }
    KyStreamSection(stream.reader, stream.instance);
    KyStreamRead(stream.reader, stream.instance);
    // The state of the first open must be gone: the picture gives its calls once, not twice.
    EXPECT_EQ(gProbeCalls.size(), TotalCalls(ExpectedForEveryRoutinePicture(picture)));
    for (const ProbeCall &call : gProbeCalls) {
        EXPECT_EQ(call.user1, 0xCAFE0001u);
        EXPECT_EQ(call.user2, 0xCAFE0002u);
    }
}

// ------------------------------------------------------------------
// Entry points that must leave everything as it is: the four that do
// nothing, and every entry point given no instance or no reader.

// A stream in the middle of its picture, and host-side areas filled with
// patterns, so that any write shows.
struct UntouchedCheck {
    // Declared ahead of the stream, whose initializer copies the picture's bytes; members are
    // built in the order of declaration.
    const EveryRoutinePicture picture;
    Stream stream{picture.bytes};
    FilterInfo info{};
    uint8_t area[WMFS_SAVE_AREA_BYTES];
    // This variable and the next hold made-up addresses that are compared and never followed. They
    // tell a variable that was left alone from one that was set to null.
    ReadBuffer *readerVariable = reinterpret_cast<ReadBuffer *>(uintptr_t{0x5EED0001});
    HostFile *fileVariable = reinterpret_cast<HostFile *>(uintptr_t{0x5EED0002});

    // The snapshots are taken once, at the end of the set-up, and every later comparison is with
    // them.
    std::vector<uint8_t> instanceBefore, readerBefore;
    long blocksBefore = 0;

    UntouchedCheck() {
        InstallProbes(stream.instance);
        // Makes the first slice stop after a drawing record, so the state compared is that of a
        // stream with more still to read.
        gDrawnAnswer = 1;
        stream.Run(); // section and the first slice
        std::memset(&info, 0xA5, sizeof info);
        std::memset(area, 0x5A, sizeof area);
        instanceBefore = InstanceBytes(stream.instance);
        readerBefore = BytesOf(stream.reader, sizeof(ReadBuffer));
        blocksBefore = ht::LiveBlocks();
        // Logging begins, and the noted calls are dropped, only after the set-up, whose own reads
        // and routine calls would otherwise count against the entry point under test.
        stream.file.logging = true;
        gProbeCalls.clear();
    }

    // The flag is for KyLocalUp, which sets the host's reader variable to null even when it gets
    // no instance. Everything else must be unchanged in every case.
    void ExpectUntouched(bool readerVariableNulled) {
        EXPECT_EQ(InstanceBytes(stream.instance), instanceBefore) << "instance changed";
        EXPECT_EQ(BytesOf(stream.reader, sizeof(ReadBuffer)), readerBefore) << "reader changed";
        FilterInfo pattern;
        // Filled by memset like the original, so padding bytes match too and memcmp can compare
        // the whole struct.
        std::memset(&pattern, 0xA5, sizeof pattern);
        EXPECT_EQ(std::memcmp(&info, &pattern, sizeof info), 0) << "FilterInfo written";
        EXPECT_EQ(BytesOf(area, sizeof area), std::vector<uint8_t>(sizeof area, 0x5A))
            << "save area written";
        EXPECT_EQ(readerVariable, readerVariableNulled
                                      ? nullptr
                                      : reinterpret_cast<ReadBuffer *>(uintptr_t{0x5EED0001}));
        EXPECT_EQ(fileVariable, reinterpret_cast<HostFile *>(uintptr_t{0x5EED0002}));
        EXPECT_TRUE(stream.file.log().empty()) << "the host file was called";
        EXPECT_TRUE(gProbeCalls.empty()) << "an output routine was called";
        EXPECT_EQ(ht::LiveBlocks(), blocksBefore);
    }
};

TEST_F(Lifecycle, TheFourDoNothingEntryPointsChangeNoInstance) {
    // Declared without arguments, they are called with none, in the middle
    // of a live stream: a call through another type is undefined, and traps
    // under WebAssembly.
    using NoArgumentsFn = void(WMFS_CALL *)(void);
    // Fetches the address as a host would, from a table filled by KyGetRtns, and casts it back to
    // the type the function is declared with.
    const auto fromTable = [](int slot) {
        void *table[ENTRY_MAX_SLOTS];
        KyGetRtns(table, ENTRY_MAX_SLOTS);
        return reinterpret_cast<NoArgumentsFn>(table[slot]);
    };
    struct Case {
        const char *name;
        NoArgumentsFn call;
    };
    const Case cases[] = {
        {"KyStreamReadRecord from the entry table", fromTable(ENTRY_STREAM_READ_RECORD)},
        {"KyDoSpecial from the entry table", fromTable(ENTRY_DO_SPECIAL)},
        {"KyGetSectionData", &KyGetSectionData},
        {"KySetSectionData", &KySetSectionData},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stops before a call through a slot that was left empty.
        ASSERT_NE(c.call, nullptr);
        // A new stream for each case, so an effect of one call cannot hide behind or spill into
        // the next.
        UntouchedCheck check;
        c.call();
        check.ExpectUntouched(false);
    }
}

TEST_F(Lifecycle, EntryPointsGivenNoInstanceOrNoReaderDoNothing) {
    struct Case {
        const char *name;
        // A plain function pointer suffices, as the lambdas capture nothing and get all they use
        // through the check.
        uint32_t (*call)(UntouchedCheck &);
        // The defaults fit most rows, so only exceptions spell them out: a status from
        // KyStreamOpen, and the nulled variable for KyLocalUp. Entry points without a result
        // return 0 from their lambda to match.
        uint32_t result = 0;
        bool nullsReaderVariable = false;
    };
    using C = UntouchedCheck;
    const Case cases[] = {
        {"KyStreamOpen, no instance",
         [](C &c) -> uint32_t {
             return KyStreamOpen(c.stream.reader, FILE_TYPE_WORD_METAFILE, 0, &c.info, nullptr);
         },
         WMFS_STATUS_UNKNOWN_FILE_TYPE},
        {"KyStreamOpen, no reader",
         [](C &c) -> uint32_t {
             return KyStreamOpen(nullptr, FILE_TYPE_WORD_METAFILE, 0, &c.info, c.stream.instance);
         },
         WMFS_STATUS_UNKNOWN_FILE_TYPE},
        {"KyStreamSection, no instance",
         [](C &c) -> uint32_t { return KyStreamSection(c.stream.reader, nullptr); }},
        {"KyStreamSection, no reader",
         [](C &c) -> uint32_t { return KyStreamSection(nullptr, c.stream.instance); }},
        {"KyStreamRead, no instance",
         [](C &c) -> uint32_t { return KyStreamRead(c.stream.reader, nullptr); }},
        {"KyStreamRead, no reader",
         [](C &c) -> uint32_t { return KyStreamRead(nullptr, c.stream.instance); }},
        {"KyStreamTell, no instance",
         [](C &c) -> uint32_t { return KyStreamTell(c.stream.reader, nullptr); }},
        {"KyStreamTell, no reader",
         [](C &c) -> uint32_t { return KyStreamTell(nullptr, c.stream.instance); }},
        {"KyStreamSeek, no instance",
         [](C &c) -> uint32_t { return KyStreamSeek(c.stream.reader, nullptr); }},
        {"KyStreamSeek, no reader",
         [](C &c) -> uint32_t { return KyStreamSeek(nullptr, c.stream.instance); }},
        {"KyStreamClose, no instance",
         [](C &c) -> uint32_t {
             KyStreamClose(c.stream.reader, nullptr);
             return 0;
         }},
        {"KyStreamClose, no reader",
         [](C &c) -> uint32_t {
             KyStreamClose(nullptr, c.stream.instance);
             return 0;
         }},
        {"KyGetData, no instance",
         [](C &c) -> uint32_t {
             KyGetData(c.area, nullptr);
             return 0;
         }},
        {"KySetData, no instance",
         [](C &c) -> uint32_t {
             KySetData(c.area, nullptr);
             return 0;
         }},
        {"KySetUser, no instance",
         [](C &) -> uint32_t {
             KySetUser(1, 2, nullptr);
             return 0;
         }},
        {"KySetSoRtn, no instance",
         [](C &) -> uint32_t {
             KySetSoRtn(RTN_DRAW_GRAPHIC_OBJECT, Routine<NotifyBreakFn>(&ProbeNotifyBreak),
                        nullptr);
             return 0;
         }},
        {"KyLocalUp, no instance",
         [](C &c) -> uint32_t {
             KyLocalUp(c.stream.file.file(), &c.readerVariable, nullptr);
             return 0;
         },
         0, true},
        {"KyLocalDown, no reader",
         [](C &c) -> uint32_t {
             KyLocalDown(nullptr, &c.fileVariable);
             return 0;
         }},
        {"KyFreeProc, no instance",
         [](C &) -> uint32_t {
             KyFreeProc(nullptr);
             return 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UntouchedCheck check;
        // The call runs on the live stream of the check, with just the one argument replaced by
        // null.
        EXPECT_EQ(c.call(check), c.result);
        check.ExpectUntouched(c.nullsReaderVariable);
    }
}

// ------------------------------------------------------------------
// The shared library's exports

#ifdef WMFSLICE_LIBRARY
std::set<std::string> NamesInVersionScript() {
    std::ifstream in(std::string(WMFSLICE_SOURCE_DIR) + "/src/wmfslice.map");
    std::set<std::string> names;
    std::string line;
    bool global = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        // Skips blank lines, and thereby makes sure that word has a last character to look at
        // below.
        if (!(words >> word))
            continue;
        // A heading switches the section on or off, and the rest of its line is ignored, so a name
        // written after it on the same line is not seen.
        if (word == "global:" || word == "local:") {
            global = word == "global:";
            continue;
        }
        // Only the first word of a line is read, and the semicolon is cut off: "KyGetInfo;" gives
        // KyGetInfo. A closing "};" would count as a name while the global section is on, so the
        // local section has to come last.
        if (global && word.back() == ';')
            names.insert(word.substr(0, word.size() - 1));
    }
    return names;
}
#endif

TEST(SharedLibrary, ExportsExactlyTheEntryPointsOfItsVersionScript) {
#ifndef WMFSLICE_LIBRARY
    GTEST_SKIP() << "built without the shared library";
#else
    const std::set<std::string> expected = NamesInVersionScript();
    // A fixed count, so adding or removing an export in the version script needs a change here
    // too. It also catches a script that could not be read, which would give no names.
    ASSERT_EQ(expected.size(), 20u);
    // rfind with position 0 looks at the start of the name only, so a result of 0 means that it
    // begins with Ky.
    for (const std::string &name : expected)
        EXPECT_EQ(name.rfind("Ky", 0), 0u) << name;

    // -D lists the dynamic symbols, those other programs can link to, and --defined-only leaves
    // out the ones the library itself imports. The single quotes keep a path with spaces in one
    // piece.
    const std::string command =
        std::string("nm -D --defined-only '") + WMFSLICE_LIBRARY + "' 2>/dev/null";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string address, type, name;
        // nm prints an address, a type letter and a name on each line; a line with fewer than
        // three words is skipped.
        if (words >> address >> type >> name)
            exported.insert(name);
    }
    // pclose gives the exit status of the command, so a missing nm or library is reported as such
    // and not as a difference in names.
    ASSERT_EQ(::pclose(pipe), 0) << command;
    // Comparing sets finds both a name that is not exported and one exported beyond the script.
    EXPECT_EQ(exported, expected);
#endif
}

} // namespace
