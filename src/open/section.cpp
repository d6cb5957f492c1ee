// The section announcement: a pre-scan of the first records for the
// palette, mapping mode, window and background mode, then the picture header.
#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/entry_check.h"
#include "interface/instance.h"
#include "interface/routines.h"
#include "open/mapping_modes.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

// A palette, mode or window record after the first 50 records has no effect on the picture header;
// the end record stops the scan sooner.
constexpr uint16_t kPreScanRecords = 50;

// Held apart from the header because ScanMapMode can swap the header's top edge, while
// ScanWindowExtent still needs the origin as the record gave it.
struct WindowOrigin {
    int32_t x;
    int32_t y;
};

// Built in a local header, so state.pictureHeader stays as it was. Left and top are 0 from the
// initialiser; 10000 units at 1000 per inch make a picture ten inches square.
void SendNativeHeader(const FilterInstance *instance) {
    CallStartSection(instance);
    PictureHeader header{};
    header.headerSize = sizeof header;
    header.boundsRight = 10000;
    header.boundsBottom = 10000;
    header.unitsPerInchX = 1000;
    header.unitsPerInchY = 1000;
    header.pictureFlags = PICTURE_NO_PALETTE;
    header.colour1 = 0x00FFFFFF;
    header.colour2 = 0x00FFFFFF;
    CallWithRecord(instance, RTN_SET_PICTURE_HEADER, &header);
}

// The entries that lie whole within the record and the data are sent; the
// picture has a palette even when none does.
void ScanPalette(FilterInstance *instance, StreamState &state) {
    constexpr uint32_t kVersionAndCount = 4;
    constexpr uint32_t kEntryBytes = 4;
    const uint32_t room = ParameterBytes(state);
    int32_t entries = 0;
    // A record too short for the version and count still announces a palette, with no entries
    // between the start and end calls.
    if (room >= kVersionAndCount) {
        GetWord(state); // palette version
        // The record's own count is held to what its size allows: 20 parameter bytes leave 16
        // after the two words, so at most 4 entries are read whatever the count says.
        entries = CountThatFits(GetShort(state), room - kVersionAndCount, kEntryBytes);
    }
    CallStartPalette(instance);
    state.pictureHeader.pictureFlags =
        (state.pictureHeader.pictureFlags & ~uint32_t{PICTURE_NO_PALETTE}) | PICTURE_PALETTE;
    for (int32_t i = 0; i < entries; ++i) {
        uint8_t entry[kEntryBytes]; // red, green, blue, flags (dropped)
        // When the data ends early the loop stops, but CallEndPalette below still runs, so the
        // host gets an end for its start.
        if (ReadBytes(state, entry, kEntryBytes) < static_cast<int32_t>(kEntryBytes))
            break;
        CallPaletteEntry(instance, entry[0], entry[1], entry[2]);
    }
    CallEndPalette(instance);
}

// Puts the larger y in the top edge: the value moved into the top is cut to
// 16 bits, as the header has always carried it.
void SwapTopBottomCuttingTop(PictureHeader &header) {
    const int32_t top = header.boundsTop;
    header.boundsTop = Cut16(header.boundsBottom);
    header.boundsBottom = top;
}

// Runs for the first SetMapMode only, as mapModeSeen guards the call. From the opening bounds,
// mode 2 gives 256 units per inch and right and bottom 2560; being y-up, it then swaps to top
// 2560, bottom 0. Modes 7 and 8 have no fixed units and leave units and bounds alone.
void ScanMapMode(StreamState &state) {
    state.mapMode = GetWord(state);
    state.mapModeSeen = 1;
    PictureHeader &header = state.pictureHeader;
    const int16_t mode = static_cast<int16_t>(state.mapMode);
    if (const uint32_t units = FixedModeUnitsPerInch(mode)) {
        header.unitsPerInchX = units;
        header.unitsPerInchY = units;
        // Ten inches in the mode's units.
        header.boundsRight = static_cast<int32_t>(units * 10);
        header.boundsBottom = static_cast<int32_t>(units * 10);
        // Mode 1 is the one fixed mode whose y axis runs downwards.
        if (mode != 1)
            header.pictureFlags |= PICTURE_Y_UP;
    }
    if (header.pictureFlags & PICTURE_Y_UP)
        SwapTopBottomCuttingTop(header);
}

void ScanWindowOrigin(StreamState &state, WindowOrigin &origin) {
    // The record stores y before x, and likewise height before width in ScanWindowExtent.
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    origin = {x, y};
    PictureHeader &header = state.pictureHeader;
    header.boundsTop = y;
    header.boundsLeft = x;
    // While no extent is held, only the top-left corner moves. With an extent of 800 by 600, an
    // origin of x 100, y 50 gives right 900 and bottom 650.
    if (state.windowExtY != 0) {
        header.boundsBottom = y + state.windowExtY;
        header.boundsRight = x + state.windowExtX;
    }
}

