// libFuzzer target: the reference host's SVG rendering of one input, bitmaps
// included. The input has the filter target's four control bytes in front,
// so that the two targets share their seeds: byte 0 chooses the file-type
// code, and its bit 7 a placeable frame of bytes 1 and 2 (times 16) for the
// right and bottom edges and byte 3 (times 8) for the units per inch, 0
// included. Whatever the file holds, the renderer returns, and an SVG it
// announces is well-formed XML.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter_drive.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_svg/render.h"

namespace {

using wmfs::fuzz::kControlBytes;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes)
        return 0;
    wmfs::svg::RenderOptions options;
    options.fileType = wmfs::fuzz::ReadControl(data, 1).fileType;
    if (data[0] & 0x80) {
        wmfs::svg::PlaceableFrame frame;
        frame.right = static_cast<int16_t>(data[1] * 16);
        frame.bottom = static_cast<int16_t>(data[2] * 16);
        frame.unitsPerInch = static_cast<uint16_t>(data[3] * 8);
        options.placeable = frame;
    }
    wmfs::host::MemoryHostFile file(std::vector<uint8_t>(data + kControlBytes, data + size));
    wmfs::svg::StringSink out;
    const wmfs::svg::RenderResult result = wmfs::svg::RenderSvg(file, options, out);
    if (!result.pictureAnnounced || result.writeFailed)
        return 0;

    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool wellFormed = XML_Parse(parser, out.text.data(), static_cast<int>(out.text.size()),
                                      1) != XML_STATUS_ERROR;
    if (!wellFormed) {
        std::fprintf(stderr, "wmfslice fuzz: the SVG is not well-formed: %s at line %lu\n",
                     XML_ErrorString(XML_GetErrorCode(parser)),
                     static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
        XML_ParserFree(parser);
        std::abort();
    }
    XML_ParserFree(parser);
    return 0;
}
