// Failures at every point: the Nth global-heap allocation, reallocation or
// lock, and the Nth host read, seek or tell, for every N, over metafiles that
// use every record the filter handles. Whatever fails, the filter returns
// its documented status codes, hands everything back (no block stays
// allocated), keeps a stream whose open failed closable, and ends every
// picture within the fuzz target's bound on host calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../fuzz/metafile_set.h"
#include "platform/global_heap.h"
#include "support/harness.h"
#include "wmfslice_fuzz/drive.h"

using namespace wmfs;
using namespace wmfs::test;
using heap_testing::Op;
using host::FileOp;

namespace {

// How the host reads: stopping after every drawing record with a checkpoint
// restored at once between slices (so that KyStreamSeek is among the failure
// points), or the whole picture in one slice.
enum class Behaviour { SlicesWithCheckpoints, OneSlice };

struct Outcome {
    bool ready = false; // the instance and the reader were created
    uint16_t openStatus = 0;
    bool ended = false;
    uint64_t hostCalls = 0;
    std::vector<std::string> calls;
    // For each call: how many calls of the watched file operation came before it.
    std::vector<uint32_t> opsBefore;
    uint32_t ops = 0;                         // calls of the watched file operation in all
    std::vector<std::string> afterFailedOpen; // calls made by section and read then
};

Outcome DriveOnce(const fuzz::NamedMetafile &file, Behaviour behaviour,
                  const host::FileFaults &faults = {}, FileOp watched = FileOp::Read) {
    Outcome run;
    host::MemoryHostFile memory(file.bytes);
    memory.faults = faults;
    const uint64_t bound = fuzz::CallBound(file.bytes.size(), 1, 0);
    {
        host::Session session(memory.file());
        run.ready = session.ready();
        if (!run.ready)
            return run;
        host::Recorder &recorder = session.recorder();
        recorder.answer =
            behaviour == Behaviour::OneSlice ? host::AnswerAtEndOnly() : host::AnswerEveryRecord();
        recorder.keepCalls = false;
        auto fileCalls = [&memory] {
            return uint64_t{memory.calls(FileOp::Read)} + memory.calls(FileOp::Seek) +
                   memory.calls(FileOp::Tell);
        };
        recorder.onCall = [&](const HostCall &call) {
            run.calls.push_back(Summary(call));
            run.opsBefore.push_back(memory.calls(watched));
            // Past the bound the file fails and every notice stops: the test
            // then reports the excess instead of hanging.
            if (recorder.callCount + fileCalls() > bound) {
                memory.faults.failEverything = true;
                recorder.answer = [](uint32_t, size_t) -> uint16_t { return 1; };
            }
        };
        run.openStatus = session.Open(file.fileType);
        if (run.openStatus == WMFS_STATUS_OK) {
            session.Section();
            recorder.endAcknowledged = false;
            for (size_t slices = 0; !recorder.endAcknowledged && slices < bound; ++slices) {
                session.Read();
                if (behaviour == Behaviour::SlicesWithCheckpoints)
                    session.Restore(session.Save());
            }
            run.ended = recorder.endAcknowledged;
        } else {
            const size_t before = run.calls.size();
            session.Section();
            session.Read();
            session.Read();
            run.afterFailedOpen.assign(run.calls.begin() + static_cast<long>(before),
                                       run.calls.end());
        }
        run.hostCalls = recorder.callCount + fileCalls();
        // The session's end closes the stream and tears down reader and instance.
    }
    run.ops = memory.calls(watched);
    return run;
}

std::string Where(const fuzz::NamedMetafile &file, Behaviour behaviour, const char *what,
                  unsigned n) {
    return file.name + (behaviour == Behaviour::OneSlice ? ", one slice" : ", sliced") + ", " +
           what + " " + std::to_string(n);
}

constexpr Behaviour kBehaviours[] = {Behaviour::SlicesWithCheckpoints, Behaviour::OneSlice};

// Failure points tried, reported at the end of the program.
struct Tally {
    unsigned heap[3] = {0, 0, 0};
    unsigned file[3] = {0, 0, 0};
    ~Tally() {
        std::printf("failure points tried: %u allocations, %u reallocations, %u locks, "
                    "%u host reads, %u seeks, %u tells\n",
                    heap[0], heap[1], heap[2], file[0], file[1], file[2]);
    }
} tally;

const char *OpName(Op op) {
    return op == Op::Alloc ? "allocation" : op == Op::ReAlloc ? "reallocation" : "lock";
}

const char *OpName(FileOp op) {
    return op == FileOp::Read ? "read" : op == FileOp::Seek ? "seek" : "tell";
}

} // namespace

