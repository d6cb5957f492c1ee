// The record loop.
//
// Each KyStreamRead call is one slice. A slice first sends the attributes
// that must hold at its start (the section's starting attributes once, then
// the background mode every time), then reads records one after another:
// a record header, the handler of its function (or a skip by its size), and
// after a record that drew, NotifyBreak(BREAK_DRAWN). Every record is
// followed by the one its size points to. The end record, the
// end of the data, or a record whose size would not move the reader forward
// give NotifyBreak(BREAK_END). A non-zero answer to either ends the slice,
// which therefore always stops at a record boundary, and a later call goes on
// with the next record. A checkpoint taken between two slices carries the
// reader's position and the leading 152 bytes of the state; a slice resumed
// from one sends the background mode again, and everything outside those
// bytes (object table, current pen, brush and font) stays as it is.
#include <array>

#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/entry_check.h"
#include "interface/instance.h"
#include "interface/routines.h"
#include "records/fixed_records.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

struct DispatchEntry {
    uint16_t function;
    RecordHandler handler;
    FixedForm fixed{}; // the commonest small kinds may be sent straight from the window
};

bool SkipUnhandled(FilterInstance &self) {
    SkipRecordRest(self.state, kRecordHeaderBytes);
    return false;
}

// The records marked "ext" are read only for a host that installed the
// extension routine that carries them; for any other host their handlers
// pass over them as SkipUnhandled does.
constexpr DispatchEntry kHandled[] = {
    {META_SAVEDC, HandleSaveDc, kSavedStateForm}, // ext
    {META_CREATEPALETTE, HandleCreateObject},
    {META_SETBKMODE, HandleSetBkMode, kBkModeForm},
    {META_SETMAPMODE, HandleSetMapMode},
    {META_SETROP2, HandleSetRop2, kRasterOpForm}, // ext
    {META_SETPOLYFILLMODE, HandleSetPolyFillMode, kPolyFillModeForm},
    {META_SETTEXTCHAREXTRA, HandleSetTextCharExtra, kTextCharExtraForm},
    {META_RESTOREDC, HandleRestoreDc, kSavedStateForm}, // ext
    {META_INVERTREGION, HandleRegionFill},              // ext
    {META_PAINTREGION, HandleRegionFill},               // ext
    {META_SELECTCLIPREGION, HandleSelectClipRegion},    // ext
    {META_SELECTOBJECT, HandleSelectObject},
    {META_SETTEXTALIGN, HandleSetTextAlign},
    {META_DIBCREATEPATTERNBRUSH, HandleCreateObject},
    {META_DELETEOBJECT, HandleDeleteObject},
    {META_CREATEPATTERNBRUSH, HandleCreateObject},
    {META_SETBKCOLOR, HandleSetBkColor, kBkColorForm},
    {META_SETTEXTCOLOR, HandleSetTextColor, kTextColorForm},
    {META_SETTEXTJUSTIFICATION, HandleSetTextJustification}, // ext
    {META_SETWINDOWORG, HandleSetWindowOrg},
    {META_SETWINDOWEXT, HandleSetWindowExt},
    {META_SETVIEWPORTORG, HandleViewportOrOffset, kMappingForm},    // ext
    {META_SETVIEWPORTEXT, HandleViewportOrOffset, kMappingForm},    // ext
    {META_OFFSETWINDOWORG, HandleViewportOrOffset, kMappingForm},   // ext
    {META_OFFSETVIEWPORTORG, HandleViewportOrOffset, kMappingForm}, // ext
    {META_LINETO, HandleLineTo, kLineToForm},
    {META_MOVETO, HandleMoveTo, kMoveToForm},
    {META_OFFSETCLIPRGN, HandleOffsetClipRgn}, // ext
    {META_FILLREGION, HandleRegionFill},       // ext
    {META_CREATEPENINDIRECT, HandleCreateObject},
    {META_CREATEFONTINDIRECT, HandleCreateObject},
    {META_CREATEBRUSHINDIRECT, HandleCreateObject},
    {META_POLYGON, HandlePolygon},
    {META_POLYLINE, HandlePolyline},
    {META_SCALEWINDOWEXT, HandleScaleExtent, kMappingForm},   // ext
    {META_SCALEVIEWPORTEXT, HandleScaleExtent, kMappingForm}, // ext
    {META_EXCLUDECLIPRECT, HandleClipRect},                   // ext
    {META_INTERSECTCLIPRECT, HandleClipRect},                 // ext
    {META_ELLIPSE, HandleEllipse, kEllipseForm},
    {META_FLOODFILL, HandleFloodFill},
    {META_RECTANGLE, HandleRectangle, kRectangleForm},
    {META_SETPIXEL, HandleSetPixel, kPixelForm},
    {META_FRAMEREGION, HandleRegionFill}, // ext
    {META_TEXTOUT, HandleTextOut},
    {META_POLYPOLYGON, HandlePolyPolygon},
    {META_EXTFLOODFILL, HandleExtFloodFill}, // ext
    {META_ROUNDRECT, HandleRoundRect, kRoundRectForm},
    {META_PATBLT, HandlePatBlt},
    {META_ESCAPE, HandleEscape},
    {META_DRAWTEXT, HandleDrawText},
    {META_CREATEREGION, HandleCreateObject},
    {META_ARC, HandleArc, kArcForm},
    {META_PIE, HandlePie, kPieForm},
    {META_CHORD, HandleChord, kChordForm},
    {META_BITBLT, HandleDeviceBlit},        // ext
    {META_DIBBITBLT, HandleEmbeddedBitmap}, // ext
    {META_EXTTEXTOUT, HandleExtTextOut},
    {META_STRETCHBLT, HandleDeviceBlit}, // ext
    {META_DIBSTRETCHBLT, HandleEmbeddedBitmap},
    {META_SETDIBTODEV, HandleEmbeddedBitmap}, // ext
    {META_STRETCHDIB, HandleEmbeddedBitmap},
};

