// Microbenchmarks: the reader's byte and value paths, points into batches,
// and a whole record loop per mix with a host whose routines do nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/instance.h"
#include "null_host.h"
#include "wmfslice_builder/large_mix.h"
#include "wmfslice_builder/metafile_builder.h"
#include "wmfslice_host/host_file.h"

namespace {

using wmfs::build::MetafileBuilder;

// The factor 131 is odd, so 256 neighbouring bytes all differ before the pattern repeats; index 2
// gives 262, stored as 6.
std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131);
    return bytes;
}

// A reader over a memory file, inside a state the value readers can use.
struct ReaderFixture {
    // The reader is created on the memory file, so the file is declared first: it exists before
    // the reader and is destroyed after the destructor has freed it.
    explicit ReaderFixture(size_t size) : file(Bytes(size)) {
        state.reader = wmfs::BufCreate(file.file());
    }
    ~ReaderFixture() { wmfs::BufFree(state.reader); }
    wmfs::host::MemoryHostFile file;
    wmfs::StreamState state{};
};

// A multiple of 4, so that the byte, word and dword loops read the same data: 1048576 bytes,
// 524288 words or 262144 dwords.
constexpr size_t kReaderBytes = 1 << 20;

// The fixture is built once outside the timed loop. Each pass rewinds the same reader, so the seek
// and the refilling of its buffer are part of the time.
void BM_ReaderBytes(benchmark::State &bench) {
    ReaderFixture f(kReaderBytes);
    for (auto _ : bench) {
        wmfs::BufSeek(f.state.reader, 0, wmfs::kSeekSet);
        uint32_t sum = 0;
        for (size_t i = 0; i < kReaderBytes; ++i)
            sum += wmfs::BufGetByte(f.state.reader);
        benchmark::DoNotOptimize(sum);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * kReaderBytes));
}
BENCHMARK(BM_ReaderBytes);

void BM_ReaderWords(benchmark::State &bench) {
    ReaderFixture f(kReaderBytes);
    for (auto _ : bench) {
        wmfs::BufSeek(f.state.reader, 0, wmfs::kSeekSet);
        // The sum may wrap, which is harmless for an unsigned value; it exists to give
        // DoNotOptimize a result that depends on each word read.
        uint32_t sum = 0;
        for (size_t i = 0; i < kReaderBytes / 2; ++i)
            sum += wmfs::GetWord(f.state);
        benchmark::DoNotOptimize(sum);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * kReaderBytes));
}
BENCHMARK(BM_ReaderWords);

void BM_ReaderDwords(benchmark::State &bench) {
    ReaderFixture f(kReaderBytes);
    for (auto _ : bench) {
        wmfs::BufSeek(f.state.reader, 0, wmfs::kSeekSet);
        uint32_t sum = 0;
        for (size_t i = 0; i < kReaderBytes / 4; ++i)
            sum += wmfs::GetDword(f.state);
        benchmark::DoNotOptimize(sum);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * kReaderBytes));
}
BENCHMARK(BM_ReaderDwords);

void RunFile(benchmark::State &bench, const std::vector<uint8_t> &file) {
    // One host file for every pass, so that copying the file is not timed;
    // each pass's reader starts from position 0 wherever the file stands.
    wmfs::host::MemoryHostFile host(file);
    for (auto _ : bench) {
        // Fresh counts for each pass. RunNullHost also creates and frees the filter instance, so
        // that cost is timed too and weighs more on small files.
        wmfs::bench::NullHostCounts counts;
        wmfs::bench::RunNullHost(host.file(), FILE_TYPE_WORD_METAFILE, counts);
        benchmark::DoNotOptimize(counts.calls);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * file.size()));
}

// Polylines of n points: how the batches of 128 cost.
void BM_PointBatches(benchmark::State &bench) {
    // The largest argument registered is 4000, so the greatest y is 3999 * 3 = 11997, well within
    // int16_t.
    const auto points = static_cast<size_t>(bench.range(0));
    MetafileBuilder b;
    std::vector<wmfs::build::Point> line(points);
    for (size_t i = 0; i < points; ++i)
        line[i] = {static_cast<int16_t>(i), static_cast<int16_t>(i * 3)};
    // The size is tested before a line is added, so the file ends at or somewhat past 1 MiB.
    while (b.Offset() < (1u << 20))
        b.Polyline(line);
    b.Eof();
    RunFile(bench, b.Bytes());
}
// Against batches of 128 these are a partial batch, one exactly full, 128 + 128 + 44, and 31 full
// ones with 32 points left over.
BENCHMARK(BM_PointBatches)->Arg(16)->Arg(128)->Arg(300)->Arg(4000);

void BM_RecordLoop(benchmark::State &bench) {
    const auto mix = static_cast<wmfs::build::Mix>(bench.range(0));
    MetafileBuilder b;
    // The seed is a constant, so runs of one mix do not differ by seed.
    wmfs::build::Random random(1);
    wmfs::build::StartMix(b, mix);
    while (b.Offset() < (4u << 20))
        wmfs::build::AddMixStep(b, mix, random);
    b.Eof();
    RunFile(bench, b.Bytes());
}
// Arguments can only be integers, so each mix is cast here and cast back inside the benchmark.
BENCHMARK(BM_RecordLoop)
    ->Arg(static_cast<int>(wmfs::build::Mix::Polyline))
    ->Arg(static_cast<int>(wmfs::build::Mix::Small))
    ->Arg(static_cast<int>(wmfs::build::Mix::Text))
    ->Arg(static_cast<int>(wmfs::build::Mix::Bitmap))
    ->ArgName("mix");

} // namespace

// This defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
