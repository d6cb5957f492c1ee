// Text with options and a rectangle, and text formatted inside a frame.
#include <cstring>

#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"
#include "records/text_buffer.h"

namespace wmfs {
namespace {

constexpr int16_t ETO_OPAQUE = 2;
constexpr int16_t ETO_CLIPPED = 4;
constexpr uint32_t kOpaque = 2;

// Frame alignment from the format's two lowest bits: left, centre, right, left.
constexpr uint32_t kFrameAlignment[4] = {1, 3, 2, 1};

void SendTextRectangle(FilterInstance &self, const RectRecord &rect) {
    const GroupRecord group{sizeof(GroupRecord), rect.left, rect.top, rect.right, rect.bottom, 0};
    DrawObject(&self, GO_GROUPSTART, sizeof group, &group);
    DrawObject(&self, GO_RECTANGLE, sizeof rect, &rect);
    DrawObject(&self, GO_GROUPEND, 0, nullptr);
}

// Reads the width table behind a string of sent characters (and its
// padding byte) and sends it as XT_CHAR_WIDTHS, a width (or with ETO_PDY an
// x and a y advance) per character, in parts that fit the work area, which
// the text call no longer needs. Returns the bytes read.
uint32_t SendCharWidths(FilterInstance &self, uint32_t consumed, int32_t sent, uint16_t options) {
    StreamState &state = self.state;
    if (sent <= 0)
        return 0;
    uint32_t read = 0;
    if (sent & 1) {
        if (RecordBytesAfter(state, consumed) == 0)
            return 0;
        GetByte(state); // the padding byte
        read = 1;
    }
    const uint32_t perCharacter = (options & ETO_PDY) ? 2 : 1;
    const uint32_t stored = RecordBytesAfter(state, consumed + read) / (2 * perCharacter);
    const uint32_t characters =
        stored < static_cast<uint32_t>(sent) ? stored : static_cast<uint32_t>(sent);
    const uint32_t partCharacters = EXT_CHAR_WIDTHS_PART / perCharacter;
    uint8_t *area = state.workArea;
    auto *values = reinterpret_cast<int32_t *>(area + sizeof(ExtCharWidthsHeader));
    for (uint32_t first = 0; first < characters;) {
        const uint32_t left = characters - first;
        const uint32_t wanted = left < partCharacters ? left : partCharacters;
        const uint32_t got = BufGetShortsBeforeEnd(state.reader, values, wanted * perCharacter);
        read += 2 * got;
        const uint32_t whole = got / perCharacter;
        if (whole == 0)
            break;
        const ExtCharWidthsHeader header{first, whole, options};
        std::memcpy(area, &header, sizeof header);
        CallExtension(&self, RTN_EXT_TEXT, XT_CHAR_WIDTHS,
                      static_cast<uint32_t>(sizeof header + 4 * whole * perCharacter), area);
        if (whole < wanted)
            break;
        first += whole;
    }
    return read;
}

} // namespace

// The string keeps the characters that lie within the record and the data;
// the counts sent are those of the string so cut.
bool HandleExtTextOut(FilterInstance &self) {
    StreamState &state = self.state;
    if (ParameterBytes(state) < 8)
        return true;
    const int32_t y = GetShort(state);
    const int32_t x = GetShort(state);
    const int32_t count = GetShort(state);
    const int16_t options = GetShort(state);
    // Bytes of the record read so far, counted wide so that the final skip
    // lands at the record's end for any count.
    int32_t consumed = kRecordHeaderBytes + 8;

    if (options & ETO_OPAQUE)
        SendAttributeValue(&self, GA_BKMODE, kOpaque);
    if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
        RectRecord rect;
        rect.left = GetShort(state);
        rect.top = GetShort(state);
        rect.right = GetShort(state);
        rect.bottom = GetShort(state);
        consumed += 8;
        SendTextRectangle(self, rect);
        if (options & ETO_CLIPPED)
            SendAttributeValue(&self, GA_TEXTCLIP, 1);
    }

    // Exactly the characters: the padding byte is passed over with the widths.
    int32_t sent =
        CountThatFits(count, RecordBytesAfter(state, static_cast<uint32_t>(consumed)), 1);
    uint8_t *record = ReadTextRecord(state, sent);
    SendTextObject(self, record, x, y, sent);
    if (sent > 0)
        consumed += sent;
    if (HasExtension(&self, RTN_EXT_TEXT))
        consumed += static_cast<int32_t>(SendCharWidths(self, static_cast<uint32_t>(consumed), sent,
                                                        static_cast<uint16_t>(options)));

    if (options & ETO_CLIPPED)
        SendAttributeValue(&self, GA_TEXTCLIP, 0);
    if (options & ETO_OPAQUE)
        SendAttributeValue(&self, GA_BKMODE, state.bkMode);
    // Past the padding byte and the width table.
    SkipRecordRest(state, static_cast<uint32_t>(consumed));
    return true;
}

bool HandleDrawText(FilterInstance &self) {
    StreamState &state = self.state;
    if (ParameterBytes(state) < 4)
        return true;
    const uint16_t format = GetWord(state);
    const int16_t announced = GetShort(state);
    // The characters that lie within the record behind its 18 bytes of
    // header, format, count and rectangle.
    int16_t count = static_cast<int16_t>(CountThatFits(announced, RecordBytesAfter(state, 18), 1));
    FrameRecord frame{};
    for (int32_t &word : frame.word)
        word = GetShort(state);
    DrawText(&self, GO_FRAMESTART, sizeof frame, &frame);
    const uint32_t alignment = kFrameAlignment[format & 3];
    CallCoded(&self, RTN_SET_TEXT_ATTRIBUTE, GA_FRAMEALIGN, sizeof alignment, &alignment);

    const int32_t wanted = count > 0 ? count : 0;
    uint8_t *record = TextBuffer(state, 2 + static_cast<uint32_t>(wanted));
    const int32_t read = ReadBytes(state, record + 2, wanted);
    if (read < wanted)
        count = static_cast<int16_t>(read);
    else if (count & 1)
        GetByte(state); // the padding byte
    std::memcpy(record, &count, sizeof count);
    DrawText(&self, GO_FRAMETEXT, TextCallSize(2, read), record);
    DrawText(&self, GO_FRAMETEXTEND, 0, nullptr);
    DrawText(&self, GO_FRAMEEND, 0, nullptr);
    return true;
}

} // namespace wmfs
