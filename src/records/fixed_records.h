// Moves, lines, rectangles, ellipses, text and background colours, and
// background and fill modes sent straight from the window, in one path for
// all of them; rounded rectangles, arcs, pies, chords, pixels and the text's
// character spacing in a second one beside it (SendFurtherRecord), and the
// saved states, raster operations and mapping changes that a host without
// their extension routines never hears of passed over by their sizes.
//
// Each of these records is a few parameters that become one host call. On a
// picture made of them in random order, calling a handler per kind makes the
// processor mispredict that call on most records, and the mispredictions
// cost more than all the rest the filter does for them. Here what differs
// between the kinds (the routine, the code, the size of the host's record and
// where its values come from) is data in a form. The one branch on the kind
// left is whether the record is a box (a rectangle or an ellipse), which the
// break notice after it needs anyway; the others are told apart by data
// alone. (Building the box without a branch too, leaving only the notice's,
// was measured slower: more work per record and the misprediction found
// later.)
//
// The record loop takes this path only for a record whose parameters and end
// lie inside the window, where the record's handler (HandleMoveTo,
// HandleLineTo, HandleRectangle, HandleEllipse, HandleSetTextColor,
// HandleSetBkColor, HandleSetBkMode, HandleSetPolyFillMode) would make no
// host file call either; any other record goes to its handler. Both
// give the same host calls, the same reader positions during them and the
// same drawing state.
#pragma once

#include <cstdint>

#include "input/values.h"
#include "interface/routines.h"
#include "records/record_header.h"