// The low bytes of the handled functions are all different, so one lookup
// by the low byte and a comparison find a record's handler.
constexpr DispatchEntry kUnhandled{0xFFFF, SkipUnhandled};
// On 64-bit targets the entries are 32 bytes, found by a shift: more would
// cost the small records (32-bit targets have smaller ones anyway).
static_assert(sizeof(void *) != 8 || sizeof(DispatchEntry) == 32);

constexpr std::array<DispatchEntry, 256> BuildDispatchTable() {
    std::array<DispatchEntry, 256> table{};
    for (DispatchEntry &entry : table)
        entry = kUnhandled;
    for (const DispatchEntry &entry : kHandled)
        table[entry.function & 0xFF] = entry;
    return table;
}

constexpr bool LowBytesUnique() {
    for (const DispatchEntry &a : kHandled)
        for (const DispatchEntry &b : kHandled)
            if (&a != &b && (a.function & 0xFF) == (b.function & 0xFF))
                return false;
    return true;
}
static_assert(LowBytesUnique(), "one handled function per low byte");

// Kept in the order of the numbers, so that an entry is found by eye and one
// added twice shows.
constexpr bool InFunctionOrder() {
    for (size_t i = 1; i < std::size(kHandled); ++i)
        if (kHandled[i - 1].function >= kHandled[i].function)
            return false;
    return true;
}
static_assert(InFunctionOrder(), "handled functions in ascending order");

constexpr std::array<DispatchEntry, 256> kDispatch = BuildDispatchTable();

const DispatchEntry &FindEntry(uint16_t function) {
    const DispatchEntry &entry = kDispatch[function & 0xFF];
    return entry.function == function ? entry : kUnhandled;
}

// A host that installed no NotifyBreak is given the whole picture in one
// call: no answer after a drawing record, and the end taken as acknowledged.
uint16_t NotifyBreak(const FilterInstance &self, uint16_t code) {
    if (!HasRoutine(&self, RTN_NOTIFY_BREAK))
        return code == BREAK_END ? 1 : 0;
    return CallNotifyBreak(&self, code);
}

// Sends records of the fixed kinds (records/fixed_records.h) one after
// another while the window holds each of them whole, with its position kept
// in registers from one record to the next rather than read back from the
// reader. Stops, with the reader at the record it did not send, at any other
// record, one that is not inside the window or cannot be passed over, or
// when a break notice is answered with a stop; returns that answer.
//
// The reader is where the record's handler would have it during each host
// call, and at the next record at each break notice and when the run stops,
// so a host that asks for the position from inside a routine sees what it
// always saw. A host that
// moved the window from there is put back at the next record as the loop
// puts the reader after a handler.
uint16_t SendFixedRun(FilterInstance &self, const DispatchEntry *&expected) {
    StreamState &state = self.state;
    ReadBuffer *window = state.reader;
    const uint8_t *at = window->readPointer;
    int32_t left = window->remaining;
    uint32_t windowStart = window->bufferStart;
    uint32_t windowLength = window->validLength;
    uint64_t place = WindowPlace(window);
    // A record that ends inside a window below 4 GiB ends below 4 GiB, as
    // ReadRecordHeader asks; a window that reaches further is left to it.
    const auto belowEnd = [&] { return uint64_t{windowStart} + windowLength <= 0xFFFFFFFFu; };
    if (!belowEnd())
        return 0;
    while (left >= int32_t{kFixedRecordReach}) {
        const uint32_t words = LoadLe32(at);
        const uint16_t function = LoadLe16(at + 4);
        const DispatchEntry *entry = expected;
        if (function != entry->function) [[unlikely]]
            entry = &FindEntry(function);
        // At least the three words of the header (which ReadRecordHeader
        // asks too), and an end inside the window: one unsigned comparison
        // for 6 <= bytes < left.
        const uint64_t bytes = uint64_t{words} * 2;
        if (entry->fixed.shape == FixedShape::None ||
            bytes - kRecordHeaderBytes >= static_cast<uint64_t>(left) - kRecordHeaderBytes)
            break;
        const uint32_t recordBytes = static_cast<uint32_t>(bytes);
        // The next record's entry, found while this one is sent, so that
        // the branch on its kind has its answer early.
        expected = recordBytes + kRecordHeaderBytes <= static_cast<uint32_t>(left)
                       ? &kDispatch[LoadLe16(at + recordBytes + 4) & 0xFF]
                       : &kDispatch[META_EOF];
        // The state's record size and function are for handlers; none is
        // called for these records.
        bool drew;
        if (entry->fixed.shape < FixedShape::Drawn) [[likely]] {
            drew = SendFixedRecord(self, window, entry->fixed, at, recordBytes, left);
        } else if (entry->fixed.shape != FixedShape::Skip) {
            drew = SendFurtherRecord(self, window, entry->fixed, at, left);
        } else {
            // Passed over by its handler too, for a host without the routine.
            if (HasExtension(&self, entry->fixed.code))
                break;
            at += recordBytes;
            left -= static_cast<int32_t>(recordBytes);
            continue;
        }
        if (WindowPlace(window) != place) [[unlikely]] {
            state.recordBytes = recordBytes;
            state.recordFunction = function;
            GoToNextRecord(state, windowStart + windowLength - static_cast<uint32_t>(left));
            return drew ? NotifyBreak(self, BREAK_DRAWN) : 0;
        }
        // The reader itself is put at the next record only where someone
        // may look: before a break notice, and when the run stops.
        at += recordBytes;
        left -= static_cast<int32_t>(recordBytes);
        if (drew) {
            window->readPointer = at;
            window->remaining = left;
            const uint16_t answer = NotifyBreak(self, BREAK_DRAWN);
            if (answer != 0)
                return answer;
            // The host may have moved the reader from inside its routine.
            at = window->readPointer;
            left = window->remaining;
            if (WindowPlace(window) != place) [[unlikely]] {
                windowStart = window->bufferStart;
                windowLength = window->validLength;
                place = WindowPlace(window);
                if (!belowEnd())
                    return 0;
            }
        }
    }
    // The record not sent is read again by the loop from its header.
    window->readPointer = at;
    window->remaining = left;
    return 0;
}

