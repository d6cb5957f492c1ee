// Clipping, for a host that asked: the filter keeps no clip itself.
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {

// SendRegion runs while the record is being built, so anything it sends reaches the host before
// XC_SELECT_REGION; its result becomes the record's last field, 1 or 0.
void SelectClipRegion(FilterInstance &self, uint16_t function, uint16_t slot) {
    const ExtSelectRegionRecord record{function, slot,
                                       SendRegion(self, RTN_EXT_CLIP, slot) ? 1u : 0u};
    CallExtension(&self, RTN_EXT_CLIP, XC_SELECT_REGION, sizeof record, &record);
}

bool HandleClipRect(FilterInstance &self) {
    StreamState &state = self.state;
    // The 8 bytes are the four 16-bit values read below; nothing is read or sent when this check
    // fails.
    if (!TakesExtendedRecord(self, RTN_EXT_CLIP, 8))
        return false;
    int32_t values[4];
    // Stored 40, 30, 20, 10 become values 10, 20, 30, 40: left, top, right, bottom.
    ReadShortsReversed(state, values); // stored bottom, right, top, left
    const RectRecord rect{values[0], values[1], values[2], values[3]};
    // Any function but META_EXCLUDECLIPRECT is sent as an intersection.
    const uint16_t code =
        state.recordFunction == META_EXCLUDECLIPRECT ? XC_EXCLUDE_RECT : XC_INTERSECT_RECT;
    CallExtension(&self, RTN_EXT_CLIP, code, sizeof rect, &rect);
    return false;
}

bool HandleOffsetClipRgn(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_CLIP, 4))
        return false;
    int32_t values[2];
    // Stored 5, 3 give the offset x 3, y 5.
    ReadShortsReversed(state, values); // stored y, x
    const PointRecord offset{values[0], values[1]};
    CallExtension(&self, RTN_EXT_CLIP, XC_OFFSET, sizeof offset, &offset);
    return false;
}

bool HandleSelectClipRegion(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_CLIP, 2))
        return false;
    SelectClipRegion(self, META_SELECTCLIPREGION, GetWord(state));
    return false;
}

} // namespace wmfs
