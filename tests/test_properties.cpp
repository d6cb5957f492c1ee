// Properties that hold for every metafile: the host's answers to NotifyBreak
// and checkpoints restored at once change nothing of what it is sent, and
// every record moves the reader forward, so that the work of a stream is
// bounded by the size of its file. Checked on the test metafiles and on
// random ones generated from fixed seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/metafile_set.h"
#include "support/harness.h"
#include "wmfslice_fuzz/drive.h"

using namespace wmfs;
using namespace wmfs::test;
using build::MetafileBuilder;

namespace {

constexpr uint32_t kRandomFiles = 150;

std::vector<fuzz::NamedMetafile> AllFiles() {
    std::vector<fuzz::NamedMetafile> files = fuzz::HandledRecordMetafiles();
    for (uint32_t seed = 1; seed <= kRandomFiles; ++seed)
        files.push_back({"random-" + std::to_string(seed), fuzz::RandomMetafile(seed)});
    return files;
}

// Every call the host receives, except the GA_BKMODE that opens each slice.
std::vector<std::string> WithoutSliceOpenings(const Picture &picture) {
    std::vector<std::string> out;
    size_t slice = 0;
    for (size_t i = 0; i < picture.calls.size(); ++i) {
        if (slice < picture.sliceStarts.size() && i >= picture.sliceStarts[slice]) {
            // The opening attributes end with the slice's GA_BKMODE.
            size_t j = i;
            while (j < picture.calls.size() && !(picture.calls[j].id == RTN_SET_GRAPHIC_ATTRIBUTE &&
                                                 picture.calls[j].code() == GA_BKMODE))
                out.push_back(Summary(picture.calls[j++]));
            i = j;
            ++slice;
            continue;
        }
        out.push_back(Summary(picture.calls[i]));
    }
    return out;
}

struct Answers {
    const char *name;
    host::BreakAnswer answer;
};

// Ways of answering BREAK_DRAWN; BREAK_END is always acknowledged, so that
// the records read are the same whatever the answers.
std::vector<Answers> DrawnAnswers() {
    return {
        {"every record", host::AnswerEveryRecord()},
        {"every other",
         [](uint32_t code, size_t n) -> uint16_t {
             return code == BREAK_END ? 1 : static_cast<uint16_t>(n & 1);
         }},
        {"every seventh",
         [](uint32_t code, size_t n) -> uint16_t { return code == BREAK_END || n % 7 == 3; }},
        {"seeded random",
         [](uint32_t code, size_t n) -> uint16_t {
             return code == BREAK_END || (((n * 2654435761u) >> 7) & 3) == 0;
         }},
    };
}

// A 32-bit answer whose low 16 bits are zero does not stop the slice.
uint32_t WMFS_CALL HighBitsOnly(uint32_t code, uint32_t, uint32_t, uint32_t) {
    return code == BREAK_END ? 1u : 0x10000u;
}

} // namespace

// The host's choices, with and without the extension routines.
const std::vector<std::vector<int>> kExtensionChoices = {{}, AllExtensions()};

const char *Named(const std::vector<int> &extensions) {
    return extensions.empty() ? "contract" : "extended";
}

TEST(Slicing, AnswersToBreakNoticesDoNotChangeTheOutput) {
    for (const fuzz::NamedMetafile &file : AllFiles()) {
        for (const std::vector<int> &extensions : kExtensionChoices) {
            DriveOptions whole;
            whole.fileType = file.fileType;
            whole.answer = host::AnswerAtEndOnly();
            whole.extensions = extensions;
            const Picture reference = Drive(file.bytes, whole);
            ASSERT_EQ(reference.openStatus, WMFS_STATUS_OK) << file.name;
            const std::vector<std::string> expected = WithoutSliceOpenings(reference);
            for (const Answers &answers : DrawnAnswers()) {
                DriveOptions sliced = whole;
                sliced.answer = answers.answer;
                const Picture picture = Drive(file.bytes, sliced);
                EXPECT_EQ(WithoutSliceOpenings(picture), expected)
                    << file.name << ", " << answers.name << ", " << Named(extensions);
            }
        }
    }
}

