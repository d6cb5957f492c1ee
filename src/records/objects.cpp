// The object table: creation records leave only their position; a
// selection seeks back, decodes the record and sends the pen, brush or font.
#include <cstring>

#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

constexpr uint16_t kGrowthSlots = 128;
// The capacity is 16 bits wide; growing past this would wrap it.
constexpr uint32_t kMaxGrownSlots = 32767;

// Grows the table by 128 free slots. On failure the table stays as it was.
bool GrowObjectTable(StreamState &state) {
    const uint32_t oldSlots = state.objectCapacity;
    const uint32_t newSlots = oldSlots + kGrowthSlots;
    if (newSlots > kMaxGrownSlots || state.objectTableHandle == nullptr)
        return false;
    HeapUnlock(state.objectTableHandle);
    GlobalHandle grown =
        HeapReAlloc(state.objectTableHandle, newSlots * sizeof(uint32_t), kMemMoveable);
    auto *positions = grown != nullptr ? static_cast<uint32_t *>(HeapLock(grown)) : nullptr;
    if (positions == nullptr) {
        // Back to the old size, so that the old slots are all there is.
        if (grown != nullptr)
            HeapReAlloc(grown, oldSlots * sizeof(uint32_t), kMemMoveable);
        else
            grown = state.objectTableHandle;
        state.objectTableHandle = grown;
        state.objectPositions = static_cast<uint32_t *>(HeapLock(grown));
        if (state.objectPositions == nullptr)
            state.objectCapacity = 0; // the table is lost; nothing is ever found in it
        return false;
    }
    std::memset(positions + oldSlots, 0, kGrowthSlots * sizeof(uint32_t));
    state.objectTableHandle = grown;
    state.objectPositions = positions;
    state.objectCapacity = static_cast<uint16_t>(newSlots);
    return true;
}

void RegisterObject(StreamState &state) {
    uint32_t slot = 0;
    while (slot < state.objectCapacity && state.objectPositions[slot] != 0)
        ++slot;
    if (slot == state.objectCapacity && !GrowObjectTable(state))
        return;
    state.objectPositions[slot] = BufTell(state.reader) - kRecordHeaderBytes;
}

// The low four bits are the line style; the end-cap and join flags above
// them do not change it.
uint32_t PenStyle(int16_t style) {
    const uint32_t lineStyle = static_cast<uint16_t>(style) & 0x000Fu;
    return (lineStyle >= 1 && lineStyle <= 6) ? lineStyle : 0;
}

uint32_t BrushStyle(int16_t style) {
    switch (style) {
    case 0: return 0; // BS_SOLID
    case 2: return 2; // BS_HATCHED
    default: return 1;
    }
}

uint32_t HatchStyle(int16_t hatch) { return (hatch >= 0 && hatch <= 5) ? hatch : 0; }

// Scales a font size by the window extent in force, keeping the low 16 bits
// of the quotient as the header's sizes have always been carried.
int32_t ScaleFontSize(const StreamState &state, int32_t size) {
    const int32_t product =
        static_cast<int32_t>(static_cast<uint32_t>(state.windowExtX) * static_cast<uint32_t>(size));
    // INT32_MIN / -1 is the one quotient that does not fit.
    if (product == INT32_MIN && state.fontScaleDivisor == -1)
        return Cut16(product);
    return Cut16(product / state.fontScaleDivisor);
}

// How a font record is built: when a font is selected, its creating
// record's logical font is read into the state's FontRecord field by field,
// the sizes scaled by the window extent then in force, the face name copied.
void DecodeFont(StreamState &state) {
    FontRecord &font = state.fontRecord;
    int32_t height = GetShort(state);
    if (height < 0)
        height = -height;
    int32_t width = GetShort(state);
    if (state.fontScaleEnabled != 0 && state.fontScaleDivisor != 0)
        height = ScaleFontSize(state, height);
    if (state.fontScaleDivisor != 0)
        width = ScaleFontSize(state, width);
    font.height = height;
    font.width = width;
    font.escapement = GetShort(state);
    font.orientation = GetShort(state);
    font.weight = GetShort(state);
    // Single bytes, widened without sign: the end of the data stays 0xFFFFFFFF.
    uint32_t *bytes[] = {&font.italic,  &font.underline,     &font.strikeOut,
                         &font.charSet, &font.outPrecision,  &font.clipPrecision,
                         &font.quality, &font.pitchAndFamily};
    for (uint32_t *field : bytes) {
        const uint16_t value = BufGetByte(state.reader);
        *field = value == kEndOfData ? 0xFFFFFFFFu : value;
    }
    // Up to and including a zero byte, 32 at most; the rest keeps what an
    // earlier font left there.
    for (char &c : font.faceName) {
        c = static_cast<char>(GetByte(state));
        if (c == '\0')
            break;
    }
}

