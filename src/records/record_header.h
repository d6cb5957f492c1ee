// Reading a record header, shared by the section pre-scan and the record loop.
#pragma once

#include <cstdint>

#include "input/values.h"

namespace wmfs {

inline constexpr uint16_t META_EOF = 0x0000;
inline constexpr uint16_t kEndOfDataFunction = 0xFFFF;
inline constexpr uint32_t kRecordHeaderBytes = 6;

// Reads the size (in words) and function of the next record into the state.
// Returns false for a record that cannot be passed over forwards: fewer than
// three words, or an end beyond the 32-bit stream. Such a record is taken as
// the end of the data, so that the reader never moves backwards.
inline bool ReadRecordHeader(StreamState &state) {
    const uint32_t start = BufTell(state.reader);
    const uint32_t words = GetDword(state);
    state.recordBytes = words * 2;
    state.recordFunction = GetWord(state);
    const uint64_t end = static_cast<uint64_t>(start) + static_cast<uint64_t>(words) * 2;
    return words >= 3 && end <= 0xFFFFFFFFu;
}

inline bool IsEndRecord(uint16_t function) {
    return function == META_EOF || function == kEndOfDataFunction;
}

// Passes over the rest of a record whose header has been read.
inline void SkipRecordRest(StreamState &state, uint32_t alreadyRead) {
    BufSeek(state.reader, state.recordBytes - alreadyRead, kSeekCurrent);
}

} // namespace wmfs