TEST(FaultInjection, TheMetafilesUseEveryHandledRecord) {
    const std::set<uint16_t> handled = {
        0x0000, 0x0102, 0x0103, 0x0106, 0x0108, 0x012D, 0x012E, 0x0142, 0x01F0, 0x01F9, 0x0201,
        0x0209, 0x020B, 0x020C, 0x0213, 0x0214, 0x02FA, 0x02FB, 0x02FC, 0x0324, 0x0325, 0x0418,
        0x0419, 0x041B, 0x041F, 0x0521, 0x0538, 0x061C, 0x061D, 0x0626, 0x062F, 0x06FF, 0x0817,
        0x081A, 0x0830, 0x0A32, 0x0B41, 0x0F43,
        // Taken by the section pre-scan.
        0x00F7, 0x0105, 0x020E, 0x0416};
    std::set<uint16_t> used;
    for (const fuzz::NamedMetafile &file : fuzz::HandledRecordMetafiles()) {
        if (file.fileType != FILE_TYPE_WORD_METAFILE || file.name == "placeable")
            continue;
        size_t at = 18;
        while (at + 6 <= file.bytes.size()) {
            const uint32_t words = file.bytes[at] | file.bytes[at + 1] << 8 |
                                   file.bytes[at + 2] << 16 | uint32_t{file.bytes[at + 3]} << 24;
            used.insert(static_cast<uint16_t>(file.bytes[at + 4] | file.bytes[at + 5] << 8));
            if (words < 3)
                break;
            at += 2 * size_t{words};
        }
    }
    for (uint16_t function : handled)
        EXPECT_TRUE(used.count(function)) << "no test metafile uses function " << function;
}

TEST(FaultInjection, EveryHeapFailureGivesADocumentedStatusAndLeavesNothingAllocated) {
    for (const fuzz::NamedMetafile &file : fuzz::HandledRecordMetafiles()) {
        for (const Behaviour behaviour : kBehaviours) {
            heap_testing::Reset();
            const Outcome clean = DriveOnce(file, behaviour);
            ASSERT_TRUE(clean.ended) << file.name;
            ASSERT_EQ(heap_testing::LiveBlocks(), 0) << file.name;
            const unsigned available[3] = {heap_testing::Calls(Op::Alloc),
                                           heap_testing::Calls(Op::ReAlloc),
                                           heap_testing::Calls(Op::Lock)};
            for (const Op op : {Op::Alloc, Op::ReAlloc, Op::Lock}) {
                const unsigned points = available[static_cast<int>(op)];
                for (unsigned n = 1; n <= points; ++n) {
                    const std::string where = Where(file, behaviour, OpName(op), n);
                    heap_testing::Reset();
                    heap_testing::FailNth(op, n);
                    const Outcome run = DriveOnce(file, behaviour);
                    ++tally.heap[static_cast<int>(op)];
                    EXPECT_GE(heap_testing::Calls(op), n)
                        << where << ": the failure was not reached";
                    EXPECT_EQ(heap_testing::LiveBlocks(), 0) << where;
                    if (!run.ready) {
                        EXPECT_TRUE(run.calls.empty()) << where;
                        continue;
                    }
                    if (run.openStatus == WMFS_STATUS_NO_MEMORY) {
                        // Nothing is announced and nothing read once the open failed.
                        EXPECT_TRUE(run.calls.empty()) << where;
                        EXPECT_TRUE(run.afterFailedOpen.empty()) << where;
                        continue;
                    }
                    EXPECT_EQ(run.openStatus, WMFS_STATUS_OK) << where;
                    EXPECT_TRUE(run.ended) << where;
                    EXPECT_LE(run.hostCalls, fuzz::CallBound(file.bytes.size(), 1, 0)) << where;
                }
            }
        }
    }
    heap_testing::Reset();
}

