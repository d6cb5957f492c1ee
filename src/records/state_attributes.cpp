// Background mode, polygon fill mode, extra character spacing and
// background colour: values the host applies to later output.
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {

bool HandleSetBkMode(FilterInstance &self) {
    StreamState &state = self.state;
    const int16_t mode = GetShort(state);
    SkipRecordRest(state, 8); // any words after the mode
    state.bkMode = ModeOneOrTwo(mode);
    SendAttributeValue(&self, GA_BKMODE, state.bkMode);
    return false;
}

bool HandleSetPolyFillMode(FilterInstance &self) {
    StreamState &state = self.state;
    const int16_t mode = GetShort(state);
    SkipRecordRest(state, 8); // the optional reserved word
    SendAttributeValue(&self, GA_FILLMODE, ModeOneOrTwo(mode));
    return false;
}

// The spacing goes out under the fill mode's code: hosts tell the two apart
// by what they expect, as they always have.
bool HandleSetTextCharExtra(FilterInstance &self) {
    const int32_t spacing = GetShort(self.state);
    SendAttributeValue(&self, GA_FILLMODE, static_cast<uint32_t>(spacing));
    return false;
}

bool HandleSetBkColor(FilterInstance &self) {
    SendAttributeValue(&self, GA_BKCOLOR, GetColor(self.state));
    return false;
}

// Saved states and the binary raster operation are the host's to keep: the
// filter reports them, for a host that asked, and keeps nothing itself.
bool HandleSaveDc(FilterInstance &self) {
    if (!TakesExtendedRecord(self, RTN_EXT_SAVED_STATE, 0))
        return false;
    CallExtension(&self, RTN_EXT_SAVED_STATE, XS_SAVE, 0, nullptr);
    return false;
}

bool HandleRestoreDc(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_SAVED_STATE, 2))
        return false;
    const int32_t level = GetShort(state);
    CallExtension(&self, RTN_EXT_SAVED_STATE, XS_RESTORE, sizeof level, &level);
    return false;
}

bool HandleSetRop2(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_RASTER_OP, 2))
        return false;
    const uint32_t mode = GetWord(state);
    CallExtension(&self, RTN_EXT_RASTER_OP, XR_ROP2, sizeof mode, &mode);
    return false;
}

bool HandleEscape(FilterInstance &self) {
    StreamState &state = self.state;
    GetShort(state); // escape function
    GetShort(state); // byte count: the record's own size decides its end
    SkipRecordRest(state, 10);
    return false;
}

} // namespace wmfs
