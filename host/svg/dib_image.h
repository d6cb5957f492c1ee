// Device-independent bitmaps read from the host's file and turned into an
// image a browser shows: PNG of the host's own making for the uncompressed and
// run-length forms, or the embedded JPEG or PNG data as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "png_writer.h"

namespace wmfs::svg {

// Random access to the bytes that hold the bitmap.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to size bytes at position; returns how many there were.
    virtual size_t ReadAt(uint64_t position, void *buffer, size_t size) = 0;
    virtual uint64_t size() const = 0;
};

struct DibPlan {
    uint64_t start = 0; // the header's position
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // rows; positive
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue for 16 and 32 bits
    std::vector<uint8_t> palette;  // red, green, blue triples
    uint64_t bitsStart = 0;
    uint64_t rowBytes = 0;
    uint64_t bitsBytes = 0; // what the pixels need
    uint64_t available = 0; // what the file holds of them
    const char *mime = "image/png";
    // The rows drawn, in picture rows (0 at the top): only those the data
    // holds. A bottom-up bitmap cut short keeps its bottom rows.
    int32_t firstRow = 0;
    int32_t rows = 0;
    std::vector<uint8_t> runLength; // decoded indices, once DecodeRunLength ran
    bool IsRunLength() const { return compression == 1 || compression == 2; }
    // The pixels decoding costs: run-length data expands to the whole bitmap.
    uint64_t DecodedPixels() const {
        return uint64_t(width) * uint64_t(IsRunLength() ? height : rows);
    }
};

// Reads and checks the header and colour table at start. The bitmap's own
// header gives its length; the file's end and rangeEnd bound it. False with a
// reason when the bitmap cannot be drawn, also when it holds no pixel data.
bool InspectDib(ByteSource &source, uint64_t start, uint64_t rangeEnd, DibPlan &plan,
                std::string *why);

// A device-dependent bitmap as its blit record describes it: its scan lines
// top first, each widthBytes long, from position on.
struct DeviceBitmap {
    int32_t width = 0, height = 0, widthBytes = 0;
    uint32_t planes = 0, bitsPixel = 0;
    uint64_t position = 0, length = 0;
    uint8_t mono[6] = {0, 0, 0, 255, 255, 255}; // a 0 bit's and a 1 bit's red, green, blue
};

// The plan of a device bitmap of one plane and 1, 24 or 32 bits a pixel,
// drawn as a bitmap of the same bits would be. False with a reason otherwise.
bool PlanDeviceBitmap(ByteSource &source, const DeviceBitmap &bitmap, DibPlan &plan,
                      std::string *why);

// The rows a plan draws, from what its data holds: false when none.
bool CountRows(DibPlan &plan, std::string *why);

// Decodes a run-length bitmap into plan.runLength and narrows the rows to
// those a code reached. False when none did.
bool DecodeRunLength(ByteSource &source, DibPlan &plan, std::string *why);

// Writes the image's bytes (PNG of the rows drawn, or the embedded JPEG/PNG
// data) through out, compressing with deflater. False when encoding failed.
bool EncodeDib(ByteSource &source, const DibPlan &plan, Deflater &deflater, const ByteOut &out,
               std::string *why);

} // namespace wmfs::svg
