// Reading a record header, shared by the section pre-scan and the record loop.
#pragma once

#include <cstdint>

#include "input/values.h"
#include "wmfslice_format/record_functions.h"

namespace wmfs {

inline constexpr uint16_t kEndOfDataFunction = 0xFFFF;
inline constexpr uint32_t kRecordHeaderBytes = 6;

// Reads the size (in words) and function of the next record into the state.
// Returns false for a record that cannot be passed over forwards: fewer than
// three words, or an end beyond the 32-bit stream. Such a record is taken as
// the end of the data, so that the reader never moves backwards.
//
// start receives the record's position. following receives the function of
// the record that its size says comes next, when the window already holds
// that record's header, and META_EOF otherwise: a guess that lets the record
// loop choose the next handler before this record's handler has run.
inline bool ReadRecordHeader(StreamState &state, uint32_t &start, uint16_t &following) {
    ReadBuffer *reader = state.reader;
    const int32_t remaining = reader->remaining;
    uint32_t words;
    uint16_t function;
    following = META_EOF;
    if (remaining >= static_cast<int32_t>(kRecordHeaderBytes)) {
        // Nothing has been read past the end while the window holds bytes.
        start = reader->bufferStart + reader->validLength - static_cast<uint32_t>(remaining);
        const uint8_t *p = TakeFromWindow(reader, kRecordHeaderBytes);
        words = LoadLe32(p);
        function = LoadLe16(p + 4);
        if (uint64_t{words} * 2 + kRecordHeaderBytes <= static_cast<uint32_t>(remaining))
            following = LoadLe16(p + words * 2 + 4);
    } else {
        start = BufTell(reader);
        words = GetDword(state);
        function = GetWord(state);
    }
    state.recordBytes = words * 2;
    state.recordFunction = function;
    const uint64_t end = static_cast<uint64_t>(start) + static_cast<uint64_t>(words) * 2;
    return words >= 3 && end <= 0xFFFFFFFFu;
}

inline bool ReadRecordHeader(StreamState &state) {
    uint32_t start;
    uint16_t following;
    return ReadRecordHeader(state, start, following);
}

// The background and polygon fill modes: 1 (transparent; alternate) stays
// 1, every other value is 2 (opaque; winding).
inline uint32_t ModeOneOrTwo(int32_t mode) { return mode == 1 ? 1 : 2; }

inline bool IsEndRecord(uint16_t function) {
    return function == META_EOF || function == kEndOfDataFunction;
}

// Bytes of the record behind its 6-byte header: the most its handler may
// take for what a count in the record announces.
inline uint32_t ParameterBytes(const StreamState &state) {
    return state.recordBytes - kRecordHeaderBytes;
}

// How many items of itemBytes each, announced by count, lie whole within
// room bytes: count cut to what fits; a count of 0 or less stays as it is.
inline int32_t CountThatFits(int32_t count, uint32_t room, uint32_t itemBytes) {
    const uint32_t fit = room / itemBytes;
    return count > 0 && static_cast<uint32_t>(count) > fit ? static_cast<int32_t>(fit) : count;
}

// Bytes of the record behind its first read bytes, 0 when it is no longer.
inline uint32_t RecordBytesAfter(const StreamState &state, uint32_t read) {
    return state.recordBytes > read ? state.recordBytes - read : 0;
}

// Puts the reader at the record that follows the one starting at start,
// where its size says, whatever its handler read; no seek when the reader
// stands there already, so a record read to its end costs no host call.
inline void GoToNextRecord(StreamState &state, uint32_t start) {
    const uint32_t next = start + state.recordBytes;
    if (BufTell(state.reader) != next)
        BufSeek(state.reader, next, kSeekSet);
}

// Passes over the rest of a record whose header has been read.
inline void SkipRecordRest(StreamState &state, uint32_t alreadyRead) {
    BufSeek(state.reader, state.recordBytes - alreadyRead, kSeekCurrent);
}

} // namespace wmfs
