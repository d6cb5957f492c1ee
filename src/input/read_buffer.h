// A 2048-byte window over the host's file with its own stream position.
// Reading a byte is a decrement, a test and a load while the window holds
// bytes; the host is called only to refill the window or to move it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/global_heap.h"
#include "wmfslice/wmfslice.h"

struct ReadBuffer {
    // Bytes of the window not yet consumed; below 0 only transiently inside
    // BufGetByte, before BufFill is called.
    int32_t remaining;
    uint32_t validLength; // bytes the last fill placed in the window
    uint32_t bufferStart; // stream position of the window's first byte
    // Requests made since the data ended, so that BufTell keeps counting
    // them however many there are (modulo 2^32).
    uint32_t pastEnd;
    uint8_t data[2048];
    const uint8_t *readPointer;
    HostFile *file;
    wmfs::GlobalHandle handle;
};

namespace wmfs {

inline constexpr uint16_t kEndOfData = 0xFFFF;
inline constexpr uint32_t kWindowBytes = sizeof(ReadBuffer::data);

ReadBuffer *BufCreate(HostFile *file);
HostFile *BufFree(ReadBuffer *reader);
// Refills the window: the slow half of BufGetByte, its only caller.
uint16_t BufFill(ReadBuffer *reader);
// Moves the window to a position outside it: the slow half of BufSeek.
int16_t BufMoveWindow(ReadBuffer *reader, uint32_t offset);

inline uint16_t BufGetByte(ReadBuffer *reader) {
    if (--reader->remaining >= 0)
        return *reader->readPointer++;
    return BufFill(reader);
}

// Loads from the window, one machine load each; the bytes are little-endian
// whatever the host is.
inline uint16_t LoadLe16(const uint8_t *p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value = static_cast<uint16_t>((value >> 8) | (value << 8));
    return value;
}

inline uint32_t LoadLe32(const uint8_t *p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big)
        value =
            (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
    return value;
}

// n signed 16-bit values from the window, widened.
inline void WidenShorts(const uint8_t *p, int32_t *out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(LoadLe16(p + 2 * i));
}

// Little-endian values read byte by byte, refilling the window where it runs
// out: the slow halves of the value readers in input/values.h. Signed 16-bit
// values are widened.
uint16_t BufGetWordSlowly(ReadBuffer *reader);
uint32_t BufGetDwordSlowly(ReadBuffer *reader);
void BufGetShortsSlowly(ReadBuffer *reader, int32_t *out, uint32_t count);
// The same, but stopping at the first byte request that finds the end of
// the data: returns the number of whole values read, count when the data
// held them all.
uint32_t BufGetShortsBeforeEnd(ReadBuffer *reader, int32_t *out, uint32_t count);

inline uint32_t BufTell(const ReadBuffer *reader) {
    return reader->bufferStart + reader->validLength - static_cast<uint32_t>(reader->remaining) +
           reader->pastEnd;
}

// Where the window lies, its length and start together: any fill or move of
// the window changes it. One 8-byte load, so that a caller that keeps a
// position in the window across a host call can tell with one comparison
// that the host left the window alone.
inline uint64_t WindowPlace(const ReadBuffer *reader) {
    static_assert(offsetof(ReadBuffer, bufferStart) == offsetof(ReadBuffer, validLength) + 4);
    uint64_t place;
    std::memcpy(&place,
                reinterpret_cast<const uint8_t *>(reader) + offsetof(ReadBuffer, validLength),
                sizeof place);
    return place;
}

inline constexpr uint16_t kSeekSet = 0;
inline constexpr uint16_t kSeekCurrent = 1;

// A position inside the window costs no host call. Any other, the window's
// own end included, moves the window: the host is asked to seek there, and
// the next byte refills the window.
inline int16_t BufSeek(ReadBuffer *reader, uint32_t offset, uint16_t origin) {
    if (origin == kSeekCurrent)
        offset += BufTell(reader);
    const uint32_t intoWindow = offset - reader->bufferStart;
    if (offset >= reader->bufferStart && intoWindow < reader->validLength) {
        reader->remaining = static_cast<int32_t>(reader->validLength - intoWindow);
        reader->readPointer = reader->data + intoWindow;
        reader->pastEnd = 0;
        return 0;
    }
    return BufMoveWindow(reader, offset);
}

} // namespace wmfs