namespace wmfs {

enum class FixedShape : uint8_t {
    None,  // not one of these kinds: the handler reads the record
    Point, // y, x stored: the point x, y
    Box,   // bottom, right, top, left stored: the rectangle in call order
    Color, // a colour value
    Mode,  // a mode of 1 or 2; the handler passes over the words after it
    // The kinds after these are sent by SendFurtherRecord, out of the way
    // of the commonest ones.
    Drawn, // 6 or 8 values stored last first, or a pixel's colour, y, x
    Short, // one signed value
    Skip,  // a record the host hears of only through an extension routine
};

// Where the first value of the host's record comes from, for the shapes
// other than the box: the second 16-bit parameter as stored (a
// point's x; its y, the first parameter, is the record's second value), or
// the colour or mode the parameters give.
enum FirstValue : uint8_t { kSecondParam, kColorValue, kModeValue };

struct FixedForm {
    FixedShape shape = FixedShape::None;
    uint8_t routineSlot = 0;
    uint16_t code = 0;
    uint16_t size = 0; // bytes of the host's record
    // Bytes from the header that the handler has read when it calls the
    // host; a mode's handler has passed over the whole record, which its
    // reach of 0 and its mask add.
    uint8_t reach = 0;
    FirstValue first = kSecondParam;
    // All ones for a mode: the reach to the record's end is added by it.
    uint32_t modeMask = 0;
    // All ones for the background mode, which the state keeps. Masks
    // rather than flags, so that choosing by them needs no branch.
    uint32_t bkModeMask = 0;
};

constexpr FixedForm MakeFixedForm(FixedShape shape, int routine, uint16_t code,
                                  bool keepsBkMode = false) {
    FixedForm form;
    form.shape = shape;
    form.routineSlot = static_cast<uint8_t>(RoutineSlot(routine));
    form.code = code;
    switch (shape) {
    case FixedShape::None: break;
    case FixedShape::Point:
        form.size = sizeof(PointRecord);
        form.reach = kRecordHeaderBytes + 4;
        break;
    case FixedShape::Box:
        form.size = sizeof(RectRecord);
        form.reach = kRecordHeaderBytes + 8;
        break;
    case FixedShape::Color:
        form.size = sizeof(uint32_t);
        form.reach = kRecordHeaderBytes + 4;
        form.first = kColorValue;
        break;
    case FixedShape::Mode:
        form.size = sizeof(uint32_t);
        form.modeMask = 0xFFFFFFFFu;
        form.bkModeMask = keepsBkMode ? 0xFFFFFFFFu : 0u;
        form.first = kModeValue;
        break;
    case FixedShape::Drawn: break;
    case FixedShape::Short:
        form.size = sizeof(uint32_t);
        form.reach = kRecordHeaderBytes + 2;
        break;
    case FixedShape::Skip: break;
    }
    return form;
}

// A drawing record of count values (6 or 8), read from the stored ones last
// first; or with 4 and pixel, a pixel's x, y and colour.
constexpr FixedForm MakeDrawnForm(uint16_t code, uint32_t count, bool pixel = false) {
    FixedForm form = MakeFixedForm(FixedShape::Drawn, RTN_DRAW_GRAPHIC_OBJECT, code);
    form.size = static_cast<uint16_t>(pixel ? sizeof(PixelRecord) : count * sizeof(int32_t));
    form.reach = static_cast<uint8_t>(kRecordHeaderBytes + 2 * count);
    return form;
}

// A record whose handler passes over it unless the host installed the
// extension routine that carries it.
constexpr FixedForm MakeSkipForm(int extension) {
    FixedForm form;
    form.shape = FixedShape::Skip;
    form.code = static_cast<uint16_t>(extension); // sends nothing itself
    return form;
}

inline constexpr FixedForm kMoveToForm =
    MakeFixedForm(FixedShape::Point, RTN_DRAW_GRAPHIC_OBJECT, GO_MOVETO);
inline constexpr FixedForm kLineToForm =
    MakeFixedForm(FixedShape::Point, RTN_DRAW_GRAPHIC_OBJECT, GO_LINETO);
inline constexpr FixedForm kRectangleForm =
    MakeFixedForm(FixedShape::Box, RTN_DRAW_GRAPHIC_OBJECT, GO_RECTANGLE);
inline constexpr FixedForm kEllipseForm =
    MakeFixedForm(FixedShape::Box, RTN_DRAW_GRAPHIC_OBJECT, GO_ELLIPSE);
inline constexpr FixedForm kRoundRectForm = MakeDrawnForm(GO_ROUNDRECT, 6);
inline constexpr FixedForm kArcForm = MakeDrawnForm(GO_ARC, 8);
inline constexpr FixedForm kPieForm = MakeDrawnForm(GO_PIE, 8);
inline constexpr FixedForm kChordForm = MakeDrawnForm(GO_CHORD, 8);
inline constexpr FixedForm kPixelForm = MakeDrawnForm(GO_PIXEL, 4, true);
inline constexpr FixedForm kTextColorForm =
    MakeFixedForm(FixedShape::Color, RTN_SET_GRAPHIC_ATTRIBUTE, GA_TEXTCOLOR);
inline constexpr FixedForm kBkColorForm =
    MakeFixedForm(FixedShape::Color, RTN_SET_GRAPHIC_ATTRIBUTE, GA_BKCOLOR);
inline constexpr FixedForm kBkModeForm =
    MakeFixedForm(FixedShape::Mode, RTN_SET_GRAPHIC_ATTRIBUTE, GA_BKMODE, true);
inline constexpr FixedForm kPolyFillModeForm =
    MakeFixedForm(FixedShape::Mode, RTN_SET_GRAPHIC_ATTRIBUTE, GA_FILLMODE);
// HandleSetTextCharExtra sends its value with the fill mode's code.
inline constexpr FixedForm kTextCharExtraForm =
    MakeFixedForm(FixedShape::Short, RTN_SET_GRAPHIC_ATTRIBUTE, GA_FILLMODE);
inline constexpr FixedForm kSavedStateForm = MakeSkipForm(RTN_EXT_SAVED_STATE);
inline constexpr FixedForm kRasterOpForm = MakeSkipForm(RTN_EXT_RASTER_OP);
inline constexpr FixedForm kMappingForm = MakeSkipForm(RTN_EXT_MAPPING);

// The bytes from the record's header on that the window must hold: the
// header and the most parameters any of these kinds reads.
inline constexpr uint32_t kFixedRecordReach = kRecordHeaderBytes + 16;

// Sends the record of recordBytes whose header the loop has just read from
// the window (the state's reader) at header, the window then holding before
// bytes from there (at least kFixedRecordReach, and more than the record);
// returns whether it drew. The reader stands where the record's handler
// would have it during the host call; the loop moves it to the next record
// afterwards.
inline bool SendFixedRecord(FilterInstance &self, ReadBuffer *window, const FixedForm &form,
                            const uint8_t *header, uint32_t recordBytes, int32_t before) {
    StreamState &state = self.state;
    const uint8_t *params = header + kRecordHeaderBytes;
    const bool box = form.shape == FixedShape::Box;
    int32_t record[4];
    uint32_t reach = form.reach;
    if (box) {
        // The one branch that follows the kind; the loop's break notice,
        // which only a box earns, is then known from it.
        for (uint32_t i = 0; i < 4; ++i)
            record[i] = static_cast<int16_t>(LoadLe16(params + 2 * (3 - i)));
    } else {
        // The others differ only in data: every candidate is worked out
        // and the form picks one by index, since selects written as such
        // are compiled back into branches on the kind, which the processor
        // mispredicts when the kinds come in random order.
        const int32_t v0 = static_cast<int16_t>(LoadLe16(params));
        const uint32_t mode = ModeOneOrTwo(v0);
        const int32_t candidates[] = {
            static_cast<int16_t>(LoadLe16(params + 2)),
            static_cast<int32_t>(ColorFromValue(state, LoadLe32(params))),
            static_cast<int32_t>(mode),
        };
        record[0] = candidates[form.first];
        record[1] = v0;
        const uint32_t keep = form.bkModeMask;
        state.bkMode = (mode & keep) | (state.bkMode & ~keep);
        reach += recordBytes & form.modeMask;
    }
    window->readPointer = header + reach;
    window->remaining = before - static_cast<int32_t>(reach);

    CallCodedInSlot(&self, form.routineSlot, form.code, form.size, record);
    return box;
}

// SendFixedRecord for the further kinds other than Skip.
inline bool SendFurtherRecord(FilterInstance &self, ReadBuffer *window, const FixedForm &form,
                              const uint8_t *header, int32_t before) {
    const uint8_t *params = header + kRecordHeaderBytes;
    int32_t record[8];
    const bool drawn = form.shape == FixedShape::Drawn;
    if (drawn) {
        // The forms stay as small as the commonest kinds' (a dispatch
        // entry of a power of two bytes): where the values lie follows from
        // the reach. The fourth value is the last one read, the eighth four
        // before it (for a kind of fewer, from inside the header; a pixel's
        // from its parameters' start, and left unsent).
        const uint32_t fourthAt = form.reach - kRecordHeaderBytes - 2;
        const uint8_t *fourth = params + fourthAt;
        const uint8_t *eighth = fourthAt >= 8 ? fourth - 8 : params;
        for (uint32_t i = 0; i < 4; ++i) {
            record[i] = static_cast<int16_t>(LoadLe16(fourth - 2 * i));
            record[4 + i] = static_cast<int16_t>(LoadLe16(eighth - 2 * i));
        }
        const uint32_t colour = ColorFromValue(self.state, LoadLe32(params));
        const uint32_t pixel = 0u - static_cast<uint32_t>(form.code == GO_PIXEL);
        record[2] =
            static_cast<int32_t>((colour & pixel) | (static_cast<uint32_t>(record[2]) & ~pixel));
    } else {
        record[0] = static_cast<int16_t>(LoadLe16(params));
    }
    window->readPointer = header + form.reach;
    window->remaining = before - static_cast<int32_t>(form.reach);
    CallCodedInSlot(&self, form.routineSlot, form.code, form.size, record);
    return drawn;
}

} // namespace wmfs