TEST(FaultInjection, AFailedObjectTableGrowthLeavesTheTableAsItWas) {
    // Two slots announced and three pens: the third needs the table to grow.
    build::MetafileBuilder b;
    b.Objects(2);
    b.CreatePen(1, 1, {}).CreatePen(2, 2, {}).CreatePen(3, 3, {});
    b.SelectObject(0).SelectObject(1).SelectObject(2).Rectangle({0, 0, 1, 1}).Eof();
    const fuzz::NamedMetafile file{"growth", b.Bytes()};
    for (const Op op : {Op::ReAlloc, Op::Lock}) {
        heap_testing::Reset();
        // Locks: instance, reader, object table, work area, then the growth.
        heap_testing::FailNth(op, op == Op::ReAlloc ? 1 : 5);
        const Outcome run = DriveOnce(file, Behaviour::OneSlice);
        EXPECT_EQ(heap_testing::LiveBlocks(), 0) << OpName(op);
        ASSERT_TRUE(run.ended) << OpName(op);
        std::vector<std::string> pens;
        for (const std::string &call : run.calls)
            if (call.rfind("SetGraphicAttribute GA_PEN", 0) == 0)
                pens.push_back(call);
        // The first two pens are still found; the third was never registered.
        EXPECT_EQ(pens, (std::vector<std::string>{"SetGraphicAttribute GA_PEN 16 {1,1,1,0}",
                                                  "SetGraphicAttribute GA_PEN 16 {2,2,2,0}"}))
            << OpName(op);
    }
    heap_testing::Reset();
}

TEST(FaultInjection, EveryHostFileFailureEndsThePictureAndKeepsWhatCameBefore) {
    for (const fuzz::NamedMetafile &file : fuzz::HandledRecordMetafiles()) {
        for (const Behaviour behaviour : kBehaviours) {
            for (const FileOp op : {FileOp::Read, FileOp::Seek, FileOp::Tell}) {
                heap_testing::Reset();
                const Outcome clean = DriveOnce(file, behaviour, {}, op);
                ASSERT_TRUE(clean.ended) << file.name;
                for (uint32_t n = 1; n <= clean.ops; ++n) {
                    const std::string where = Where(file, behaviour, OpName(op), n);
                    host::FileFaults faults;
                    (op == FileOp::Read   ? faults.failRead
                     : op == FileOp::Seek ? faults.failSeek
                                          : faults.failTell)
                        .insert(n);
                    heap_testing::Reset();
                    const Outcome run = DriveOnce(file, behaviour, faults, op);
                    ++tally.file[static_cast<int>(op)];
                    EXPECT_EQ(heap_testing::LiveBlocks(), 0) << where;
                    EXPECT_TRUE(run.ended) << where;
                    EXPECT_LE(run.hostCalls, fuzz::CallBound(file.bytes.size(), 1, 0)) << where;
                    if (op == FileOp::Tell) {
                        // A failed tell only makes the reader seek where it wanted to be.
                        EXPECT_EQ(run.calls, clean.calls) << where;
                        continue;
                    }
                    // Everything the host was sent before the failure is as without it.
                    size_t before = 0;
                    while (before < run.calls.size() && run.opsBefore[before] < n)
                        ++before;
                    ASSERT_LE(before, clean.calls.size()) << where;
                    EXPECT_TRUE(std::equal(run.calls.begin(),
                                           run.calls.begin() + static_cast<long>(before),
                                           clean.calls.begin()))
                        << where;
                }
            }
        }
    }
}
