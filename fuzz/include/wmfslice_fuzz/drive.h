// One stream driven through the filter the way the fuzz target does it, for
// the fuzzer, its replayer and the regression tests alike (the library
// wmfslice_fuzz_drive, over the filter built with its heap test switches).
//
// The first kControlBytes bytes of an input choose the host's behaviour; the
// rest is the file:
//   byte 0: bits 0-3 the file-type code (mostly 5000, also 5006, 1508 and a
//           code the filter does not know);
//           bit 4 installs the extension routines, bits 5-6 then leave one
//           out (1 RTN_EXT_BITMAP, 2 RTN_EXT_CLIP, 3 RTN_EXT_FILL), since
//           what one sends can hang on another being there;
//   byte 1: bits 0-3 how many BREAK_END notices are answered 0 before a 1;
//           bit 4 restores a save area mixed with bytes of the file instead of
//           the one the filter gave;
//           bits 5-7 a heap operation that fails: 1-4 the Nth allocation
//           (instance, reader, object table, work area), 5 and 6 the Nth
//           lock (5: the first growth of the object table), 7 the first
//           reallocation;
//   byte 2: the answers to BREAK_DRAWN, bit i for every notice i modulo 8;
//   byte 3: bits 0-3 the slice after which a checkpoint is taken (0: none),
//           bits 4-7 how many slices later it is restored (0: at once).
//
// The host counts every call it receives (output routines and HostFile
// operations) and fails when the count passes CallBound(): an endless loop
// is thus caught as a failure. A region's parts after its first are not
// counted but bounded by the file (no region holds more rectangles than the
// file has room for). It also checks what it is handed: every
// record is read whole, at the size the filter gives, so that a record
// shorter than its size shows under AddressSanitizer, and sizes that no
// record of its code can have are failures. The extension routines' calls
// are checked against their records' layouts and their order: a region's
// parts end with one marked last and go straight to the call that uses it,
// and character widths follow their text for no more characters than it
// has. Every heap block the filter takes must be handed back by the end of
// the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wmfslice/wmfslice.h"

namespace wmfs::fuzz {

inline constexpr size_t kControlBytes = 4;

// Bit i for the extension routine RTN_EXT_FIRST_ID + i.
constexpr uint32_t ExtensionBit(int id) { return 1u << (id - RTN_EXT_FIRST_ID); }
inline constexpr uint32_t kAllExtensionRoutines = (1u << RTN_EXT_COUNT) - 1;

struct Control {
    uint16_t fileType = FILE_TYPE_WORD_METAFILE;
    uint32_t extensions = 0; // the extension routines installed
    unsigned endZeros = 0;
    bool garbageRestore = false;
    unsigned heapFailure = 0;
    uint8_t drawnAnswers = 0;
    unsigned checkpointAfter = 0;
    unsigned restoreDelay = 0;
};

Control ReadControl(const uint8_t *data, size_t size);

// The most host calls a stream may cost: kFixedCalls + kCallsPerByte × file
// bytes for each pass over the file (a restored checkpoint adds a pass).
// Both come from the costliest legal inputs, measured by the properties
// test (ForwardProgress.WorstInputsStayWithinTheFuzzBound). Counts stop at
// the end of their record and of the data, so no count makes a file costly:
// - A small file costs most by what it reads past the end of the data, a
//   host tell and read per byte: a header that announces 32767 words is
//   read to its end, about 131,000 calls, hence the fixed part (the records
//   themselves read at most a bitmap header past the end, about 140 calls).
// - Per byte, the densest cost is a polygon set of members with no points:
//   three calls for each 2-byte count.
inline constexpr uint64_t kFixedCalls = 200000;
inline constexpr uint64_t kCallsPerByte = 4;
// BREAK_END answered 0 makes the loop read another record past the end.
inline constexpr uint64_t kCallsPerEndZero = 64;

// With the extension routines a region is sent whole at every use (a fill,
// a clip selection), read again from its record each time: about one host
// call for every kRegionBytesPerCall bytes of the region, measured by the
// same test. A use costs at least 8 bytes, so a file of B bytes sends at
// most (B - R) / 8 times a region of R bytes, B² / 32 bytes in all; a
// region of up to a few thousand rectangles stays within kCallsPerByte.
inline constexpr uint64_t kRegionBytesPerCall = 512;

inline uint64_t CallBound(size_t fileBytes, unsigned restores, unsigned endZeros,
                          bool extended = false) {
    const uint64_t bytes = fileBytes;
    const uint64_t regions = extended ? bytes * bytes / 32 / kRegionBytesPerCall : 0;
    return (uint64_t{restores} + 1) * (kFixedCalls + kCallsPerByte * bytes + regions) +
           kCallsPerEndZero * endZeros;
}

struct Outcome {
    uint16_t openStatus = 0;
    uint64_t routineCalls = 0;
    uint64_t fileCalls = 0;
    uint64_t bound = 0;
    size_t slices = 0;
    unsigned restores = 0;
    bool endAcknowledged = false;
    uint64_t extensionCalls = 0; // of the routine calls, those of the extension routines
    std::string failure;         // empty when the host saw nothing wrong
    uint64_t hostCalls() const { return routineCalls + fileCalls; }
};

// Open, section, slices until the end is acknowledged (with the checkpoint
// the control bytes ask for), close and tear down. With abortOnFailure the
// process aborts at the first fault the host sees; otherwise the outcome
// names it and the stream is brought to an end.
Outcome DriveFilter(const uint8_t *data, size_t size, bool abortOnFailure = true);

} // namespace wmfs::fuzz
