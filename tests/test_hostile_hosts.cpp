// Hosts that do what a careful host would not: install no routines, keep
// answering 0 at the end of the picture, lend a file that delivers less than
// asked, claims more than it delivered or fails every call, restore a save
// area of garbage, or call entry points without an instance or reader in
// the middle of a stream. Every entry point returns, nothing crashes, and
// what a well-behaved stream beside it receives does not change.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/metafile_set.h"
#include "platform/global_heap.h"
#include "support/harness.h"
#include "wmfslice_fuzz/drive.h"

using namespace wmfs;
using namespace wmfs::test;
using host::FileOp;

namespace {

// The seeds are fixed, so each run drives the same thirty random files, and the name in a failure
// message, such as random-507, is enough to build that file again.
std::vector<fuzz::NamedMetafile> Files() {
    std::vector<fuzz::NamedMetafile> files = fuzz::HandledRecordMetafiles();
    for (uint32_t seed = 500; seed < 530; ++seed)
        files.push_back({"random-" + std::to_string(seed), fuzz::RandomMetafile(seed)});
    return files;
}

// Gets the stream position by way of the save area: KyStreamTell comes first, KyGetData then
// copies the area out, and the position is its first four bytes. Swapping the two calls would give
// an older position.
uint32_t Position(void *instance, ReadBuffer *reader) {
    uint8_t area[WMFS_SAVE_AREA_BYTES];
    KyStreamTell(reader, instance);
    KyGetData(area, instance);
    uint32_t position = 0;
    std::memcpy(&position, area, sizeof position);
    return position;
}

// Lives in the test that installs CountDrawing and must outlive the reading, because the routine
// reaches it only through a raw address.
struct Drawn {
    size_t calls = 0;
};

uint32_t WMFS_CALL CountDrawing(uint32_t, uint32_t, const void *, uint32_t user1, uint32_t user2) {
    // Puts together the pointer that the test split for KySetUser: for the address
    // 0x00007FFE12345678, user1 is 0x12345678 and user2 is 0x7FFE. The halves must be given in
    // that order, low half first.
    const uint64_t address = uint64_t{user1} | (uint64_t{user2} << 32);
    ++reinterpret_cast<Drawn *>(static_cast<uintptr_t>(address))->calls;
    return 0;
}

// What one DriveWith run leaves behind. If the open is refused, ended stays false, so a test that
// expects an end also fails on a refused open.
struct Result {
    std::vector<std::string> calls;
    bool ended = false; // the end was acknowledged
    uint32_t reads = 0; // host reads made
};

// Drives a file with the recorder, the host file set up by prepare.
Result DriveWith(const fuzz::NamedMetafile &file,
                 const std::function<void(host::MemoryHostFile &)> &prepare) {
    Result result;
    host::MemoryHostFile memory(file.bytes);
    // The faults are set before the session exists, so they are in force from the first file call
    // on.
    prepare(memory);
    {
        host::Session session(memory.file());
        EXPECT_TRUE(session.ready());
        const uint64_t bound = fuzz::CallBound(file.bytes.size(), 0, 0);
        host::Recorder &recorder = session.recorder();
        // The total is checked at each recorded host call, and ADD_FAILURE only notes the excess
        // without stopping the run. The slice limit given to ReadToEnd is what keeps a stream that
        // goes on from slice to slice from running forever.
        recorder.onCall = [&](const HostCall &) {
            if (recorder.callCount + memory.calls(FileOp::Read) + memory.calls(FileOp::Seek) +
                    memory.calls(FileOp::Tell) >
                bound)
                ADD_FAILURE() << file.name << ": more host calls than the bound";
        };
        if (session.Open(file.fileType) == WMFS_STATUS_OK) {
            session.Section();
            const size_t slices = session.ReadToEnd(100000);
            // Both conditions are needed: a run that used up all 100000 slices does not count as
            // ended.
            result.ended = recorder.endAcknowledged && slices < 100000;
        }
        // Must be taken inside this block, since the recorder belongs to the session.
        result.calls = Summaries(recorder.calls);
    }
    // Counted after the session is gone, so a read made while it is torn down would be included.
    // The host file is declared outside the block for this reason and because the session uses it.
    result.reads = memory.calls(FileOp::Read);
    return result;
}

} // namespace

