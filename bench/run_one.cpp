// One timed pass over a file, for the whole-process comparison:
//   wmfslice-bench read-2k|read-64k|sum-bytes|floor|filter FILE [TYPE]
// Prints "MODE BYTES SECONDS CHECK" where CHECK depends on every byte, record
// or call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "null_host.h"

namespace {

// The filter's window.
constexpr size_t kChunk = 2048;
// The block the filter's host (a stdio stream) reads from the file, so that
// a limit read in these blocks makes the host's system calls.
constexpr size_t kHostBlock = 1 << 16;

// The reading limit: the file in chunks of one size, nothing else.
bool ReadChunks(const char *path, size_t chunk, uint64_t &bytes, uint64_t &check) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    static unsigned char buffer[kHostBlock];
    ssize_t n;
    while ((n = ::read(fd, buffer, chunk)) > 0) {
        bytes += static_cast<uint64_t>(n);
        check += buffer[0];
    }
    ::close(fd);
    return n == 0;
}

// Values as the file stores them, on the little-endian machines benchmarked.
uint32_t Le32(const unsigned char *p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
uint16_t Le16(const unsigned char *p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The header-hop floor: every record visited by its size field and its
// function word added up, the least any reader that sees every record must
// do, on the bytes as the filter's host delivers them: its stdio stream with
// the same buffer, read in windows of the filter's size. Windows are read
// whole, also past records a reader could seek over; on small records that
// does not matter. Stops at the end record, as the filter does.
bool HopHeaders(const char *path, uint64_t &bytes, uint64_t &check) {
    std::FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr)
        return false;
    static char buffer[kHostBlock];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    // A few bytes in front of the block hold the part of a header that the
    // previous block cut.
    constexpr size_t kHead = 6;
    static unsigned char storage[kHead + kChunk];
    unsigned char *const block = storage + kHead;
    uint64_t blockStart = 0; // file offset of block[0]
    uint64_t next = 0;       // file offset of the next record; 0 before the header is read
    size_t carried = 0;      // bytes of a cut header in front of block
    bool ended = false;
    size_t n;
    while (!ended && (n = std::fread(block, 1, kChunk, stream)) > 0) {
        const uint64_t blockEnd = blockStart + static_cast<uint64_t>(n);
        bytes += static_cast<uint64_t>(n);
        if (next == 0) {
            // A placeable header of 22 bytes may stand in front of the
            // metafile header, whose second word gives its size in words.
            const uint64_t header = Le32(block) == 0x9AC6CDD7u ? 22 : 0;
            next = header + 2u * Le16(block + header + 2);
        }
        const unsigned char *const base = block - carried;
        const uint64_t baseStart = blockStart - carried;
        while (next + kHead <= blockEnd) {
            const unsigned char *record = base + (next - baseStart);
            const uint32_t size = Le32(record);
            const uint16_t function = Le16(record + 4);
            check += function;
            if (function == 0 || size < 3) {
                ended = true;
                break;
            }
            next += 2ull * size;
        }
        carried = next < blockEnd ? static_cast<size_t>(blockEnd - next) : 0;
        if (carried != 0)
            std::memmove(block - carried, block + n - carried, carried);
        blockStart = blockEnd;
    }
    const bool ok = ended || std::ferror(stream) == 0;
    std::fclose(stream);
    return ok;
}

// Every byte touched once through a 2048-byte window: the cheapest reader
// of every byte.
bool SumBytes(const char *path, uint64_t &bytes, uint64_t &check) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    unsigned char buffer[kChunk];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        const volatile unsigned char *p = buffer;
        for (ssize_t i = 0; i < n; ++i)
            check += p[i];
        bytes += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return n == 0;
}

bool Filter(const char *path, uint16_t type, uint64_t &bytes, uint64_t &check) {
    std::FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr)
        return false;
    // A host's file object reads ahead in large blocks; the filter's window
    // of 2048 bytes is filled from it.
    static char buffer[kHostBlock];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    wmfs::bench::StdioFile file = wmfs::bench::OpenStdioFile(stream);
    wmfs::bench::NullHostCounts counts;
    const bool ok = wmfs::bench::RunNullHost(&file.file, type, counts);
    std::fseek(stream, 0, SEEK_END);
    bytes = static_cast<uint64_t>(std::ftell(stream));
    std::fclose(stream);
    check = counts.calls + counts.breaks;
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wmfslice-bench "
                             "read-2k|read-64k|sum-bytes|floor|filter FILE [TYPE]\n");
        return 2;
    }
    const char *mode = argv[1];
    const char *path = argv[2];
    const auto type =
        static_cast<uint16_t>(argc > 3 ? std::atoi(argv[3]) : FILE_TYPE_WORD_METAFILE);
    uint64_t bytes = 0, check = 0;
    const auto start = std::chrono::steady_clock::now();
    bool ok;
    if (std::strcmp(mode, "read-2k") == 0)
        ok = ReadChunks(path, kChunk, bytes, check);
    else if (std::strcmp(mode, "read-64k") == 0)
        ok = ReadChunks(path, kHostBlock, bytes, check);
    else if (std::strcmp(mode, "floor") == 0)
        ok = HopHeaders(path, bytes, check);
    else if (std::strcmp(mode, "sum-bytes") == 0)
        ok = SumBytes(path, bytes, check);
    else if (std::strcmp(mode, "filter") == 0)
        ok = Filter(path, type, bytes, check);
    else {
        std::fprintf(stderr, "wmfslice-bench: unknown mode %s\n", mode);
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "wmfslice-bench: %s failed on %s\n", mode, path);
        return 1;
    }
    std::printf("%s %llu %.6f %llu\n", mode, static_cast<unsigned long long>(bytes), seconds,
                static_cast<unsigned long long>(check));
    return 0;
}
