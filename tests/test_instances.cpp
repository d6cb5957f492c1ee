// Instances are independent: streams read at the same time, in parallel
// threads or interleaved slice by slice on one thread, each give the host
// exactly what a stream read alone gives. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../fuzz/metafile_set.h"
#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;

namespace {

// The number is also the stride by which the parallel test shares out the files, and the count of
// result rows in the query test.
constexpr unsigned kThreads = 12;

// Emscripten without pthreads (the wasm preset) has std::thread, but
// starting one fails.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SKIP_WITHOUT_THREADS() GTEST_SKIP() << "built without threads (emscripten without pthreads)"
#else
#define SKIP_WITHOUT_THREADS() static_cast<void>(0)
#endif

std::vector<fuzz::NamedMetafile> Files() {
    std::vector<fuzz::NamedMetafile> files = fuzz::HandledRecordMetafiles();
    // Fixed seeds, 48 of them, so two calls of Files() give the same random files.
    for (uint32_t seed = 1000; seed < 1048; ++seed)
        files.push_back({"random-" + std::to_string(seed), fuzz::RandomMetafile(seed)});
    return files;
}

// Each file under its own host behaviour, so that neighbouring streams
// slice differently.
host::BreakAnswer AnswerFor(size_t index) {
    // With nine files, 0, 3 and 6 answer at the end only, 1, 4 and 7 after every record, and 2, 5
    // and 8 by the lambda, which also says yes when n is 0, 4, 8 and so on.
    if (index % 3 == 0)
        return host::AnswerAtEndOnly();
    if (index % 3 == 1)
        return host::AnswerEveryRecord();
    return [](uint32_t code, size_t n) -> uint16_t { return code == BREAK_END || n % 4 == 0; };
}

// The index picks the host's answers, so both sides of a comparison must pass the same one.
std::vector<std::string> ReadAlone(const fuzz::NamedMetafile &file, size_t index) {
    DriveOptions options;
    options.fileType = file.fileType;
    options.answer = AnswerFor(index);
    return Summaries(Drive(file.bytes, options).calls);
}

} // namespace

TEST(Instances, StreamsInParallelThreadsMatchStreamsReadAlone) {
    SKIP_WITHOUT_THREADS();
    const std::vector<fuzz::NamedMetafile> files = Files();
    std::vector<std::vector<std::string>> alone;
    for (size_t i = 0; i < files.size(); ++i)
        alone.push_back(ReadAlone(files[i], i));

    constexpr int kRounds = 3;
    // Sized before any thread starts: the threads write into elements that never move.
    std::vector<std::array<std::vector<std::string>, kRounds>> together(files.size());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads still run.
        threads.emplace_back([&files, &together, t] {
            // Thread 0 reads files 0, 12, 24 in round 0 and 1, 13, 25 in round 1, while thread 11
            // wraps round to file 0. Each pair of file and round belongs to one thread, so the
            // writes need no lock.
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = (t + static_cast<unsigned>(round)) % kThreads; i < files.size();
                     i += kThreads)
                    together[i][static_cast<size_t>(round)] = ReadAlone(files[i], i);
        });
    }
    // Joining comes before the comparison, which reads what the threads wrote.
    for (std::thread &thread : threads)
        thread.join();
    for (size_t i = 0; i < files.size(); ++i) {
        // Two empty lists would compare equal and prove nothing.
        ASSERT_FALSE(alone[i].empty()) << files[i].name;
        for (int round = 0; round < kRounds; ++round)
            EXPECT_EQ(together[i][static_cast<size_t>(round)], alone[i])
                << files[i].name << ", round " << round;
    }
}

TEST(Instances, StreamsInterleavedSliceBySliceMatchStreamsReadAlone) {
    const std::vector<fuzz::NamedMetafile> files = Files();
    // Declared before the sessions, so destroyed after them: each session works on the file of its
    // memory object.
    std::vector<std::unique_ptr<host::MemoryHostFile>> memories;
    std::vector<std::unique_ptr<host::Session>> sessions;
    for (size_t i = 0; i < files.size(); ++i) {
        memories.push_back(std::make_unique<host::MemoryHostFile>(files[i].bytes));
        sessions.push_back(std::make_unique<host::Session>(memories.back()->file()));
        host::Session &session = *sessions.back();
        ASSERT_TRUE(session.ready());
        session.recorder().answer = AnswerFor(i);
        ASSERT_EQ(session.Open(files[i].fileType), WMFS_STATUS_OK) << files[i].name;
        session.Section();
    }
    // One slice of each unfinished stream in turn, with a checkpoint of every
    // other stream taken and restored around the neighbours' slices.
    bool reading = true;
    // The bound on turns makes a stream that never ends fail the comparison below instead of
    // hanging the test.
    for (size_t turn = 0; reading && turn < 100000; ++turn) {
        reading = false;
        for (size_t i = 0; i < sessions.size(); ++i) {
            host::Session &session = *sessions[i];
            if (session.recorder().endAcknowledged)
                continue;
            reading = true;
            session.Read();
            // Stream 0 reads and is saved, stream 1 reads a slice, then stream 0 is restored.
            // Stream 1 then takes its own turn, so odd streams may advance twice per turn.
            if (i % 2 == 0 && !session.recorder().endAcknowledged) {
                const host::Checkpoint at = session.Save();
                if (i + 1 < sessions.size() && !sessions[i + 1]->recorder().endAcknowledged)
                    sessions[i + 1]->Read();
                session.Restore(at);
            }
        }
    }
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Summaries(sessions[i]->recorder().calls), ReadAlone(files[i], i))
            << files[i].name;
}

TEST(Instances, QueriesAndEntryTablesFromManyThreadsAgree) {
    SKIP_WITHOUT_THREADS();
    // Each thread fills a row of its own. The rows start zeroed, and 12 bytes hold the 11
    // characters of the date and a terminator.
    std::vector<std::array<uint8_t, 12>> dates(kThreads);
    std::vector<std::array<void *, ENTRY_MAX_SLOTS>> tables(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&dates, &tables, t] {
            for (int i = 0; i < 1000; ++i) {
                KyGetInfo(dates[t].data(), 8);
                KyGetRtns(tables[t].data(), ENTRY_MAX_SLOTS);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (unsigned t = 1; t < kThreads; ++t) {
        EXPECT_EQ(dates[t], dates[0]);
        EXPECT_EQ(tables[t], tables[0]);
    }
    // Agreement alone would also hold if every thread got the same wrong answer, so one row is
    // checked against fixed values.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(dates[0].data())), "Nov 15 1997");
    EXPECT_EQ(tables[0][ENTRY_STREAM_READ], reinterpret_cast<void *>(&KyStreamRead));
}