// The pattern itself is not read; the colour is the last brush's.
BrushRecord PatternBrush(const StreamState &state) {
    return BrushRecord{1, state.brushRecord.colour, 0};
}

// A META_CREATEBRUSHINDIRECT's style, colour and hatch.
BrushRecord DecodeBrush(StreamState &state) {
    BrushRecord brush;
    brush.style = BrushStyle(GetShort(state));
    brush.colour = GetColor(state);
    brush.hatch = HatchStyle(GetShort(state));
    return brush;
}

void SelectStoredObject(FilterInstance &self, uint16_t slot) {
    StreamState &state = self.state;
    if (!SlotInUse(state, slot))
        return;
    ReadBuffer *reader = state.reader;
    const uint32_t resumeAt = BufTell(reader);
    BufSeek(reader, state.objectPositions[slot], kSeekSet);
    GetDword(state); // size
    const uint16_t function = GetWord(state);
    switch (function) {
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEPATTERNBRUSH:
        state.brushRecord = PatternBrush(state);
        SendAttribute(&self, GA_BRUSH, sizeof(BrushRecord), &state.brushRecord);
        break;
    case META_CREATEPENINDIRECT: {
        PenRecord &pen = state.penRecord;
        pen.style = PenStyle(GetShort(state));
        pen.widthX = GetShort(state);
        pen.widthY = pen.widthX;
        GetShort(state); // the pair's second value
        pen.colour = GetColor(state);
        SendAttribute(&self, GA_PEN, sizeof(PenRecord), &pen);
        break;
    }
    case META_CREATEFONTINDIRECT:
        DecodeFont(state);
        SendAttribute(&self, GA_FONT, sizeof(FontRecord), &state.fontRecord);
        break;
    case META_CREATEBRUSHINDIRECT:
        state.brushRecord = DecodeBrush(state);
        SendAttribute(&self, GA_BRUSH, sizeof(BrushRecord), &state.brushRecord);
        break;
    default: break; // a palette or a region: nothing to send
    }
    BufSeek(reader, resumeAt, kSeekSet);
    // Selecting a region sets the clip; a host that asked is told so.
    if (function == META_CREATEREGION && HasExtension(&self, RTN_EXT_CLIP))
        SelectClipRegion(self, META_SELECTOBJECT, slot);
}

} // namespace

void ClearObjectTable(StreamState &state) {
    if (state.objectPositions == nullptr)
        return;
    for (uint32_t slot = 0; slot < state.objectCapacity; ++slot)
        state.objectPositions[slot] = 0;
}

bool SlotInUse(const StreamState &state, uint16_t slot) {
    return slot < state.objectCapacity && state.objectPositions != nullptr &&
           state.objectPositions[slot] != 0;
}

BrushRecord BrushInSlot(FilterInstance &self, uint16_t slot) {
    StreamState &state = self.state;
    BrushRecord brush{1, 0, 0};
    if (!SlotInUse(state, slot))
        return brush;
    ReadBuffer *reader = state.reader;
    const uint32_t resumeAt = BufTell(reader);
    BufSeek(reader, state.objectPositions[slot], kSeekSet);
    GetDword(state); // size
    switch (GetWord(state)) {
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEPATTERNBRUSH: brush = PatternBrush(state); break;
    case META_CREATEBRUSHINDIRECT: brush = DecodeBrush(state); break;
    default: break;
    }
    BufSeek(reader, resumeAt, kSeekSet);
    return brush;
}

bool HandleCreateObject(FilterInstance &self) {
    RegisterObject(self.state);
    SkipRecordRest(self.state, kRecordHeaderBytes);
    return false;
}

// Every creation record, palettes included, takes the lowest free slot, so
// a metafile's object index is its slot, as the graphics interface numbers
// them.
bool HandleSelectObject(FilterInstance &self) {
    SelectStoredObject(self, GetWord(self.state));
    return false;
}

bool HandleDeleteObject(FilterInstance &self) {
    StreamState &state = self.state;
    const uint16_t slot = GetWord(state);
    if (slot < state.objectCapacity && state.objectPositions != nullptr)
        state.objectPositions[slot] = 0;
    return false;
}

} // namespace wmfs