TEST(Slicing, OnlyTheLow16BitsOfAnAnswerCount) {
    const std::vector<uint8_t> bytes = fuzz::ShapesMetafile().Bytes();
    DriveOptions whole;
    whole.answer = host::AnswerAtEndOnly();
    const Picture reference = Drive(bytes, whole);

    host::MemoryHostFile file(bytes);
    host::Session session(file.file());
    ASSERT_TRUE(session.ready());
    KySetSoRtn(RTN_NOTIFY_BREAK, reinterpret_cast<void *>(&HighBitsOnly), session.instance());
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    session.Read(); // one slice for the whole picture, as with answers of 0
    // The notices went to HighBitsOnly, not to the recorder; everything else
    // arrived once, in the order of a host that answers 0.
    std::vector<std::string> expected;
    for (const HostCall &call : reference.calls)
        if (call.id != RTN_NOTIFY_BREAK)
            expected.push_back(Summary(call));
    EXPECT_GT(Only(reference.calls, RTN_NOTIFY_BREAK).size(), 2u);
    EXPECT_EQ(Summaries(session.recorder().calls), expected);
}

// Drives a stream with a checkpoint taken after every slice and restored at
// once, through a fresh copy of the save area each time.
std::vector<std::string> DriveWithCheckpoints(const fuzz::NamedMetafile &file,
                                              const host::BreakAnswer &answer,
                                              const std::vector<int> &extensions) {
    host::MemoryHostFile memory(file.bytes);
    host::Session session(memory.file());
    InstallExtensions(session, extensions);
    session.recorder().answer = answer;
    EXPECT_EQ(session.Open(file.fileType), WMFS_STATUS_OK);
    session.Section();
    host::Recorder &recorder = session.recorder();
    recorder.endAcknowledged = false;
    for (size_t slices = 0; !recorder.endAcknowledged && slices < 100000; ++slices) {
        session.Read();
        const host::Checkpoint saved = session.Save();
        const host::Checkpoint copy = saved;
        session.Restore(copy);
    }
    return Summaries(recorder.calls);
}

TEST(Checkpoints, RestoredAtOnceTheyContinueAsWithoutStopping) {
    for (const fuzz::NamedMetafile &file : AllFiles()) {
        for (const std::vector<int> &extensions : kExtensionChoices) {
            for (const Answers &answers : DrawnAnswers()) {
                DriveOptions options;
                options.fileType = file.fileType;
                options.answer = answers.answer;
                options.extensions = extensions;
                const Picture plain = Drive(file.bytes, options);
                EXPECT_EQ(DriveWithCheckpoints(file, answers.answer, extensions),
                          Summaries(plain.calls))
                    << file.name << ", " << answers.name << ", " << Named(extensions);
            }
        }
    }
}

// The reader's position as the host can learn it: KyStreamTell, KyGetData.
uint32_t ReaderPosition(host::Session &session) {
    const host::Checkpoint at = session.Save();
    uint32_t position = 0;
    std::memcpy(&position, at.saveArea.data(), sizeof position);
    return position;
}

// Every slice of a host that stops after each drawing record ends beyond
// where the one before ended, and no slice draws more than the file could
// hold: a record is at least 6 bytes.
void ExpectForwardProgress(const std::string &name, const std::vector<uint8_t> &bytes) {
    host::MemoryHostFile memory(bytes);
    host::Session session(memory.file());
    host::Recorder &recorder = session.recorder();
    recorder.keepCalls = false;
    size_t drawn = 0;
    recorder.onCall = [&drawn](const HostCall &call) {
        if (call.id == RTN_NOTIFY_BREAK && call.args[0] == BREAK_DRAWN)
            ++drawn;
    };
    ASSERT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
    session.Section();
    const size_t recordsInFile = bytes.size() / 6 + 1;
    uint32_t last = ReaderPosition(session);
    recorder.endAcknowledged = false;
    size_t slices = 0;
    while (!recorder.endAcknowledged && drawn <= recordsInFile) {
        session.Read();
        ++slices;
        const uint32_t now = ReaderPosition(session);
        if (!recorder.endAcknowledged) {
            ASSERT_GT(now, last) << name << ": slice " << slices << " did not move on";
        }
        last = now;
    }
    EXPECT_TRUE(recorder.endAcknowledged) << name;
    EXPECT_LE(drawn, recordsInFile) << name;
}

TEST(ForwardProgress, EverySliceMovesOnAndTheDrawingRecordsAreBoundedByTheFile) {
    for (const fuzz::NamedMetafile &file : AllFiles())
        if (file.fileType == FILE_TYPE_WORD_METAFILE)
            ExpectForwardProgress(file.name, file.bytes);
}