TEST(HostileHosts, NoRoutinesInstalledTheWholePictureIsReadInOneCall) {
    for (const fuzz::NamedMetafile &file : Files()) {
        host::MemoryHostFile memory(file.bytes);
        void *instance = KyAllocProc();
        ASSERT_NE(instance, nullptr);
        ReadBuffer *reader = nullptr;
        // No KySetSoRtn follows, so the stream runs with no host routine at all, and the single
        // KyStreamRead below has nobody to stop it between records.
        KyLocalUp(memory.file(), &reader, instance);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(KyStreamOpen(reader, file.fileType, 0, nullptr, instance), WMFS_STATUS_OK);
        KyStreamSection(reader, instance);
        KyStreamRead(reader, instance);
        if (file.fileType != FILE_TYPE_WINDOWS_METAFILE && file.name != "placeable") {
            // The end has been reached: an end record or the end of the data.
            const uint32_t end = Position(instance, reader);
            // The header takes 18 bytes, so a greater position shows that the reader got beyond it
            // and into the records.
            EXPECT_GT(end, 18u) << file.name;
            KyStreamRead(reader, instance);
            // The comparison is strict: a second read that left the position where it was would
            // fail here.
            EXPECT_GT(Position(instance, reader), end) << file.name << ": reads on after the end";
        }
        KyStreamClose(reader, instance);
        // KyLocalDown gives back the host file that KyLocalUp was lent, which shows that the
        // reader kept the same pointer. The instance is freed last because the close before it
        // still needs it.
        HostFile *returned = nullptr;
        KyLocalDown(reader, &returned);
        EXPECT_EQ(returned, memory.file());
        KyFreeProc(instance);
    }
}

TEST(HostileHosts, OnlyADrawingRoutineInstalledGetsEveryDrawingCall) {
    for (const fuzz::NamedMetafile &file : Files()) {
        DriveOptions options;
        options.fileType = file.fileType;
        // The reference count comes from a normal drive with the full recorder, of which only the
        // drawing calls are kept.
        const size_t expected =
            Only(Drive(file.bytes, options).calls, RTN_DRAW_GRAPHIC_OBJECT).size();
        host::MemoryHostFile memory(file.bytes);
        Drawn drawn;
        void *instance = KyAllocProc();
        ReadBuffer *reader = nullptr;
        KyLocalUp(memory.file(), &reader, instance);
        KySetSoRtn(RTN_DRAW_GRAPHIC_OBJECT, reinterpret_cast<void *>(&CountDrawing), instance);
        // The counter's address goes through two 32-bit user words, low half first, which is the
        // order CountDrawing expects. On a 32-bit platform the high half is simply 0.
        const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&drawn));
        KySetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), instance);
        ASSERT_EQ(KyStreamOpen(reader, file.fileType, 0, nullptr, instance), WMFS_STATUS_OK);
        KyStreamSection(reader, instance);
        KyStreamRead(reader, instance);
        // CountDrawing returns 0 each time, so one KyStreamRead is expected to deliver all the
        // drawings. A read that stopped early would show up as a smaller count.
        EXPECT_EQ(drawn.calls, expected) << file.name;
        KyStreamClose(reader, instance);
        KyLocalDown(reader, nullptr);
        KyFreeProc(instance);
    }
}

TEST(HostileHosts, AHostThatAnswersZeroAtTheEndForALongTimeGetsControlBack) {
    constexpr size_t kZeros = 200000;
    const fuzz::NamedMetafile file{"passed-over", fuzz::PassedOverMetafile().Bytes()};
    host::MemoryHostFile memory(file.bytes);
    host::Session session(memory.file());
    host::Recorder &recorder = session.recorder();
    // With over 200000 calls to come, they are counted in the lambdas below rather than stored.
    recorder.keepCalls = false;
    size_t ends = 0;
    size_t afterFirstEnd = 0;
    recorder.answer = [&ends](uint32_t code, size_t) -> uint16_t {
        // The code is tested first, so ends grows only on BREAK_END. The first 200000 ends are
        // answered 0 and number 200001 is answered 1, which acknowledges the end.
        return code == BREAK_END && ++ends > kZeros;
    };
    recorder.onCall = [&](const HostCall &call) {
        // Relies on ends having been raised by the answer to an earlier call. A drawing call is
        // never an end itself, so it makes no difference whether onCall or answer runs first for
        // the same call.
        if (ends > 0 && call.id == RTN_DRAW_GRAPHIC_OBJECT)
            ++afterFirstEnd;
    };
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    // Drawing records stop the slice: read on until the end is acknowledged.
    EXPECT_LT(session.ReadToEnd(100), 100u);
    // One more than the zeros, the last being the acknowledged one. As fewer than 100 slices were
    // used, most of these ends must have come within a slice rather than one per slice.
    EXPECT_EQ(ends, kZeros + 1);
    // The record after the end record was read, and then every further
    // record past the end of the data moved the reader on by its header.
    EXPECT_EQ(afterFirstEnd, 1u);
    // A record header is 6 bytes, so the position must be at least 6 * 199998 = 1199988, far past
    // the end of the data. The 2 taken off allows for the ends that did not come from a header
    // read past the data.
    EXPECT_GE(Position(session.instance(), session.reader()), 6 * (kZeros - 2));
}

