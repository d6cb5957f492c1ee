// Moves, lines, polylines, polygons and polygon sets. Points go to the host
// in batches of at most 128 from the state's fixed batch, so a polygon of
// any length needs no allocation.
//
// A count never reads past its record: a record is sent as if it had
// announced only the points (or the whole member polygons) that its size
// holds, and nothing at all when even the count lies outside it. Where the
// data itself ends inside the points, the points read so far are sent and
// the sequence is closed as usual.
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

constexpr int32_t kPolyline = 1;
constexpr int32_t kPolygon = 2;
constexpr uint32_t kGroupTrailerValue = 3;
constexpr uint32_t kCountBytes = 2;
constexpr uint32_t kPointBytes = 4;

bool SendPoint(FilterInstance &self, uint16_t code) {
    int32_t xy[2];
    ReadShortsReversed(self.state, xy); // stored y first
    const PointRecord point{xy[0], xy[1]};
    DrawObject(&self, code, sizeof point, &point);
    return false;
}

// Start object, the points in full batches as soon as each fills, the last
// partial batch, end object. The count is sent as given, also when
// negative. Returns false when the data ended before the last point.
bool SendPointSequence(FilterInstance &self, int32_t kind, int32_t count) {
    StreamState &state = self.state;
    const PolyStartRecord start{kind, count};
    DrawObject(&self, GO_POLYSTART, sizeof start, &start);
    uint32_t left = count > 0 ? static_cast<uint32_t>(count) : 0;
    bool whole = true;
    while (left > 0) {
        const uint32_t batch = left < kPointBatchSize ? left : kPointBatchSize;
        const uint32_t read = ReadPoints(state, state.pointBatch, batch);
        if (read > 0)
            DrawObject(&self, GO_POINTS, static_cast<uint16_t>(read * sizeof(PointRecord)),
                       state.pointBatch);
        if (read < batch) {
            whole = false;
            break;
        }
        left -= batch;
    }
    DrawObject(&self, GO_POLYEND, 0, nullptr);
    return whole;
}

bool SendPoly(FilterInstance &self, int32_t kind) {
    const uint32_t room = ParameterBytes(self.state);
    if (room < kCountBytes)
        return true;
    const int32_t count = GetShort(self.state);
    SendPointSequence(self, kind, CountThatFits(count, room - kCountBytes, kPointBytes));
    return true;
}

// Counts past the 128 that the state holds go to the work area, which is
// large enough for every count a record can announce (32767).
int16_t *PolyCountAt(StreamState &state, int32_t member) {
    if (member < static_cast<int32_t>(kPolyCountsHeld))
        return &state.polyCounts[member];
    return reinterpret_cast<int16_t *>(state.workArea) + (member - kPolyCountsHeld);
}

// Reads the members' counts and returns how many members lie whole within
// the record: their counts and all their points. None when the counts
// themselves do not all fit (the points would start past the record) or
// when the data ends among them.
int32_t ReadMemberCounts(StreamState &state, int32_t members, uint32_t room) {
    if (members <= 0 || static_cast<uint32_t>(members) > room / kCountBytes)
        return 0;
    uint32_t pointRoom = room - static_cast<uint32_t>(members) * kCountBytes;
    int32_t whole = members;
    for (int32_t j = 0; j < members; ++j) {
        int32_t count;
        if (!GetShortBeforeEnd(state, count))
            return 0;
        *PolyCountAt(state, j) = static_cast<int16_t>(count);
        const uint32_t bytes = count > 0 ? static_cast<uint32_t>(count) * kPointBytes : 0;
        if (whole == members) {
            if (bytes > pointRoom)
                whole = j;
            else
                pointRoom -= bytes;
        }
    }
    return whole;
}

} // namespace

bool HandleMoveTo(FilterInstance &self) { return SendPoint(self, GO_MOVETO); }
bool HandleLineTo(FilterInstance &self) { return SendPoint(self, GO_LINETO); }
bool HandlePolyline(FilterInstance &self) { return SendPoly(self, kPolyline); }
bool HandlePolygon(FilterInstance &self) { return SendPoly(self, kPolygon); }

bool HandlePolyPolygon(FilterInstance &self) {
    StreamState &state = self.state;
    const uint32_t room = ParameterBytes(state);
    if (room < kCountBytes)
        return true;
    // All counts precede all points in the record.
    const int32_t members = ReadMemberCounts(state, GetShort(state), room - kCountBytes);

    // The group's bounds are the picture's, as announced at the section.
    const PictureHeader &header = state.pictureHeader;
    state.groupRecord = {sizeof(GroupRecord), header.boundsLeft,   header.boundsTop,
                         header.boundsRight,  header.boundsBottom, 0};
    DrawObject(&self, GO_GROUPSTART, sizeof(GroupRecord), &state.groupRecord);
    for (int32_t j = 0; j < members; ++j) {
        const bool whole = SendPointSequence(self, kPolygon, *PolyCountAt(state, j));
        DrawObject(&self, GO_MEMBEREND, 0, nullptr);
        if (!whole)
            break;
    }
    DrawObject(&self, GO_GROUPEND, 0, nullptr);
    const uint32_t trailer = kGroupTrailerValue;
    DrawObject(&self, GO_GROUPTRAILER, sizeof trailer, &trailer);
    return true;
}

} // namespace wmfs
