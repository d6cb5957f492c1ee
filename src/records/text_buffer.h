// Where a text object's record is built: the state's fixed text record when
// it fits, else the work area, which holds the longest string a record can
// carry. Either way one host call carries the whole string.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/values.h"
#include "interface/instance.h"

namespace wmfs {

inline uint8_t *TextBuffer(StreamState &state, uint32_t bytesNeeded) {
    return bytesNeeded <= kTextRecordBytes ? state.textRecord : state.workArea;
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

// The header of a text object: at a point, or at the host's current position.
inline uint32_t TextHeaderBytes(const StreamState &state) {
    return state.updateCurrentPosition != 0 ? sizeof(TextCpHeader) : sizeof(TextHeader);
}

// Reads the stored bytes of a string behind the header's place and ends them
// with a zero byte; returns the record, whose header is still to be filled.
// storedBytes becomes the number of bytes read: fewer where the data ends.
inline uint8_t *ReadTextRecord(StreamState &state, int32_t &storedBytes) {
    const uint32_t headerBytes = TextHeaderBytes(state);
    const int32_t wanted = storedBytes > 0 ? storedBytes : 0;
    uint8_t *record = TextBuffer(state, headerBytes + static_cast<uint32_t>(wanted) + 1);
    const int32_t read = ReadBytes(state, record + headerBytes, wanted);
    record[headerBytes + static_cast<uint32_t>(read)] = 0;
    if (read < wanted)
        storedBytes = read;
    return record;
}

// Fills the header of a record from ReadTextRecord and sends it as GO_TEXT,
// or as GO_TEXTCP (the point dropped) when text goes at the current position.
void SendTextObject(FilterInstance &self, uint8_t *record, int32_t x, int32_t y, int32_t count);

} // namespace wmfs