TEST(HostileHosts, AFileThatDeliversLessThanAskedGivesTheSamePicture) {
    for (const fuzz::NamedMetafile &file : Files()) {
        const std::vector<std::string> expected =
            DriveWith(file, [](host::MemoryHostFile &) {}).calls;
        // Limits of 1, 2 and 5 bytes cut even a 6-byte record header into several deliveries. With
        // 1000, a window of 2048 bytes takes three (1000 + 1000 + 48), and 2047 leaves it a single
        // byte short.
        for (const uint32_t most : {1u, 2u, 5u, 1000u, 2047u}) {
            EXPECT_EQ(
                DriveWith(file, [most](host::MemoryHostFile &m) { m.faults.maxDelivery = most; })
                    .calls,
                expected)
                << file.name << ", at most " << most << " bytes a read";
        }
    }
}

// Records that fill the reader's first window (2048 bytes) exactly, and no
// end record: at the end of the data, a host that claims a window it never
// wrote leaves the filter nothing but what the window held, four drawings
// that would come round again and again.
fuzz::NamedMetafile AWindowOfRecordsWithoutAnEnd() {
    build::MetafileBuilder b;
    // A rectangle record is 14 bytes (a 6-byte header and four words) and a background mode record
    // is 8, so 4 * 14 + 249 * 8 = 56 + 1992 = 2048. Changing either count or record kind breaks
    // the exact fit that this file depends on.
    for (int i = 0; i < 4; ++i)
        b.Rectangle({1, 2, 3, 4});
    for (int i = 0; i < 249; ++i)
        b.SetBkMode(1);
    std::vector<uint8_t> bytes = b.Bytes();
    EXPECT_EQ(bytes.size(), 18u + 2048u); // the header, then the records
    return {"a window of records without an end", std::move(bytes)};
}

TEST(HostileHosts, AFileThatClaimsMoreThanItDeliveredStillEnds) {
    std::vector<fuzz::NamedMetafile> files = Files();
    files.push_back(AWindowOfRecordsWithoutAnEnd());
    for (const fuzz::NamedMetafile &file : files) {
        // Pairs a fault setting with the name that appears in the failure message.
        struct Case {
            const char *name;
            std::function<void(host::MemoryHostFile &)> prepare;
        };
        for (const Case &c : {
                 Case{"one byte more", [](host::MemoryHostFile &m) { m.faults.overReport = 1; }},
                 Case{"far more", [](host::MemoryHostFile &m) { m.faults.overReport = 1u << 30; }},
                 Case{"a short read claimed whole",
                      [](host::MemoryHostFile &m) {
                          // 7 bytes delivered and 2041 added to the count make 2048, so a read of
                          // a full window looks complete although nearly all of it was never
                          // written.
                          m.faults.maxDelivery = 7;
                          m.faults.overReport = 2041;
                      }},
                 Case{"success without a count",
                      [](host::MemoryHostFile &m) { m.faults.successWithoutCount = true; }},
             }) {
            // Only the end is required, not a particular picture, because what lies beyond the
            // delivered bytes is not the file's content. DriveWith still checks the call bound, so
            // an end reached after endless repeats fails too.
            EXPECT_TRUE(DriveWith(file, c.prepare).ended) << file.name << ", " << c.name;
        }
    }
}

