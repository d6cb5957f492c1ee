// The stream state: what the filter keeps about one open stream, field by
// field. It lives at the head of the instance block (interface/instance.h).
//
// The leading kSaveBlockBytes (152) bytes are the saved block: KyGetData
// copies them out and KySetData copies them back (interface/info_and_state.cpp),
// so a checkpoint carries exactly the fields marked "saved" below and a
// restored slice runs with everything else as the later slice left it. Those
// bytes are the host's to keep, so their layout never changes; nor does the
// state's size of 1900 bytes, which the host asks for (query 2). The
// static_asserts at the end hold both.
//
// "Set by" names the files that write a field; KyStreamOpen
// (open/stream_open.cpp) zeroes the whole state first, so every field starts
// at 0 unless it says otherwise.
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
    // --- Saved: the checkpoint's 152 bytes. ---

    // Checkpoints. The reader's position at the last KyStreamTell, where
    // KyStreamSeek puts it back (interface/info_and_state.cpp).
    uint32_t savedPosition;
    // 1 from KyStreamSection until the first slice has sent the section's
    // starting attributes (open/section.cpp sets, records/record_loop.cpp clears).
    uint32_t sectionStartPending;

    // Text and background attributes.
    // Horizontal alignment, 1 left, 2 right, 3 centre; 1 at open
    // (open/stream_open.cpp, records/text.cpp). Written, never read.
    uint16_t textAlignHorz;
    // The alignment word a text at a point carries: the record's horizontal
    // bits (0, 2 or 6) plus its bottom (8) or baseline (24) bits, top being 0
    // (records/text.cpp).
    uint16_t textAlignFlags;
    // The background mode, 1 or 2, sent at the start of every slice
    // (open/section.cpp from the pre-scan, records/state_attributes.cpp,
    // records/fixed_records.h).
    uint32_t bkMode;
    // 1 when texts are drawn at the host's current position rather than a
    // point: the text-alignment record's low bit (records/text.cpp;
    // open/section.cpp clears it).
    uint32_t updateCurrentPosition;

    // Font scaling by the window extent (records/mapping.cpp sets both at
    // SetWindowExt; open/section.cpp clears both; records/objects.cpp reads).
    // The extent's width: the divisor of font sizes, 0 for no scaling.
    int32_t fontScaleDivisor;
    // Despite its name, the extent's height: font heights are scaled only
    // while it is non-zero (widths whenever the divisor is).
    int32_t fontScaleEnabled;

    // The window transforms sent with GA_TRANSFORMS (records/mapping.cpp).
    // How many of transforms[] are counted, 0 to 3; a restored block may
    // hold more, which SendTransforms caps.
    uint16_t transformCount;
    uint16_t transformPadding; // never written; keeps transforms at 32
    // Slot 0 the window offset or scale, slot 1 the other when both are in
    // force, slot 2 the mapping mode's scale; all TF_NONE at open
    // (open/stream_open.cpp).
    TransformEntry transforms[3];

    // --- Not saved: set at open and section, or redone by every record. ---

    // Stream kind (open/stream_open.cpp).
    // 1 for a native picture, which is not read: a section sends only its
    // header, a read only the background mode and the end break, and tell
    // and seek do nothing.
    uint32_t nativePicture;

    // Object table (open/stream_open.cpp from the metafile header,
    // records/objects.cpp as the table grows).
    // Slots in objectPositions: the header's object count, or a default.
    uint16_t objectCapacity;
    uint16_t objectIndexBias; // always 0 (open/section.cpp): indices are slots

    // Picture and window, from the pre-scan (open/section.cpp).
    // The header sent to the host: starting values at open
    // (open/stream_open.cpp), bounds and units from the pre-scan.
    PictureHeader pictureHeader;
    // The picture's window extent: the pre-scan's last SetWindowExt in a
    // scalable mode, else the bounds' size. SetWindowExt records scale
    // against it (records/mapping.cpp) and fonts by its width
    // (records/objects.cpp).
    int32_t windowExtX;
    int32_t windowExtY;
    // The mapping mode: 7 at open, the pre-scan's first SetMapMode, then each
    // SetMapMode record (records/mapping.cpp).
    uint16_t mapMode;
    uint16_t mapModeSeen; // 1 once the pre-scan has taken its mapping mode
    // 1 for relative coordinates, from the pre-scan's last SetRelAbs
    // (open/section.cpp); sent once per section by records/record_loop.cpp.
    uint32_t relAbsMode;

    // The record being handled, from its header (records/record_header.h,
    // and records/record_loop.cpp for a run of fixed records).
    uint32_t recordBytes; // the record's size in bytes, header included
    uint16_t recordFunction;
    // SetMapMode records that changed the mode, held at 0xFFFF; after the
    // first, window origins are ignored (records/mapping.cpp).
    uint16_t mapModeChanges;

    // The attribute records last sent, kept because later calls send them
    // again (records/objects.cpp; records/shapes.cpp resends the pen after a
    // pattern fill).
    PenRecord penRecord;
    BrushRecord brushRecord;
    FontRecord fontRecord;

    // Buffers a handler builds a host call in.
    // Points of a line or polygon, sent in batches of 128
    // (records/lines_polygons.cpp).
    PointRecord pointBatch[kPointBatchSize];
    // The first 128 member counts of a polygon set; more go in the work area
    // (records/lines_polygons.cpp).
    int16_t polyCounts[kPolyCountsHeld];
    // A polygon set's group record, the picture's bounds (records/lines_polygons.cpp).
    GroupRecord groupRecord;
    // A text call that fits; a longer one is built in the work area
    // (records/text_buffer.h).
    uint8_t textRecord[kTextRecordBytes];
    // Bitmaps sent so far, the index of the next (records/embedded_bitmaps.cpp).
    uint32_t embeddedCount;

    // 1 between a successful KyStreamOpen and KyStreamClose
    // (open/stream_open.cpp); read and section do nothing without it.
    uint32_t streamOpen;

    // --- Pointers: not saved, sized by the target. ---

    // The reader of the last open or section, which handlers read through
    // (open/stream_open.cpp, open/section.cpp).
    ReadBuffer *reader;
    // The object table: one record position per slot, 0 for an empty slot
    // (open/stream_open.cpp obtains it, records/objects.cpp grows and fills it).
    GlobalHandle objectTableHandle;
    uint32_t *objectPositions;
    // The kWorkAreaBytes block (open/stream_open.cpp obtains it): long texts,
    // polygon-set counts, region and formatted-text parts.
    GlobalHandle workAreaHandle;
    uint8_t *workArea;
    uint8_t spare[kStreamStateBytes - 1808 - 5 * sizeof(void *)]; // never used
};
#pragma pack(pop)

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