void ScanWindowExtent(StreamState &state, const WindowOrigin &origin) {
    const int32_t height = GetShort(state);
    const int32_t width = GetShort(state);
    // A fixed mode sets its own scale, so its extent is ignored. An extent ahead of any SetMapMode
    // does count, because mapMode is 7 from open.
    if (!IsScalableMode(state.mapMode))
        return;
    // The sign is kept: height -600 from origin 0 gives top 0, bottom -600, which OrderBounds
    // later marks as y-up.
    state.windowExtY = height;
    state.windowExtX = width;
    PictureHeader &header = state.pictureHeader;
    header.boundsTop = origin.y;
    header.boundsBottom = origin.y + height;
    header.boundsLeft = origin.x;
    header.boundsRight = origin.x + width;
}

// What the pre-scan takes from one record; what it does not read of the
// record is passed over by the caller.
void ScanRecord(FilterInstance *instance, StreamState &state, WindowOrigin &origin) {
    switch (state.recordFunction) {
    case META_CREATEPALETTE: ScanPalette(instance, state); break;
    case META_SETBKMODE: {
        const int32_t mode = GetShort(state);
        // The 8 counts what is already consumed: the 6-byte record header and the 2-byte mode.
        SkipRecordRest(state, 8);
        state.bkMode = ModeOneOrTwo(mode);
        break;
    }
    case META_SETMAPMODE:
        if (state.mapModeSeen == 0)
            ScanMapMode(state);
        else
            SkipRecordRest(state, kRecordHeaderBytes);
        break;
    // Inverts the record's value: 1 (absolute) is stored as 0, anything else as 1 (relative). The
    // last such record scanned wins.
    case META_SETRELABS: state.relAbsMode = GetShort(state) == 1 ? 0 : 1; break;
    // Read and dropped, as are the viewport extent and clip rectangle below; none of them changes
    // the header.
    case META_SETBKCOLOR: GetDword(state); break;
    case META_SETWINDOWORG: ScanWindowOrigin(state, origin); break;
    case META_SETWINDOWEXT: ScanWindowExtent(state, origin); break;
    case META_SETVIEWPORTEXT:
        GetShort(state);
        GetShort(state);
        break;
    case META_INTERSECTCLIPRECT:
        for (int i = 0; i < 4; ++i)
            GetShort(state);
        break;
    default: SkipRecordRest(state, kRecordHeaderBytes); break;
    }
}

void PreScan(FilterInstance *instance, StreamState &state) {
    // Starts from the header's current corner, so an extent with no origin record before it is
    // still placed somewhere definite.
    WindowOrigin origin{state.pictureHeader.boundsLeft, state.pictureHeader.boundsTop};
    for (uint16_t scanned = 0; scanned < kPreScanRecords; ++scanned) {
        uint32_t start;
        uint16_t following;
        if (!ReadRecordHeader(state, start, following) || IsEndRecord(state.recordFunction))
            return;
        ScanRecord(instance, state, origin);
        GoToNextRecord(state, start);
    }
}

// Makes the flag and the edges agree before the header is sent. With the y-up flag, top 50 and
// bottom 650 become top 650 and bottom 50; without it, top 0 and bottom -600 stay and the flag is
// added.
void OrderBounds(PictureHeader &header) {
    if ((header.pictureFlags & PICTURE_Y_UP) && header.boundsTop < header.boundsBottom) {
        const int32_t top = header.boundsTop;
        header.boundsTop = header.boundsBottom;
        header.boundsBottom = Cut16(top);
    } else if (header.boundsTop > header.boundsBottom) {
        header.pictureFlags |= PICTURE_Y_UP;
    }
}

} // namespace
} // namespace wmfs

using namespace wmfs;

extern "C" WMFS_API uint16_t WMFS_CALL KyStreamSection(ReadBuffer *reader, void *instance) {
    FilterInstance *self = CheckEntry(instance, reader, EntryNeeds::OpenStream);
    // The result is 0 here as well as on success, so it does not tell the host whether a section
    // was announced.
    if (self == nullptr)
        return 0;
    StreamState &state = self->state;
    if (state.nativePicture) {
        SendNativeHeader(self);
        return 0;
    }

    // The pre-scan only looks ahead; the reader is put back here afterwards so that the same
    // records can be read again and drawn.
    const uint32_t entryPosition = BufTell(reader);
    // Must come before PreScan, which may already send the palette. The host thus sees section
    // start, palette, then picture header.
    CallStartSection(self);
    state.objectIndexBias = 0; // kept in the layout; indices are slots
    state.sectionStartPending = 1;
    // Reset because the pre-scan writes it only when it meets a SetRelAbs record; otherwise the
    // previous section's value would remain.
    state.relAbsMode = 0;
    state.updateCurrentPosition = 0;
    // The pre-scan reads through this pointer, so it is set first.
    state.reader = reader;

    PreScan(self, state);
    BufSeek(reader, entryPosition, kSeekSet);

    PictureHeader &header = state.pictureHeader;
    OrderBounds(header);
    CallWithRecord(self, RTN_SET_PICTURE_HEADER, &header);
    // No extent was found, so the bounds stand in. This follows OrderBounds so that the sign
    // matches the axis: top 2560 and bottom 0 give a height of -2560.
    if (state.windowExtY == 0) {
        state.windowExtY = header.boundsBottom - header.boundsTop;
        state.windowExtX = header.boundsRight - header.boundsLeft;
    }
    // An extent seen by the pre-scan does not start font scaling; a SetWindowExt record handled
    // later does.
    state.fontScaleDivisor = 0;
    state.fontScaleEnabled = 0;
    return 0;
}
