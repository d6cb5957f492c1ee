// Changes of mapping mode, window origin and window extent after the
// pre-scan become a list of transforms relative to the picture's frame.
// Slots 0 and 1 hold the window transforms (the latest change in slot 0),
// slot 2 the mapping-mode transform.
#include "input/values.h"
#include "interface/routines.h"
#include "open/mapping_modes.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

constexpr uint16_t kMaxTransforms = 3;

void DecreaseCount(StreamState &state) {
    if (state.transformCount > 0)
        --state.transformCount;
}

void IncreaseCount(StreamState &state) {
    if (state.transformCount < kMaxTransforms)
        ++state.transformCount;
}

void SendTransforms(const FilterInstance &self) {
    const StreamState &state = self.state;
    // A count above 3 can only come back from a restored save area.
    const uint16_t count =
        state.transformCount < kMaxTransforms ? state.transformCount : kMaxTransforms;
    TransformList list;
    list.count = count;
    for (int i = 0; i < 3; ++i)
        list.entries[i] = state.transforms[i];
    SendAttribute(&self, GA_TRANSFORMS, static_cast<uint16_t>(count * sizeof(TransformEntry) + 4),
                  &list);
}

// A ratio of the picture's extent over a new one, the sign in the numerator.
uint32_t PackRatio(int32_t picture, int32_t next) {
    const auto p = static_cast<uint32_t>(Cut16(picture));
    const auto n = static_cast<uint32_t>(Cut16(next));
    if (Cut16(next) >= 0)
        return (p << 16) | (n & 0xFFFF);
    return ((0u - p) << 16) | ((0u - n) & 0xFFFF);
}

// The window is back at the picture's value: remove the entry of this type,
// moving an entry of the other type from slot 1 back into slot 0.
void RemoveWindowEntry(FilterInstance &self, uint32_t type) {
    StreamState &state = self.state;
    TransformEntry *slots = state.transforms;
    if (slots[1].type == type) {
        DecreaseCount(state);
        slots[1].type = TF_NONE;
    } else if (slots[0].type == type) {
        if (slots[1].type != TF_NONE) {
            slots[0] = slots[1];
            DecreaseCount(state);
            slots[1].type = TF_NONE;
        } else {
            slots[0].type = TF_NONE;
        }
    } else {
        return;
    }
    SendTransforms(self);
}

// Slot 0 is needed for an entry of this type: an entry of the other type
// moves to slot 1. Returns whether it moved.
bool ClaimSlotZero(StreamState &state, uint32_t type) {
    TransformEntry *slots = state.transforms;
    if (slots[0].type == TF_NONE || slots[0].type == type)
        return false;
    slots[1] = slots[0];
    state.transformCount = 2;
    return true;
}

} // namespace

bool HandleSetMapMode(FilterInstance &self) {
    StreamState &state = self.state;
    const uint16_t mode = GetWord(state);
    TransformEntry &slot = state.transforms[2];
    if (slot.type != TF_NONE) {
        DecreaseCount(state);
        slot.type = TF_NONE;
    }
    if (mode == state.mapMode)
        return false;
    if (state.mapModeChanges < 0xFFFF)
        ++state.mapModeChanges;
    slot.type = TF_SCALE;
    const uint32_t pictureUnits = state.pictureHeader.unitsPerInchX;
    uint32_t units = FixedModeUnitsPerInch(static_cast<int16_t>(mode));
    if (units == 0)
        units = pictureUnits;
    slot.scaleX = (pictureUnits << 16) | (units & 0xFFFF);
    slot.scaleY = slot.scaleX;
    IncreaseCount(state);
    SendTransforms(self);
    return false;
}

bool HandleSetWindowOrg(FilterInstance &self) {
    StreamState &state = self.state;
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    // Once the mapping mode has changed, window origins have no effect.
    if (state.mapModeChanges != 0)
        return false;
    if (y == state.pictureHeader.boundsTop && x == state.pictureHeader.boundsLeft) {
        RemoveWindowEntry(self, TF_OFFSET);
        return false;
    }
    // The first origin change leaves the count as it is: only an extent
    // change, or a move into slot 1, sets it.
    ClaimSlotZero(state, TF_OFFSET);
    TransformEntry &slot = state.transforms[0];
    slot.type = TF_OFFSET;
    slot.offsetX = -x;
    slot.offsetY = -y;
    SendTransforms(self);
    return false;
}

bool HandleSetWindowExt(FilterInstance &self) {
    StreamState &state = self.state;
    const int32_t height = GetShort(state);
    const int32_t width = GetShort(state);
    if (!IsScalableMode(state.mapMode))
        return false;
    if (width == state.windowExtX && height == state.windowExtY) {
        state.fontScaleDivisor = 0;
        state.fontScaleEnabled = 0;
        RemoveWindowEntry(self, TF_SCALE);
        return false;
    }
    if (!ClaimSlotZero(state, TF_SCALE))
        state.transformCount = 1;
    TransformEntry &slot = state.transforms[0];
    slot.type = TF_SCALE;
    slot.scaleX = PackRatio(state.windowExtX, width);
    slot.scaleY = PackRatio(state.windowExtY, height);
    SendTransforms(self);
    state.fontScaleDivisor = width;
    state.fontScaleEnabled = height;
    return false;
}

// Viewports and the offset and scaled origins and extents go to a host that
// asked, as values: the transform list is built from the window alone, as
// hosts have always received it, and such a host composes the two.
bool HandleViewportOrOffset(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_MAPPING, 4))
        return false;
    uint16_t code;
    switch (state.recordFunction) {
    case META_SETVIEWPORTORG: code = XM_VIEWPORT_ORG; break;
    case META_SETVIEWPORTEXT: code = XM_VIEWPORT_EXT; break;
    case META_OFFSETWINDOWORG: code = XM_OFFSET_WINDOW_ORG; break;
    default: code = XM_OFFSET_VIEWPORT_ORG; break;
    }
    int32_t values[2];
    ReadShortsReversed(state, values); // stored y, x
    const PointRecord point{values[0], values[1]};
    CallExtension(&self, RTN_EXT_MAPPING, code, sizeof point, &point);
    return false;
}

bool HandleScaleExtent(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_MAPPING, 8))
        return false;
    int32_t values[4];
    ReadShortsReversed(state, values); // stored yDenom, yNum, xDenom, xNum
    const ExtScaleRecord scale{values[0], values[1], values[2], values[3]};
    const uint16_t code =
        state.recordFunction == META_SCALEWINDOWEXT ? XM_SCALE_WINDOW_EXT : XM_SCALE_VIEWPORT_EXT;
    CallExtension(&self, RTN_EXT_MAPPING, code, sizeof scale, &scale);
    return false;
}

} // namespace wmfs
