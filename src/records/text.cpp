// Text alignment, text colour and text at a point or at the current position.
#include <cstring>

#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"
#include "records/text_buffer.h"

namespace wmfs {

bool HandleSetTextAlign(FilterInstance &self) {
    StreamState &state = self.state;
    const uint16_t mode = GetWord(state);
    SkipRecordRest(state, 8); // the optional reserved word
    switch (mode & 6) {
    case 2:
        state.textAlignHorz = 2; // right
        state.textAlignFlags = 2;
        break;
    case 6:
        state.textAlignHorz = 3; // centre
        state.textAlignFlags = 6;
        break;
    default:
        state.textAlignHorz = 1; // left
        state.textAlignFlags = 0;
        break;
    }
    const uint16_t vertical = mode & 24;
    if (vertical == 8 || vertical == 24) // bottom or baseline; 16 alone is top
        state.textAlignFlags = static_cast<uint16_t>(state.textAlignFlags + vertical);
    state.updateCurrentPosition = (mode & 1) ? 1 : 0;
    return false;
}

bool HandleSetTextColor(FilterInstance &self) {
    SendAttributeValue(&self, GA_TEXTCOLOR, GetColor(self.state));
    return false;
}

void SendTextObject(FilterInstance &self, uint8_t *record, int32_t x, int32_t y, int32_t count) {
    const StreamState &state = self.state;
    const uint32_t headerBytes = TextHeaderBytes(state);
    if (state.updateCurrentPosition != 0) {
        const TextCpHeader header{state.textAlignFlags, count};
        std::memcpy(record, &header, sizeof header);
        DrawText(&self, GO_TEXTCP, TextCallSize(headerBytes, count), record);
    } else {
        const TextHeader header{x, y, AlignmentAtAPoint(state), count};
        std::memcpy(record, &header, sizeof header);
        DrawText(&self, GO_TEXT, TextCallSize(headerBytes, count), record);
    }
}

// The position follows the string, so a string is sent only when both lie
// within the record and the data.
bool HandleTextOut(FilterInstance &self) {
    StreamState &state = self.state;
    const uint32_t room = ParameterBytes(state);
    if (room < 2)
        return true;
    const int32_t count = GetShort(state);
    // The string occupies an even number of bytes in the file; its padding
    // byte stays in the record, behind the characters.
    const int32_t stored = count + (count & 1);
    int32_t read = stored;
    const uint32_t stringBytes = stored > 0 ? static_cast<uint32_t>(stored) : 0;
    if (stringBytes + 6 > room)
        return true;
    uint8_t *record = ReadTextRecord(state, read);
    int32_t y;
    int32_t x;
    if (read != stored || !GetShortBeforeEnd(state, y) || !GetShortBeforeEnd(state, x))
        return true;
    SendTextObject(self, record, x, y, count);
    return true;
}

bool HandleSetTextJustification(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_TEXT, 4))
        return false;
    const int32_t breakCount = GetShort(state);
    const int32_t breakExtra = GetShort(state);
    const ExtJustificationRecord record{breakExtra, breakCount};
    CallExtension(&self, RTN_EXT_TEXT, XT_JUSTIFICATION, sizeof record, &record);
    return false;
}

} // namespace wmfs
