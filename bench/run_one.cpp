// One timed pass over a file, for the whole-process comparison:
//   wmfslice-bench read-chunks|sum-bytes|filter FILE [TYPE]
// Prints "MODE BYTES SECONDS CHECK" where CHECK depends on every byte or call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "null_host.h"

namespace {

constexpr size_t kChunk = 2048;

// The reading limit: the file in 2048-byte chunks, nothing else.
bool ReadChunks(const char *path, uint64_t &bytes, uint64_t &check) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    unsigned char buffer[kChunk];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes += static_cast<uint64_t>(n);
        check += buffer[0];
    }
    ::close(fd);
    return n == 0;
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
    static char buffer[1 << 16];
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
        std::fprintf(stderr, "usage: wmfslice-bench read-chunks|sum-bytes|filter FILE [TYPE]\n");
        return 2;
    }
    const char *mode = argv[1];
    const char *path = argv[2];
    const auto type =
        static_cast<uint16_t>(argc > 3 ? std::atoi(argv[3]) : FILE_TYPE_WORD_METAFILE);
    uint64_t bytes = 0, check = 0;
    const auto start = std::chrono::steady_clock::now();
    bool ok;
    if (std::strcmp(mode, "read-chunks") == 0)
        ok = ReadChunks(path, bytes, check);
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
