// Rectangles, ellipses, rounded rectangles, arcs, pies, chords, pixels,
// flood fills and pattern fills. The metafile stores the parameters in the
// reverse order of the drawing call; the host's records list them in call
// order.
#include <cstring>
#include <type_traits>

#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

// Reads n 16-bit values into a record that lists them last-read first.
template <typename Record, int N> Record ReadReversed(StreamState &state) {
    static_assert(sizeof(Record) == N * sizeof(int32_t));
    int32_t values[N];
    ReadShortsReversed(state, values);
    Record record;
    static_assert(std::is_trivially_copyable_v<Record>);
    std::memcpy(&record, values, sizeof record);
    return record;
}

template <typename Record, int N> bool SendReversed(FilterInstance &self, uint16_t code) {
    const Record record = ReadReversed<Record, N>(self.state);
    DrawObject(&self, code, sizeof record, &record);
    return true;
}

bool SendPixelLike(FilterInstance &self, uint16_t code) {
    StreamState &state = self.state;
    const uint32_t colour = GetColor(state);
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    const PixelRecord record{x, y, colour};
    DrawObject(&self, code, sizeof record, &record);
    return true;
}

// The pen of pattern fills: solid, one unit wide, black.
constexpr PenRecord kPatternFillPen{0, 1, 1, 0};

} // namespace

bool HandleRectangle(FilterInstance &self) {
    return SendReversed<RectRecord, 4>(self, GO_RECTANGLE);
}
bool HandleEllipse(FilterInstance &self) { return SendReversed<RectRecord, 4>(self, GO_ELLIPSE); }
bool HandleRoundRect(FilterInstance &self) {
    return SendReversed<RoundRectRecord, 6>(self, GO_ROUNDRECT);
}
bool HandleArc(FilterInstance &self) { return SendReversed<ArcRecord, 8>(self, GO_ARC); }
bool HandlePie(FilterInstance &self) { return SendReversed<ArcRecord, 8>(self, GO_PIE); }
bool HandleChord(FilterInstance &self) { return SendReversed<ArcRecord, 8>(self, GO_CHORD); }
bool HandleSetPixel(FilterInstance &self) { return SendPixelLike(self, GO_PIXEL); }
bool HandleFloodFill(FilterInstance &self) { return SendPixelLike(self, GO_FLOODFILL); }

bool HandlePatBlt(FilterInstance &self) {
    StreamState &state = self.state;
    // Every raster operation is drawn the same way; a host that asked is told it.
    SendRasterOp(self, GetDword(state));
    const int32_t height = GetShort(state);
    const int32_t width = GetShort(state);
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    const RectRecord rect{x, y, x + width, y + height};
    SendAttribute(&self, GA_PEN, sizeof kPatternFillPen, &kPatternFillPen);
    DrawObject(&self, GO_RECTANGLE, sizeof rect, &rect);
    SendAttribute(&self, GA_PEN, sizeof(PenRecord), &state.penRecord);
    return true;
}

bool HandleExtFloodFill(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_FILL, 10))
        return false;
    const uint32_t mode = GetWord(state);
    const uint32_t colour = GetColor(state);
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    const ExtFloodFillRecord record{x, y, colour, mode};
    CallExtension(&self, RTN_EXT_FILL, XF_EXT_FLOOD_FILL, sizeof record, &record);
    return true;
}

} // namespace wmfs