TEST(ForwardProgress, RecordsWhoseSizeWouldNotMoveTheReaderOnEndThePicture) {
    struct Case {
        const char *name;
        uint32_t sizeWords;
    };
    for (const Case &c : {Case{"zero words", 0}, Case{"one word", 1}, Case{"two words", 2},
                          Case{"end past 2^32", 0x80000000u}, Case{"all ones", 0xFFFFFFFFu}}) {
        MetafileBuilder b;
        b.Rectangle({0, 0, 1, 1})
            .RecordWithSize(c.sizeWords, META_RECTANGLE, {1, 0, 2, 0, 3, 0, 4, 0});
        b.Rectangle({5, 5, 6, 6}).Eof();
        ExpectForwardProgress(c.name, b.Bytes());
        const Picture picture = Drive(b);
        EXPECT_EQ(Only(picture.calls, RTN_DRAW_GRAPHIC_OBJECT).size(), 1u) << c.name;
    }
}

// An extended text whose count is -32768, in a record of 2^32 - 32768 bytes:
// skipping to the record's end by its size less the bytes counted wraps the
// 32-bit position back onto the record itself, which was read again without
// end. The record's size now decides where the next one starts.
TEST(ForwardProgress, AnExtendedTextWhoseSkipWrapsAroundIsReadOnce) {
    for (const int options : {0, 2, 6}) {
        std::vector<uint8_t> params = {0, 0, 0, 0, 0x00, 0x80, static_cast<uint8_t>(options), 0};
        if (options != 0)
            params.insert(params.end(), 8, 0);
        MetafileBuilder b;
        b.RecordWithSize(0x7FFFC000u, META_EXTTEXTOUT, params);
        ExpectForwardProgress("options " + std::to_string(options), b.Bytes());
        // A host that answers 0 after drawing records is held to the fuzz
        // bound, which the endless reading passed.
        std::vector<uint8_t> input = {0, 0, 0, 0};
        const std::vector<uint8_t> bytes = b.Bytes();
        input.insert(input.end(), bytes.begin(), bytes.end());
        const fuzz::Outcome outcome = fuzz::DriveFilter(input.data(), input.size(), false);
        EXPECT_EQ(outcome.failure, "") << "options " << options;
        EXPECT_EQ(outcome.slices, 1u);
    }
}

TEST(ForwardProgress, EveryTruncationAndEveryFlippedByteEnds) {
    std::mt19937 random(8);
    for (const fuzz::NamedMetafile &file : fuzz::HandledRecordMetafiles()) {
        if (file.fileType != FILE_TYPE_WORD_METAFILE)
            continue;
        for (size_t length = 0; length <= file.bytes.size(); length += 1 + length / 64) {
            const std::vector<uint8_t> cut(file.bytes.begin(), file.bytes.begin() + length);
            ExpectForwardProgress(file.name + " cut at " + std::to_string(length), cut);
        }
        for (int flip = 0; flip < 200; ++flip) {
            std::vector<uint8_t> changed = file.bytes;
            const size_t at = random() % changed.size();
            changed[at] = static_cast<uint8_t>(random());
            ExpectForwardProgress(file.name + " byte " + std::to_string(at), changed);
        }
    }
}

// What the filter sends the extension routines keeps the layouts and the
// order that the fuzz host checks, for every test metafile and its cut
// versions, with all of them installed and with one left out, under a few
// of the seeds' behaviours.
TEST(ForwardProgress, ExtendedCallsPassTheFuzzHostsChecks) {
    const std::vector<std::vector<uint8_t>> behaviours = {
        {0x10, 0, 0, 0},       {0x10, 0, 0xFF, 0}, {0x30, 0, 0xFF, 0},
        {0x50, 0, 0x55, 0x21}, {0x70, 0x0F, 0, 0}, {0x10, 0x12, 0xFF, 0x02}};
    for (const fuzz::NamedMetafile &file : fuzz::HandledRecordMetafiles()) {
        // The selector of the file-type code, as the seeds have it.
        const uint8_t type = file.fileType == FILE_TYPE_WORD6_PICTURE      ? 5
                             : file.fileType == FILE_TYPE_WINDOWS_METAFILE ? 15
                                                                           : 0;
        for (const size_t cut : {file.bytes.size(), file.bytes.size() * 2 / 3}) {
            for (std::vector<uint8_t> input : behaviours) {
                input[0] = static_cast<uint8_t>(input[0] | type);
                input.insert(input.end(), file.bytes.begin(), file.bytes.begin() + cut);
                const fuzz::Outcome outcome = fuzz::DriveFilter(input.data(), input.size(), false);
                SCOPED_TRACE(file.name + " of " + std::to_string(cut) + " bytes, control " +
                             std::to_string(input[0]));
                EXPECT_EQ(outcome.failure, "");
                EXPECT_TRUE(outcome.endAcknowledged);
                if (file.name == "extended" && input[1] == 0) {
                    EXPECT_GT(outcome.extensionCalls, 20u);
                }
            }
        }
    }
}

