// Where a text object's record is built: the state's fixed text record when
// it fits, else the work area, which holds the longest string a record can
// carry. Either way one host call carries the whole string.
#pragma once

#include <cstdint>

#include "input/read_buffer.h"
#include "interface/instance.h"

namespace wmfs {

inline uint8_t *TextBuffer(StreamState &state, uint32_t bytesNeeded) {
    return bytesNeeded <= kTextRecordBytes ? state.textRecord : state.workArea;
}

// Reads count bytes into out; none when count is 0 or less.
inline void ReadCharacters(StreamState &state, uint8_t *out, int32_t count) {
    ReadBuffer *reader = state.reader;
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(BufGetByte(reader));
}

// The size argument of a text call: the header plus the count, computed
// wide. A count that would take it below the header sends the header alone.
inline uint16_t TextCallSize(uint32_t headerBytes, int32_t count) {
    const int32_t size = static_cast<int32_t>(headerBytes) + count;
    return static_cast<uint16_t>(size < 0 ? headerBytes : static_cast<uint32_t>(size));
}

// The alignment word of a text at a point, widened by sign extension like
// the other header fields.
inline int32_t AlignmentAtAPoint(const StreamState &state) {
    return static_cast<int16_t>(state.textAlignFlags);
}

} // namespace wmfs
