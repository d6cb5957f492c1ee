// Moves, lines, polylines, polygons and polygon sets. Points go to the host
// in batches of at most 128 from the state's fixed batch, so a polygon of
// any length needs no allocation.
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"

namespace wmfs {
namespace {

constexpr int32_t kPolyline = 1;
constexpr int32_t kPolygon = 2;
constexpr uint32_t kGroupTrailerValue = 3;

bool SendPoint(FilterInstance &self, uint16_t code) {
    int32_t xy[2];
    ReadShortsReversed(self.state, xy); // stored y first
    const PointRecord point{xy[0], xy[1]};
    DrawObject(&self, code, sizeof point, &point);
    return false;
}

// Start object, the points in full batches as soon as each fills, the last
// partial batch, end object. The count is sent as read, also when negative.
void SendPointSequence(FilterInstance &self, int32_t kind, int32_t count) {
    StreamState &state = self.state;
    const PolyStartRecord start{kind, count};
    DrawObject(&self, GO_POLYSTART, sizeof start, &start);
    uint32_t left = count > 0 ? static_cast<uint32_t>(count) : 0;
    while (left > 0) {
        const uint32_t batch = left < kPointBatchSize ? left : kPointBatchSize;
        ReadPoints(state, state.pointBatch, batch);
        DrawObject(&self, GO_POINTS, static_cast<uint16_t>(batch * sizeof(PointRecord)),
                   state.pointBatch);
        left -= batch;
    }
    DrawObject(&self, GO_POLYEND, 0, nullptr);
}

bool SendPoly(FilterInstance &self, int32_t kind) {
    const int32_t count = GetShort(self.state);
    SendPointSequence(self, kind, count);
    return true;
}

// Counts past the 128 that the state holds go to the work area, which is
// large enough for every count a record can announce (32767).
int16_t *PolyCountAt(StreamState &state, int32_t member) {
    if (member < static_cast<int32_t>(kPolyCountsHeld))
        return &state.polyCounts[member];
    return reinterpret_cast<int16_t *>(state.workArea) + (member - kPolyCountsHeld);
}

} // namespace

bool HandleMoveTo(FilterInstance &self) { return SendPoint(self, GO_MOVETO); }
bool HandleLineTo(FilterInstance &self) { return SendPoint(self, GO_LINETO); }
bool HandlePolyline(FilterInstance &self) { return SendPoly(self, kPolyline); }
bool HandlePolygon(FilterInstance &self) { return SendPoly(self, kPolygon); }

bool HandlePolyPolygon(FilterInstance &self) {
    StreamState &state = self.state;
    const int32_t members = GetShort(state);
    // All counts precede all points in the record.
    for (int32_t j = 0; j < members; ++j)
        *PolyCountAt(state, j) = GetShort(state);

    // The group's bounds are the picture's, as announced at the section.
    const PictureHeader &header = state.pictureHeader;
    state.groupRecord = {sizeof(GroupRecord), header.boundsLeft,   header.boundsTop,
                         header.boundsRight,  header.boundsBottom, 0};
    DrawObject(&self, GO_GROUPSTART, sizeof(GroupRecord), &state.groupRecord);
    for (int32_t j = 0; j < members; ++j) {
        SendPointSequence(self, kPolygon, *PolyCountAt(state, j));
        DrawObject(&self, GO_MEMBEREND, 0, nullptr);
    }
    DrawObject(&self, GO_GROUPEND, 0, nullptr);
    const uint32_t trailer = kGroupTrailerValue;
    DrawObject(&self, GO_GROUPTRAILER, sizeof trailer, &trailer);
    return true;
}

} // namespace wmfs
