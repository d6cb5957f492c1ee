// Device-independent bitmaps are not decoded: the host is told where each
// lies in the file, how large it is and where it goes, and reads it itself
// as an embedded picture. META_DIBSTRETCHBLT and META_STRETCHDIB go to every
// host; META_DIBBITBLT and META_SETDIBTODEV to a host that asked for them.
#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/routines.h"
#include "records/handlers.h"
#include "records/record_header.h"

namespace wmfs {
namespace {

constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t kBitmapInfoHeaderBytes = 40;
constexpr uint32_t kBitFieldMasksBytes = 12;
// What the handler reads of the bitmap's header: up to biClrUsed.
constexpr uint32_t kHeaderBytesRead = 36;

struct BitmapHeader {
    uint32_t size;
    uint32_t width;
    uint32_t height;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t clrUsed;
};

BitmapHeader ReadBitmapHeader(StreamState &state) {
    BitmapHeader header{};
    header.size = GetDword(state);
    header.width = GetAbsLong(state);
    header.height = GetAbsLong(state);
    BufSeek(state.reader, 2, kSeekCurrent); // biPlanes
    header.bitCount = GetWord(state);
    // Read rather than passed over: bit-field masks are counted by it.
    header.compression = GetDword(state);
    header.sizeImage = GetDword(state);
    BufSeek(state.reader, 8, kSeekCurrent); // biXPelsPerMeter, biYPelsPerMeter
    header.clrUsed = GetDword(state);
    return header;
}

uint64_t ColourTableBytes(const BitmapHeader &header) {
    uint64_t bytes = 0;
    if (header.clrUsed != 0) {
        bytes = uint64_t{4} * header.clrUsed;
    } else {
        switch (header.bitCount) {
        case 1: bytes = 8; break;
        case 4: bytes = 64; break;
        case 8: bytes = 1024; break;
        default: break;
        }
    }
    // A 40-byte header with bit fields is followed by its three masks.
    if (header.compression == BI_BITFIELDS && header.size == kBitmapInfoHeaderBytes &&
        (header.bitCount == 16 || header.bitCount == 32))
        bytes += kBitFieldMasksBytes;
    return bytes;
}

// The header, colour table and bits; up to the end of the record when the
// image size is not given or the sum does not fit 32 bits.
uint32_t BitmapLength(const StreamState &state, const BitmapHeader &header, uint32_t bitmapOffset) {
    const uint32_t toRecordEnd =
        state.recordBytes >= bitmapOffset ? state.recordBytes - bitmapOffset : 0;
    if (header.sizeImage == 0)
        return toRecordEnd;
    const uint64_t length = uint64_t{header.size} + ColourTableBytes(header) + header.sizeImage;
    return length > 0xFFFFFFFFu ? toRecordEnd : static_cast<uint32_t>(length);
}

// Where the bitmap goes, which part of it, and where it starts in its
// record, as each of the four bitmap records stores them.
struct BitmapPlacement {
    uint32_t height;
    uint32_t width;
    int32_t y;
    int32_t x;
    uint32_t bitmapOffset; // header and parameters
    uint32_t rop;
    ExtBitmapSourceRecord source;
};

void ReadDestination(StreamState &state, BitmapPlacement &p) {
    p.height = GetAbsShort(state);
    p.width = GetAbsShort(state);
    p.y = GetShort(state);
    p.x = GetShort(state);
}

// The parameters in front of the bitmap.
BitmapPlacement ReadBitmapParameters(FilterInstance &self) {
    StreamState &state = self.state;
    BitmapPlacement p{};
    ExtBitmapSourceRecord &source = p.source;
    source.function = state.recordFunction;
    switch (state.recordFunction) {
    case META_DIBBITBLT: {
        p.rop = GetDword(state);
        const int32_t y = GetShort(state);
        const int32_t x = GetShort(state);
        ReadDestination(state, p);
        // A blit's source is as large as its destination, as stored.
        const int32_t height = static_cast<int16_t>(p.height);
        const int32_t width = static_cast<int16_t>(p.width);
        source.source = RectRecord{x, y, x + width, y + height};
        p.bitmapOffset = 22;
        break;
    }
    case META_SETDIBTODEV: {
        p.rop = kSrcCopy; // the record stores none
        GetWord(state);   // colour usage
        source.scanCount = GetWord(state);
        source.startScan = GetWord(state);
        const int32_t y = GetShort(state);
        const int32_t x = GetShort(state);
        ReadDestination(state, p);
        source.source =
            RectRecord{x, y, x + static_cast<int32_t>(p.width), y + static_cast<int32_t>(p.height)};
        p.bitmapOffset = 24;
        break;
    }
    default: {
        const bool stretchDib = state.recordFunction == META_STRETCHDIB;
        p.rop = GetDword(state);
        if (stretchDib)
            GetWord(state); // colour usage
        source.source = ReadBox(state);
        ReadDestination(state, p);
        p.bitmapOffset = stretchDib ? 28 : 26;
        break;
    }
    }
    return p;
}

} // namespace

// META_DIBBITBLT and META_SETDIBTODEV only for a host that installed
// RTN_EXT_BITMAP; for such a host a blit without a bitmap is a fill.
bool HandleEmbeddedBitmap(FilterInstance &self) {
    StreamState &state = self.state;
    const bool extended = HasExtension(&self, RTN_EXT_BITMAP);
    const uint16_t function = state.recordFunction;
    if (!extended && (function == META_DIBBITBLT || function == META_SETDIBTODEV))
        return PassOver(self);
    if (extended && IsBlitWithoutBitmap(state))
        return SendPatternBlt(self);

    const BitmapPlacement destination = ReadBitmapParameters(self);
    const uint32_t bitmapOffset = destination.bitmapOffset;

    EmbeddedPlacementRecord placement{};
    placement.field[0] = 1;
    placement.field[1] = 2;
    placement.field[2] = static_cast<uint32_t>(destination.x);
    placement.field[3] = static_cast<uint32_t>(destination.y);
    placement.field[18] = 1;
    placement.field[19] = destination.width;
    placement.field[20] = destination.height;
    placement.field[44] = 1;

    const uint32_t position = BufTell(state.reader);
    const BitmapHeader header = ReadBitmapHeader(state);
    const uint32_t length = BitmapLength(state, header, bitmapOffset);

    SendRasterOp(self, destination.rop);
    if (extended) {
        ExtBitmapSourceRecord source = destination.source;
        if (source.function != META_SETDIBTODEV)
            source.scanCount = header.height;
        CallExtension(&self, RTN_EXT_BITMAP, XB_BITMAP_SOURCE, sizeof source, &source);
    }
    const uint32_t index = state.embeddedCount;
    if (auto begin = Installed<BeginEmbeddedObjectFn>(&self, RTN_BEGIN_EMBEDDED_OBJECT))
        begin(EMBEDDED_OBJECT_KIND, index, 0, self.userWord1, self.userWord2);

    EmbeddedPictureRecord picture{};
    picture.field[0] = sizeof(EmbeddedPictureRecord);
    picture.field[1] = 0;
    picture.field[2] = 1;
    picture.field[3] = EMBEDDED_BITMAP_FILE_TYPE;
    picture.field[4] = header.height;
    picture.field[5] = header.width;
    if (auto start = Installed<StartEmbeddedDataFn>(&self, RTN_START_EMBEDDED_DATA))
        start(picture.hostData, self.userWord1, self.userWord2);
    if (auto declare = Installed<DeclareEmbeddedDataFn>(&self, RTN_DECLARE_EMBEDDED_DATA)) {
        declare(TAG_DATARANGE, 8, position, length, self.userWord1, self.userWord2);
        declare(TAG_DATAEND, 0, 0, 0, self.userWord1, self.userWord2);
    }
    picture.field[10] = destination.height;
    picture.field[11] = destination.width;
    picture.field[14] = 1;
    picture.field[19] = 1;
    picture.field[29] = 1;
    picture.field[32] = 2;
    CallWithRecord(&self, RTN_DESCRIBE_EMBEDDED_PICTURE, &picture);
    if (auto end = Installed<EndEmbeddedObjectFn>(&self, RTN_END_EMBEDDED_OBJECT))
        end(EMBEDDED_OBJECT_KIND, index, self.userWord1, self.userWord2);
    ++state.embeddedCount;
    if (auto place = Installed<PlaceEmbeddedObjectFn>(&self, RTN_PLACE_EMBEDDED_OBJECT))
        place(0, index, &placement, self.userWord1, self.userWord2);

    SkipRecordRest(state, bitmapOffset + kHeaderBytesRead);
    return false;
}

} // namespace wmfs