TEST(HostileHosts, AFileThatFailsEveryCallIsAnEmptyPicture) {
    const fuzz::NamedMetafile file{"shapes", fuzz::ShapesMetafile().Bytes()};
    const Result result =
        DriveWith(file, [](host::MemoryHostFile &m) { m.faults.failEverything = true; });
    EXPECT_TRUE(result.ended);
    // The open has to succeed even though the file fails, since DriveWith reads nothing after a
    // refused open and the list would be empty. What remains is the start of a section, a header
    // and default attributes, then the end, with no drawing call.
    EXPECT_EQ(result.calls, (std::vector<std::string>{
                                "StartSection 6 0 0",
                                "SetPictureHeader {48,0,0,100,100,72,72,1,50331647,0,0,0}",
                                "SetGraphicAttribute GA_RELABS 4 {0}",
                                "SetGraphicAttribute GA_BRUSH 12 {1,0,0}",
                                "SetGraphicAttribute GA_BKMODE 4 {0}",
                                "NotifyBreak BREAK_END 0",
                            }));
}

TEST(HostileHosts, AFileThatDiesInTheMiddleEndsThePicture) {
    constexpr uint32_t kFailing = 4096;
    for (const fuzz::NamedMetafile &file : Files()) {
        for (const uint32_t first : {1u, 2u, 3u}) {
            const Result result = DriveWith(file, [first](host::MemoryHostFile &m) {
                // Reads are failed by number, from first on: with first = 3 these are reads 3 to
                // 4098. A finite range is enough as long as the stream gives up before using it
                // up, which the check on result.reads confirms.
                for (uint32_t n = first; n < first + kFailing; ++n)
                    m.faults.failRead.insert(n);
            });
            EXPECT_TRUE(result.ended) << file.name << ", reads fail from " << first;
            // Every read from the first failing one on did fail.
            EXPECT_LT(result.reads, first + kFailing) << file.name;
        }
    }
}

TEST(HostileHosts, GarbageSaveAreasRestoredBetweenSlicesDoNoHarm) {
    // One generator with a fixed seed serves all the files, so the garbage is the same in each
    // run, but adding or reordering files changes what the later ones receive.
    std::mt19937 random(152);
    for (const fuzz::NamedMetafile &file : Files()) {
        host::MemoryHostFile memory(file.bytes);
        host::Session session(memory.file());
        host::Recorder &recorder = session.recorder();
        ASSERT_EQ(session.Open(file.fileType), WMFS_STATUS_OK);
        session.Section();
        // Fewer restores than slices, so that the picture still comes to its end.
        for (size_t slice = 0; !recorder.endAcknowledged && slice < 10000; ++slice) {
            session.Read();
            // Restores come after slices 0, 5, 10 and so on up to 40, nine at most. Each can send
            // the reader back, so without this limit the picture might never finish.
            if (slice % 5 != 0 || slice > 40)
                continue;
            host::Checkpoint garbage;
            // Slices 5, 15, 25 and 35 restore an area of 0xFF bytes, the others random bytes. The
            // next step overwrites the first four bytes in both cases.
            for (uint8_t &byte : garbage.saveArea)
                byte = slice % 10 == 5 ? 0xFF : static_cast<uint8_t>(random());
            // Somewhere in the file, so that the reading goes on from there.
            const uint32_t position = static_cast<uint32_t>(random() % (file.bytes.size() + 1));
            // The position sits at the start of the save area, where Position also reads it. The +
            // 1 in the remainder lets it fall exactly on the end of the file as well.
            std::memcpy(garbage.saveArea.data(), &position, sizeof position);
            session.Restore(garbage);
        }
        EXPECT_TRUE(recorder.endAcknowledged) << file.name;
        // A transform list is a 4-byte count followed by that many entries. A count taken over
        // from garbage would show here as a call larger than the structure or one whose size does
        // not match its count.
        for (const HostCall &call : Only(recorder.calls, RTN_SET_GRAPHIC_ATTRIBUTE)) {
            if (call.code() != GA_TRANSFORMS)
                continue;
            EXPECT_LE(call.size(), sizeof(TransformList)) << file.name;
            // Compared as unsigned, so a negative count becomes a huge number and fails as well.
            EXPECT_LE(static_cast<uint32_t>(call.field(0)), 3u) << file.name;
            EXPECT_EQ(call.size(), call.field(0) * sizeof(TransformEntry) + 4) << file.name;
        }
    }
}

