// The blits that the contract passes over, for a host that asked: a blit
// without a bitmap is a fill of its destination, and a device-dependent
// bitmap is reported by where its bits lie. Also the raster operation that
// every blit record carries.
#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

// A stretching blit stores its source size too.
bool Stretches(uint32_t function) { return (function >> 8) == 0x0B; }

// Parameters in front of a device bitmap: the raster operation, the source
// and destination, without the bitmap's own 10-byte header.
constexpr uint32_t kBitBltParameters = 16;
constexpr uint32_t kStretchBltParameters = 20;
constexpr uint32_t kDeviceBitmapHeader = 10;

} // namespace

bool IsBlitWithoutBitmap(const StreamState &state) {
    const uint16_t function = state.recordFunction;
    const bool blit = function == META_BITBLT || function == META_STRETCHBLT ||
                      function == META_DIBBITBLT || function == META_DIBSTRETCHBLT;
    return blit && state.recordBytes == 2 * ((function >> 8) + 3u);
}

void SendRasterOp(FilterInstance &self, uint32_t rop) {
    const ExtRasterOpRecord record{self.state.recordFunction, rop};
    CallExtension(&self, RTN_EXT_RASTER_OP, XR_ROP3, sizeof record, &record);
}

// The record holds its operation, the source's place (and size, when it
// stretches), a reserved word and the destination.
bool SendPatternBlt(FilterInstance &self) {
    StreamState &state = self.state;
    ExtBlitRecord record{};
    record.function = state.recordFunction;
    record.rop = GetDword(state);
    const uint32_t sourceWords = Stretches(record.function) ? 4 : 2;
    for (uint32_t i = 0; i <= sourceWords; ++i)
        GetWord(state); // the source and the reserved word
    record.destination = ReadBox(state);
    SendRasterOp(self, record.rop);
    CallExtension(&self, RTN_EXT_BITMAP, XB_PATTERN_BLT, sizeof record, &record);
    return true;
}

bool HandleDeviceBlit(FilterInstance &self) {
    StreamState &state = self.state;
    if (!TakesExtendedRecord(self, RTN_EXT_BITMAP, 0))
        return false;
    if (IsBlitWithoutBitmap(state))
        return SendPatternBlt(self);
    const bool stretch = Stretches(state.recordFunction);
    const uint32_t parameters = stretch ? kStretchBltParameters : kBitBltParameters;
    if (ParameterBytes(state) < parameters + kDeviceBitmapHeader)
        return false;
    ExtDeviceBitmapRecord record{};
    record.function = state.recordFunction;
    record.rop = GetDword(state);
    if (stretch) {
        record.source = ReadBox(state);
        record.destination = ReadBox(state);
    } else {
        const int32_t sourceY = GetShort(state);
        const int32_t sourceX = GetShort(state);
        record.destination = ReadBox(state);
        const int32_t width = record.destination.right - record.destination.left;
        const int32_t height = record.destination.bottom - record.destination.top;
        record.source = RectRecord{sourceX, sourceY, sourceX + width, sourceY + height};
    }
    GetWord(state); // the bitmap's type
    record.width = GetShort(state);
    record.height = GetShort(state);
    record.widthBytes = GetShort(state);
    record.planes = GetByte(state);
    record.bitsPixel = GetByte(state);
    record.bitsPosition = BufTell(state.reader);
    record.bitsLength =
        RecordBytesAfter(state, kRecordHeaderBytes + parameters + kDeviceBitmapHeader);
    SendRasterOp(self, record.rop);
    CallExtension(&self, RTN_EXT_BITMAP, XB_DEVICE_BITMAP, sizeof record, &record);
    return true;
}

} // namespace wmfs
