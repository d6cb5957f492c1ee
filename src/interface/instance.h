// The per-stream instance block and the stream state it carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/read_buffer.h"
#include "platform/global_heap.h"
#include "wmfslice/wmfslice.h"

namespace wmfs {

inline constexpr uint32_t kStreamStateBytes = 1900;
inline constexpr uint32_t kSaveBlockBytes = WMFS_SAVE_AREA_BYTES;
inline constexpr uint32_t kPointBatchSize = 128;
inline constexpr uint32_t kPolyCountsHeld = 128;
inline constexpr uint32_t kTextRecordBytes = 152;

// A block obtained at open beside the object table, for what does not fit
// the fixed buffers of the state: the longest string a record can carry
// (header, 32767 characters, padding byte, zero byte) and the counts of a
// polygon set past the 128 the state holds. The two are never in use at once.
inline constexpr uint32_t kWorkAreaBytes = 65536;

// Pointer-sized fields come last so that the fixed fields keep their
// offsets on 32- and 64-bit targets, and the record is packed to 4 bytes so
// that it is 1900 bytes on both; the spare bytes make up the 1900.
#pragma pack(push, 4)
struct StreamState {
    // The saved state a checkpoint carries: exactly the first 152 bytes.
    uint32_t savedPosition;
    uint32_t sectionStartPending;
    uint16_t textAlignHorz;
    uint16_t textAlignFlags;
    uint32_t bkMode;
    uint32_t updateCurrentPosition;
    int32_t fontScaleDivisor;
    int32_t fontScaleEnabled;
    uint16_t transformCount;
    uint16_t transformPadding;
    TransformEntry transforms[3];

    uint32_t nativePicture;
    uint16_t objectCapacity;
    uint16_t objectIndexBias;
    PictureHeader pictureHeader;
    int32_t windowExtX;
    int32_t windowExtY;
    uint16_t mapMode;
    uint16_t mapModeSeen;
    uint32_t relAbsMode;
    uint32_t recordBytes;
    uint16_t recordFunction;
    uint16_t mapModeChanges;
    PenRecord penRecord;
    BrushRecord brushRecord;
    FontRecord fontRecord;
    PointRecord pointBatch[kPointBatchSize];
    int16_t polyCounts[kPolyCountsHeld];
    GroupRecord groupRecord;
    uint8_t textRecord[kTextRecordBytes];
    uint32_t embeddedCount;
    uint32_t streamOpen; // between a successful open and the close

    ReadBuffer *reader;
    GlobalHandle objectTableHandle;
    uint32_t *objectPositions;
    GlobalHandle workAreaHandle;
    uint8_t *workArea;
    uint8_t spare[kStreamStateBytes - 1808 - 5 * sizeof(void *)];
};
#pragma pack(pop)

struct FilterInstance {
    StreamState state;
    void *routines[RTN_SLOT_COUNT];
    uint32_t userWord1;
    uint32_t userWord2;
    GlobalHandle handle;
    // The opt-in extension routines, ids RTN_EXT_FIRST_ID on; after the
    // members above so that their layout stays as it was.
    void *extensionRoutines[RTN_EXT_COUNT];
};

static_assert(offsetof(StreamState, sectionStartPending) == 4);
static_assert(offsetof(StreamState, textAlignHorz) == 8);
static_assert(offsetof(StreamState, bkMode) == 12);
static_assert(offsetof(StreamState, fontScaleDivisor) == 20);
static_assert(offsetof(StreamState, transformCount) == 28);
static_assert(offsetof(StreamState, transforms) == 32);
static_assert(offsetof(StreamState, nativePicture) == kSaveBlockBytes,
              "the saved state is the leading 152 bytes");
static_assert(offsetof(StreamState, reader) == 1808);
static_assert(sizeof(StreamState) == kStreamStateBytes);
static_assert(sizeof(TransformEntry) * 3 + 32 == kSaveBlockBytes);

} // namespace wmfs
