// Little-endian value readers over the stream's reader. A byte past the end
// of the data reads as 0xFF, so a 16-bit value read there is 0xFFFF.
//
// Each reader takes its bytes straight from the window, with one test, when
// the window holds them all; otherwise its slow half reads them one byte at a
// time, refilling the window where it runs out. Both give the same values and
// the same host calls. The slow halves are out of line so that the fast ones
// stay small enough to be inlined into every handler.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/read_buffer.h"
#include "interface/instance.h"

namespace wmfs {

// Takes n bytes from the window, which the caller has found to hold them.
inline const uint8_t *TakeFromWindow(ReadBuffer *reader, uint32_t n) {
    const uint8_t *p = reader->readPointer;
    reader->readPointer = p + n;
    reader->remaining -= static_cast<int32_t>(n);
    return p;
}

inline bool WindowHolds(const ReadBuffer *reader, uint32_t n) {
    return reader->remaining >= static_cast<int32_t>(n);
}

inline uint8_t GetByte(StreamState &state) {
    return static_cast<uint8_t>(BufGetByte(state.reader));
}

inline uint16_t GetWord(StreamState &state) {
    ReadBuffer *reader = state.reader;
    if (WindowHolds(reader, 2))
        return LoadLe16(TakeFromWindow(reader, 2));
    return BufGetWordSlowly(reader);
}

inline int16_t GetShort(StreamState &state) { return static_cast<int16_t>(GetWord(state)); }

inline uint32_t GetDword(StreamState &state) {
    ReadBuffer *reader = state.reader;
    if (WindowHolds(reader, 4))
        return LoadLe32(TakeFromWindow(reader, 4));
    return BufGetDwordSlowly(reader);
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

// Red, green, blue and a flag byte. A flag of 1 makes the value an index
// into the palette (its low 16 bits), sent as such; otherwise the flag is
// dropped and the colour is palette-relative when the picture defines a
// palette.
inline uint32_t ColorFromValue(const StreamState &state, uint32_t value) {
    // Both results are worked out and one kept by a mask, with no branch:
    // the fixed-record path of the record loop computes a colour
    // from every small record's parameters, colour or not.
    const uint32_t index = COLOR_PALETTE_INDEX_FLAG | (value & 0xFFFFu);
    const uint32_t paletteFlag =
        (state.pictureHeader.pictureFlags & PICTURE_PALETTE) ? COLOR_PALETTE_FLAG : 0u;
    const uint32_t colour = (value & 0xFFFFFFu) | paletteFlag;
    const uint32_t isIndex = 0u - static_cast<uint32_t>((value >> 24) == 1);
    return (index & isIndex) | (colour & ~isIndex);
}

inline uint32_t GetColor(StreamState &state) { return ColorFromValue(state, GetDword(state)); }

// Reads count signed 16-bit values, widened, into out: the bytes, the
// results and the host calls of count GetShort calls.
inline void ReadShorts(StreamState &state, int32_t *out, uint32_t count) {
    ReadBuffer *reader = state.reader;
    if (reader->remaining >= 0 && static_cast<uint32_t>(reader->remaining) / 2 >= count) {
        WidenShorts(TakeFromWindow(reader, 2 * count), out, count);
        return;
    }
    BufGetShortsSlowly(reader, out, count);
}

// The same for a fixed number of values, as record parameters come.
template <uint32_t N> inline void ReadShorts(StreamState &state, int32_t (&out)[N]) {
    ReadBuffer *reader = state.reader;
    if (WindowHolds(reader, 2 * N)) {
        // All loads before any store, so that no overlap needs testing.
        const uint8_t *p = TakeFromWindow(reader, 2 * N);
        int32_t values[N];
        for (uint32_t i = 0; i < N; ++i)
            values[i] = static_cast<int16_t>(LoadLe16(p + 2 * i));
        std::memcpy(out, values, sizeof values);
        return;
    }
    BufGetShortsSlowly(reader, out, N);
}

// The same, stored last-read first: records list in call order what the
// file stores in reverse. Built straight from the window, so that the values
// are not stored and read back in another order (which would defeat the
// processor's forwarding of stores to loads).
template <uint32_t N> inline void ReadShortsReversed(StreamState &state, int32_t (&out)[N]) {
    ReadBuffer *reader = state.reader;
    if (WindowHolds(reader, 2 * N)) {
        const uint8_t *p = TakeFromWindow(reader, 2 * N);
        int32_t values[N];
        for (uint32_t i = 0; i < N; ++i)
            values[i] = static_cast<int16_t>(LoadLe16(p + 2 * (N - 1 - i)));
        std::memcpy(out, values, sizeof values);
        return;
    }
    int32_t read[N];
    BufGetShortsSlowly(reader, read, N);
    for (uint32_t i = 0; i < N; ++i)
        out[i] = read[N - 1 - i];
}

// Reads up to count points stored as x, y pairs of 16-bit values, and
// stops where a byte request finds the end of the data: returns the number
// of whole points read.
inline uint32_t ReadPoints(StreamState &state, PointRecord *out, uint32_t count) {
    static_assert(sizeof(PointRecord) == 2 * sizeof(int32_t));
    ReadBuffer *reader = state.reader;
    auto *values = reinterpret_cast<int32_t *>(out);
    if (reader->remaining >= 0 && static_cast<uint32_t>(reader->remaining) / 4 >= count) {
        WidenShorts(TakeFromWindow(reader, 4 * count), values, 2 * count);
        return count;
    }
    return BufGetShortsBeforeEnd(reader, values, 2 * count) / 2;
}

// Reads up to count bytes into out (none when count is 0 or less) and stops
// where a byte request finds the end of the data: returns the number read.
inline int32_t ReadBytes(StreamState &state, uint8_t *out, int32_t count) {
    ReadBuffer *reader = state.reader;
    if (count > 0 && reader->remaining >= count) {
        // All in the window: one copy, as the requests one by one would give.
        std::memcpy(out, reader->readPointer, static_cast<size_t>(count));
        reader->readPointer += count;
        reader->remaining -= count;
        return count;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t byte = BufGetByte(reader);
        if (byte == kEndOfData)
            return i;
        out[i] = static_cast<uint8_t>(byte);
    }
    return count > 0 ? count : 0;
}

// One signed 16-bit value, widened; false, with nothing stored, when a byte
// request finds the end of the data.
inline bool GetShortBeforeEnd(StreamState &state, int32_t &out) {
    ReadBuffer *reader = state.reader;
    if (WindowHolds(reader, 2)) {
        out = static_cast<int16_t>(LoadLe16(TakeFromWindow(reader, 2)));
        return true;
    }
    return BufGetShortsBeforeEnd(reader, &out, 1) == 1;
}

// A box stored as bitmap records store it, height, width, y, x: the
// rectangle x, y, x + width, y + height.
inline RectRecord ReadBox(StreamState &state) {
    const int32_t height = GetShort(state);
    const int32_t width = GetShort(state);
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    return RectRecord{x, y, x + width, y + height};
}

// Sign-extends the low 16 bits of a 32-bit value.
inline int32_t Cut16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

} // namespace wmfs
