// Regions for the extended reporting: a region object is decoded from its
// creation record when a clip or a fill uses it, and sent in parts that fit
// the work area; and the region fills themselves.
#include <cstring>

#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

// A region object starts with its next in chain, object type, object count
// (32 bits; some writers store 16), region size, scan count, largest scan
// and bounding box.
constexpr uint32_t kPartRects =
    (kWorkAreaBytes - sizeof(ExtRegionPart)) / sizeof(RectRecord) < EXT_REGION_PART_RECTS
        ? (kWorkAreaBytes - sizeof(ExtRegionPart)) / sizeof(RectRecord)
        : EXT_REGION_PART_RECTS;

// Collects rectangles in the work area and sends them a part at a time. A
// full part waits for the next rectangle, so that the last part is always
// the one marked last.
class RegionParts {
public:
    RegionParts(FilterInstance &self, int routine, const ExtRegionPart &bounds)
        : self_(self), routine_(routine), header_(bounds),
          rects_(self.state.workArea + sizeof(ExtRegionPart)) {}

    void Add(const RectRecord &rect) {
        if (count_ == kPartRects)
            Send(0);
        std::memcpy(rects_ + count_ * sizeof(RectRecord), &rect, sizeof rect);
        ++count_;
    }

    void Finish(uint32_t flags = 0) { Send(EXT_REGION_LAST | flags); }

private:
    void Send(uint32_t flags) {
        header_.count = count_;
        header_.flags = flags;
        std::memcpy(self_.state.workArea, &header_, sizeof header_);
        const auto size =
            static_cast<uint32_t>(sizeof(ExtRegionPart) + count_ * sizeof(RectRecord));
        CallExtension(&self_, routine_, EXT_REGION_PART, size, self_.state.workArea);
        count_ = 0;
    }

    FilterInstance &self_;
    int routine_;
    ExtRegionPart header_;
    uint8_t *rects_;
    uint32_t count_ = 0;
};

// Reads n 16-bit values while room lasts and the data does not end; false
// when either stops it first.
bool TakeShorts(StreamState &state, uint32_t &room, int32_t *out, uint32_t n) {
    if (room < 2 * n)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!GetShortBeforeEnd(state, out[i]))
            return false;
    room -= 2 * n;
    return true;
}

// The region behind a creation record's header, room bytes of it: the
// bounding box, then one rectangle per span of every scan, cut to the
// record and the data.
void SendRegionBody(FilterInstance &self, int routine, uint32_t room) {
    StreamState &state = self.state;
    // The region size counts the whole object, which is the record's rest;
    // with a 16-bit object count it stands one word earlier.
    const uint32_t objectBytes = room;
    int32_t fixed[11] = {};
    bool readable = TakeShorts(state, room, fixed, 10);
    const bool shortCount = readable && static_cast<uint16_t>(fixed[3]) == objectBytes &&
                            static_cast<uint16_t>(fixed[4]) != objectBytes;
    if (readable && !shortCount)
        readable = TakeShorts(state, room, fixed + 10, 1);
    if (!readable) {
        RegionParts(self, routine, ExtRegionPart{}).Finish(EXT_REGION_UNREADABLE);
        return;
    }
    // Scan count, largest scan, then the box.
    const int32_t *field = fixed + (shortCount ? 4 : 5);
    RegionParts parts(self, routine, ExtRegionPart{field[2], field[3], field[4], field[5], 0, 0});
    const uint32_t scans = static_cast<uint16_t>(field[0]);
    for (uint32_t scan = 0; scan < scans; ++scan) {
        int32_t head[3]; // coordinate count, top, bottom
        if (!TakeShorts(state, room, head, 3))
            break;
        const uint32_t coordinates = static_cast<uint16_t>(head[0]);
        uint32_t span = 0;
        int32_t edges[2];
        for (; span < coordinates / 2 && TakeShorts(state, room, edges, 2); ++span)
            parts.Add(RectRecord{edges[0], head[1], edges[1], head[2]});
        // An odd coordinate left over, then the count repeated.
        const uint32_t trailing = (coordinates & 1) + 1;
        if (span < coordinates / 2 || !TakeShorts(state, room, edges, trailing))
            break;
    }
    parts.Finish();
}

} // namespace

bool SendRegion(FilterInstance &self, int routine, uint16_t slot) {
    StreamState &state = self.state;
    if (!SlotInUse(state, slot))
        return false;
    ReadBuffer *reader = state.reader;
    const uint32_t resumeAt = BufTell(reader);
    BufSeek(reader, state.objectPositions[slot], kSeekSet);
    const uint64_t recordBytes = uint64_t{GetDword(state)} * 2;
    const bool isRegion = GetWord(state) == META_CREATEREGION;
    if (isRegion) {
        const uint64_t room = recordBytes - kRecordHeaderBytes; // registered records hold 3 words
        SendRegionBody(self, routine,
                       room > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(room));
    }
    BufSeek(reader, resumeAt, kSeekSet);
    return isRegion;
}

bool HandleRegionFill(FilterInstance &self) {
    StreamState &state = self.state;
    const uint16_t function = state.recordFunction;
    const bool withBrush = function == META_FILLREGION || function == META_FRAMEREGION;
    if (!TakesExtendedRecord(self, RTN_EXT_FILL,
                             function == META_FRAMEREGION ? 8
                             : withBrush                  ? 4
                                                          : 2))
        return false;
    ExtRegionFillRecord fill{};
    const uint16_t regionSlot = GetWord(state);
    fill.regionSlot = regionSlot;
    fill.brushSlot = 0xFFFFFFFFu;
    if (withBrush) {
        const uint16_t brushSlot = GetWord(state);
        fill.brushSlot = brushSlot;
        fill.brush = BrushInSlot(self, brushSlot);
    }
    if (function == META_FRAMEREGION) {
        fill.frameHeight = GetShort(state);
        fill.frameWidth = GetShort(state);
    }
    fill.hasRegion = SendRegion(self, RTN_EXT_FILL, regionSlot) ? 1 : 0;
    uint16_t code = XF_INVERT_REGION;
    switch (function) {
    case META_FILLREGION: code = XF_FILL_REGION; break;
    case META_PAINTREGION: code = XF_PAINT_REGION; break;
    case META_FRAMEREGION: code = XF_FRAME_REGION; break;
    default: break;
    }
    CallExtension(&self, RTN_EXT_FILL, code, sizeof fill, &fill);
    return true;
}

} // namespace wmfs