TEST(HostileHosts, CallsWithoutInstanceOrReaderMidStreamChangeNothing) {
    for (const fuzz::NamedMetafile &file : Files()) {
        DriveOptions options;
        options.fileType = file.fileType;
        // The reference is the same file driven without any of the stray calls.
        const std::vector<std::string> expected = Summaries(Drive(file.bytes, options).calls);

        host::MemoryHostFile memory(file.bytes);
        host::Session session(memory.file());
        host::Recorder &recorder = session.recorder();
        void *instance = session.instance();
        ReadBuffer *reader = session.reader();
        // Zeroed because KySetData is handed it below, while KyGetData without an instance gives
        // no reason to expect it filled.
        uint8_t area[WMFS_SAVE_AREA_BYTES] = {};
        FilterInfo info{};
        ASSERT_EQ(session.Open(file.fileType), WMFS_STATUS_OK);
        session.Section();
        for (size_t slice = 0; !recorder.endAcknowledged && slice < 10000; ++slice) {
            session.Read();
            EXPECT_EQ(KyStreamOpen(nullptr, FILE_TYPE_WORD_METAFILE, 0, &info, instance),
                      WMFS_STATUS_UNKNOWN_FILE_TYPE);
            EXPECT_EQ(KyStreamOpen(reader, FILE_TYPE_WORD_METAFILE, 0, &info, nullptr),
                      WMFS_STATUS_UNKNOWN_FILE_TYPE);
            for (ReadBuffer *r : {reader, static_cast<ReadBuffer *>(nullptr)}) {
                // Exactly one of the two is missing in each round: first the reader without an
                // instance, then the instance without a reader. KyStreamClose is given no instance
                // in either round, so in the second it has neither.
                void *i = r == nullptr ? instance : nullptr;
                EXPECT_EQ(KyStreamSection(r, i), 0);
                EXPECT_EQ(KyStreamRead(r, i), 0);
                EXPECT_EQ(KyStreamTell(r, i), 0);
                EXPECT_EQ(KyStreamSeek(r, i), 0);
                KyStreamClose(r, nullptr);
            }
            KyGetData(area, nullptr);
            KySetData(area, nullptr);
            KyGetData(nullptr, instance);
            KySetData(nullptr, instance);
            KySetUser(1, 2, nullptr);
            // If this reached the live instance, its break routine would be removed and the
            // recorded calls would no longer match.
            KySetSoRtn(RTN_NOTIFY_BREAK, nullptr, nullptr);
            KyLocalDown(nullptr, nullptr);
            KyFreeProc(nullptr);
            // Starts as a non-null marker that the test never follows, so the null found
            // afterwards proves that KyLocalUp without an instance wrote to it.
            ReadBuffer *none = reinterpret_cast<ReadBuffer *>(&area);
            KyLocalUp(memory.file(), &none, nullptr);
            EXPECT_EQ(none, nullptr);
        }
        EXPECT_EQ(Summaries(recorder.calls), expected) << file.name;
    }
}

TEST(HostileHosts, ReadingAStreamThatIsNotOpenDoesNothing) {
    for (const fuzz::NamedMetafile &file : fuzz::HandledRecordMetafiles()) {
        // Reset before the session exists, so that the count at the end covers only the blocks of
        // this file's session.
        heap_testing::Reset();
        {
            host::MemoryHostFile memory(file.bytes);
            host::Session session(memory.file());
            // Before any open, after an unknown code, and after the close.
            session.Section();
            session.Read();
            EXPECT_EQ(session.Open(5001), WMFS_STATUS_UNKNOWN_FILE_TYPE);
            session.Section();
            session.Read();
            // Covers both rounds above: neither a section and read before any open nor those after
            // the refused open may reach the host.
            EXPECT_TRUE(session.recorder().calls.empty()) << file.name;
            ASSERT_EQ(session.Open(file.fileType), WMFS_STATUS_OK);
            // Opened twice without a close: the first open's blocks are released.
            ASSERT_EQ(session.Open(file.fileType), WMFS_STATUS_OK);
            session.Section();
            session.ReadToEnd();
            session.Close();
            // Taken after the close, so any call made by the section, read or second close that
            // follow would raise it.
            const size_t calls = session.recorder().calls.size();
            session.Section();
            session.Read();
            session.Close();
            EXPECT_EQ(session.recorder().calls.size(), calls) << file.name;
        }
        // Stands outside the block because the session must be destroyed first. A block left over
        // from the repeated open or the second close would be counted here.
        EXPECT_EQ(heap_testing::LiveBlocks(), 0) << file.name;
    }
}