// The bound that the fuzz target holds every input to must let the costliest
// legal files through, and be set from them: these are those files. Counts
// stop at the end of their record and of the data, so a file's cost follows
// its size: a small file can only be costly by what it reads past its end,
// and a large one by packing many cheap records.
uint64_t HostCalls(const std::vector<uint8_t> &bytes, uint8_t drawnAnswers,
                   uint8_t extensions = 0) {
    std::vector<uint8_t> input = {extensions, 0, drawnAnswers, 0};
    input.insert(input.end(), bytes.begin(), bytes.end());
    const fuzz::Outcome outcome = fuzz::DriveFilter(input.data(), input.size(), false);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_TRUE(outcome.endAcknowledged);
    EXPECT_LE(outcome.hostCalls(), fuzz::CallBound(bytes.size(), 0, 0, extensions != 0));
    return outcome.hostCalls();
}

TEST(ForwardProgress, WorstInputsStayWithinTheFuzzBound) {
    struct Small {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Small> small;
    {
        // The header and a palette record that announces 32767 entries: 28 bytes.
        MetafileBuilder b;
        b.RecordWithSize(5, META_CREATEPALETTE, {0x00, 0x03, 0xFF, 0x7F});
        small.push_back({"palette of 32767 entries", b.Bytes()});
    }
    for (const int function : {0x0324, 0x0325, 0x0521, 0x062F, 0x0538}) {
        MetafileBuilder b;
        b.RecordWithSize(4, static_cast<uint16_t>(function), {0xFF, 0x7F});
        small.push_back({"count of 32767 for " + std::to_string(function), b.Bytes()});
    }
    {
        // Counts that the record holds, the data not.
        MetafileBuilder b;
        b.RecordWithSize(4 + 2 * 32767, META_POLYLINE, {0xFF, 0x7F});
        small.push_back({"32767 points past the end", b.Bytes()});
        MetafileBuilder t;
        t.RecordWithSize(11 + 32767 / 2, META_EXTTEXTOUT, {0, 0, 0, 0, 0xFF, 0x7F, 6, 0});
        small.push_back({"clipped string of 32767 past the end", t.Bytes()});
    }
    // Headers and parameters read past the end: the bitmap records read most.
    for (const int function : {0x0B41, 0x0F43, 0x0A32, 0x02FB}) {
        MetafileBuilder b;
        b.RecordWithSize(3, static_cast<uint16_t>(function));
        small.push_back({"record cut after its header " + std::to_string(function), b.Bytes()});
    }
    {
        MetafileBuilder b;
        b.RecordWithSize(3, META_CREATEFONTINDIRECT).SelectObject(0);
        small.push_back({"font cut short, selected", b.Bytes()});
    }
    {
        // The open reads every word a header announces, past the end too:
        // an 18-byte file whose header says 32767 words.
        std::vector<uint8_t> bytes = MetafileBuilder().Bytes();
        bytes[2] = 0xFF;
        bytes[3] = 0x7F;
        small.push_back({"header of 32767 words", bytes});
    }
    double fixed = 0; // the most a file of 28 bytes or fewer costs
    for (const Small &c : small) {
        SCOPED_TRACE(c.name);
        for (const uint8_t drawn : {uint8_t{0x00}, uint8_t{0xFF}}) {
            const uint64_t calls = HostCalls(c.bytes, drawn);
            if (c.bytes.size() <= 28)
                fixed = std::max(fixed, static_cast<double>(calls));
        }
    }

    // The cost of a further byte: files of one family of records, 10 and 210
    // times repeated, the difference over the difference in size.
    struct Family {
        std::string name;
        std::function<void(MetafileBuilder &, int)> add;
        bool extended = false; // driven with the extension routines installed
    };
    const Family families[] = {
        {"members of no points",
         [](MetafileBuilder &b, int n) {
             b.PolyPolygon(std::vector<std::vector<build::Point>>(static_cast<size_t>(n)));
         }},
        {"polylines of no points",
         [](MetafileBuilder &b, int n) {
             for (int i = 0; i < n; ++i)
                 b.RecordWithSize(3, META_POLYLINE);
         }},
        {"opaque clipped strings",
         [](MetafileBuilder &b, int n) {
             for (int i = 0; i < n; ++i)
                 b.ExtTextOut(0, 0, 6, {0, 0, 1, 1}, "");
         }},
        {"selections of a font a window away",
         [](MetafileBuilder &b, int n) {
             b.CreateFont({}).Escape(1, std::vector<uint8_t>(4096, 0));
             for (int i = 0; i < n; ++i)
                 b.SelectObject(0);
         }},
        {"saved states",
         [](MetafileBuilder &b, int n) {
             for (int i = 0; i < n; ++i)
                 b.SaveDc();
         },
         true},
        {"fills and clips of an empty region",
         [](MetafileBuilder &b, int n) {
             b.CreateRegion({0, 0, 0, 0}, {});
             for (int i = 0; i < n; ++i)
                 b.PaintRegion(0).SelectClipRegion(0);
         },
         true},
        {"widths of one character",
         [](MetafileBuilder &b, int n) {
             for (int i = 0; i < n; ++i)
                 b.ExtTextOut(0, 0, 0, {}, "a", {1});
         },
         true},
        {"fills of a region of 2048 rectangles",
         [](MetafileBuilder &b, int n) {
             b.CreateRegion({0, 0, 256, 16}, fuzz::Stripes(16, 128));
             for (int i = 0; i < n; ++i)
                 b.PaintRegion(0);
         },
         true},
    };
    double perByte = 0;
    for (const Family &family : families) {
        SCOPED_TRACE(family.name);
        MetafileBuilder few;
        MetafileBuilder many;
        family.add(few, 10);
        family.add(many, 210);
        const std::vector<uint8_t> a = few.Bytes();
        const std::vector<uint8_t> b = many.Bytes();
        const uint8_t extensions = family.extended ? 0x10 : 0;
        for (const uint8_t drawn : {uint8_t{0x00}, uint8_t{0xFF}}) {
            const double extra = static_cast<double>(HostCalls(b, drawn, extensions) -
                                                     HostCalls(a, drawn, extensions));
            perByte = std::max(perByte, extra / static_cast<double>(b.size() - a.size()));
        }
    }
    // A region sent at every use: the cost of a use of a region of 8192
    // rectangles (33 KB), over the region's bytes.
    MetafileBuilder region;
    region.CreateRegion({0, 0, 256, 64}, fuzz::Stripes(64, 128));
    const size_t regionBytes = region.Offset() - MetafileBuilder().Offset();
    MetafileBuilder fewUses = region, manyUses = region;
    for (int i = 0; i < 210; ++i)
        (i < 10 ? fewUses : manyUses).PaintRegion(0);
    for (int i = 0; i < 10; ++i)
        manyUses.PaintRegion(0);
    const double perRegionByte = static_cast<double>(HostCalls(manyUses.Bytes(), 0xFF, 0x10) -
                                                     HostCalls(fewUses.Bytes(), 0xFF, 0x10)) /
                                 200.0 / static_cast<double>(regionBytes);
    std::printf("worst cost of a 28-byte file %.0f host calls, of a further byte %.2f, of a "
                "region's byte at a use %.5f\n",
                fixed, perByte, perRegionByte);
    // The bound is the measured worst with a margin (inputs the fuzzer finds may
    // pack cheap records a little more densely), not a guess far above it.
    EXPECT_GT(fixed, 0.3 * static_cast<double>(fuzz::kFixedCalls));
    EXPECT_LT(fixed, static_cast<double>(fuzz::kFixedCalls));
    EXPECT_GT(perByte, 0.3 * static_cast<double>(fuzz::kCallsPerByte));
    EXPECT_LT(perByte, static_cast<double>(fuzz::kCallsPerByte));
    EXPECT_GT(perRegionByte, 0.3 / static_cast<double>(fuzz::kRegionBytesPerCall));
    EXPECT_LT(perRegionByte, 1.0 / static_cast<double>(fuzz::kRegionBytesPerCall));
}
