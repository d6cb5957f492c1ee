// A host whose routines do nothing: what the filter costs by itself.
#pragma once

#include <cstdint>
#include <cstdio>

#include "wmfslice/wmfslice.h"

namespace wmfs::bench {

// A HostFile over a stdio stream. It keeps its own position, so that the
// filter's tell before every fill costs no system call, as a host's file
// object would. A placeable header is not handed over: positions count from
// what follows it, as a host strips it.
struct StdioFile {
    HostFile file;
    std::FILE *stream;
    uint32_t position;
    uint32_t origin;
};

// Reads the stream's first bytes to find a placeable header.
StdioFile OpenStdioFile(std::FILE *stream);

// Counts what reaches the host, so that the work cannot be optimised away.
struct NullHostCounts {
    uint64_t calls = 0;
    uint64_t breaks = 0;
    uint64_t ends = 0;
};

// Drives one stream to its end: NotifyBreak answers 0 to BREAK_DRAWN and 1
// to BREAK_END. Returns false when the stream could not be opened.
bool RunNullHost(HostFile *file, uint16_t fileType, NullHostCounts &counts);

} // namespace wmfs::bench
