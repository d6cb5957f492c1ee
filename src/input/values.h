// Little-endian value readers over the stream's reader. A byte past the end
// of the data reads as 0xFF, so a 16-bit value read there is 0xFFFF.
#pragma once

#include <cstdint>

#include "input/read_buffer.h"
#include "interface/instance.h"

namespace wmfs {

inline uint8_t GetByte(StreamState &state) {
    return static_cast<uint8_t>(BufGetByte(state.reader));
}

inline uint16_t GetWord(StreamState &state) {
    ReadBuffer *reader = state.reader;
    // Both bytes in the window: take them at once.
    if (reader->remaining >= 2) {
        const uint8_t *p = reader->readPointer;
        reader->remaining -= 2;
        reader->readPointer = p + 2;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    const uint8_t low = GetByte(state);
    const uint8_t high = GetByte(state);
    return static_cast<uint16_t>(low | (high << 8));
}

inline int16_t GetShort(StreamState &state) { return static_cast<int16_t>(GetWord(state)); }

inline uint32_t GetDword(StreamState &state) {
    ReadBuffer *reader = state.reader;
    if (reader->remaining >= 4) {
        const uint8_t *p = reader->readPointer;
        reader->remaining -= 4;
        reader->readPointer = p + 4;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    const uint32_t low = GetWord(state);
    const uint32_t high = GetWord(state);
    return low | (high << 16);
}

inline int32_t GetLong(StreamState &state) { return static_cast<int32_t>(GetDword(state)); }

// Magnitudes: -32768 gives 0x8000 and -2^31 gives 0x80000000, read unsigned.
inline uint16_t GetAbsShort(StreamState &state) {
    const uint16_t value = GetWord(state);
    return (value & 0x8000) ? static_cast<uint16_t>(0u - value) : value;
}

inline uint32_t GetAbsLong(StreamState &state) {
    const uint32_t value = GetDword(state);
    return (value & 0x80000000u) ? 0u - value : value;
}

// Red, green, blue and a dropped flag byte; palette-relative when the
// picture defines a palette.
inline uint32_t GetColor(StreamState &state) {
    const uint32_t red = GetByte(state);
    const uint32_t green = GetByte(state);
    const uint32_t blue = GetByte(state);
    GetByte(state);
    const uint32_t colour = red | (green << 8) | (blue << 16);
    return (state.pictureHeader.pictureFlags & PICTURE_PALETTE) ? colour | COLOR_PALETTE_FLAG
                                                                : colour;
}

// Reads count signed 16-bit values, widened, into out. While the window
// holds them they are taken straight from it; the bytes, the results and the
// host calls are those of count GetShort calls.
inline void ReadShorts(StreamState &state, int32_t *out, uint32_t count) {
    ReadBuffer *reader = state.reader;
    uint32_t done = 0;
    while (done < count) {
        const uint32_t inWindow =
            reader->remaining > 0 ? static_cast<uint32_t>(reader->remaining) / 2 : 0;
        if (inWindow == 0) {
            out[done++] = GetShort(state);
            continue;
        }
        const uint32_t take = inWindow < count - done ? inWindow : count - done;
        const uint8_t *p = reader->readPointer;
        for (uint32_t i = 0; i < take; ++i, p += 2)
            out[done + i] = static_cast<int16_t>(p[0] | (p[1] << 8));
        reader->readPointer = p;
        reader->remaining -= static_cast<int32_t>(take * 2);
        done += take;
    }
}

// The same for a fixed number of values, as record parameters come: one
// test for the whole run when the window holds it.
template <uint32_t N> inline void ReadShorts(StreamState &state, int32_t (&out)[N]) {
    ReadBuffer *reader = state.reader;
    if (reader->remaining >= static_cast<int32_t>(2 * N)) {
        const uint8_t *p = reader->readPointer;
        for (uint32_t i = 0; i < N; ++i)
            out[i] = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        reader->readPointer = p + 2 * N;
        reader->remaining -= static_cast<int32_t>(2 * N);
        return;
    }
    for (uint32_t i = 0; i < N; ++i)
        out[i] = GetShort(state);
}

// Reads count points stored as x, y pairs of 16-bit values.
inline void ReadPoints(StreamState &state, PointRecord *out, uint32_t count) {
    static_assert(sizeof(PointRecord) == 2 * sizeof(int32_t));
    ReadShorts(state, reinterpret_cast<int32_t *>(out), count * 2);
}

// Sign-extends the low 16 bits of a 32-bit value.
inline int32_t Cut16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

} // namespace wmfs