void SendSectionStart(FilterInstance &self) {
    StreamState &state = self.state;
    ClearObjectTable(state);
    state.sectionStartPending = 0;
    SendAttributeValue(&self, GA_RELABS, state.relAbsMode);
    const BrushRecord nullBrush{1, 0, 0};
    SendAttribute(&self, GA_BRUSH, sizeof nullBrush, &nullBrush);
}

} // namespace

bool PassOver(FilterInstance &self) { return SkipUnhandled(self); }

bool TakesExtendedRecord(FilterInstance &self, int routine, uint32_t bytes) {
    if (!HasExtension(&self, routine)) {
        PassOver(self);
        return false;
    }
    return ParameterBytes(self.state) >= bytes;
}

} // namespace wmfs

using namespace wmfs;

extern "C" WMFS_API uint16_t WMFS_CALL KyStreamRead(ReadBuffer *reader, void *instance) {
    FilterInstance *entered = CheckEntry(instance, reader, EntryNeeds::OpenStream);
    if (entered == nullptr)
        return 0;
    FilterInstance &self = *entered;
    StreamState &state = self.state;

    if (state.nativePicture) {
        SendAttributeValue(&self, GA_BKMODE, state.bkMode);
        NotifyBreak(self, BREAK_END);
        return 0;
    }

    if (state.sectionStartPending != 0)
        SendSectionStart(self);
    SendAttributeValue(&self, GA_BKMODE, state.bkMode);

    // Each record's handler is chosen while the record before it is still
    // being handled, from the header its size points to. A mispredicted call
    // through the table is then found out as soon as the call is reached
    // rather than once the header's bytes have come in, which on a mix of
    // small records of random kinds is most of their cost. A wrong guess (a
    // handler that read more or less than its record, a header beyond the
    // window) only means looking the handler up again.
    uint16_t stopRequested = 0;
    const DispatchEntry *expected = &kDispatch[META_EOF];
    while (stopRequested == 0) {
        // A run is begun only where the record is guessed to be one of the
        // fixed kinds, so that other pictures do not pay for starting one
        // at every record.
        if (expected->fixed.shape != FixedShape::None) {
            stopRequested = SendFixedRun(self, expected);
            if (stopRequested != 0)
                break;
        }
        uint32_t recordStart;
        uint16_t following;
        if (!ReadRecordHeader(state, recordStart, following) || IsEndRecord(state.recordFunction)) {
            stopRequested = NotifyBreak(self, BREAK_END);
            continue;
        }
        const DispatchEntry *entry = expected;
        if (state.recordFunction != entry->function) [[unlikely]]
            entry = &FindEntry(state.recordFunction);
        expected = &kDispatch[following & 0xFF];
        const bool drew = entry->handler(self);
        // A record longer than its handler's reads (padding, a longer form)
        // or shorter (values read from beyond it) leaves the rest of the
        // picture in step. The reader is put there before the break notice,
        // so that a slice ends, and a checkpoint records, at the next record.
        GoToNextRecord(state, recordStart);
        if (drew)
            stopRequested = NotifyBreak(self, BREAK_DRAWN);
    }
    return 0;
}
