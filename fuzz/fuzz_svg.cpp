// libFuzzer target: the reference host's SVG rendering of one input, bitmaps
// included. The input has the filter target's four control bytes in front,
// so that the two targets share their seeds; this target reads them as
// wmfslice_fuzz/svg_options.h says. Whatever the file holds, the renderer returns, an SVG
// it announces is well-formed XML, and the SVG grows no faster than the file:
// the filter's counts stop at their records and the host draws bitmaps only
// from the pixels the file holds, so what remains is the text each record
// is drawn with, and a run-length bitmap's runs within the pixel budget.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wmfslice_fuzz/drive.h"
#include "wmfslice_fuzz/svg_options.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_svg/render.h"

namespace {

using wmfs::fuzz::kControlBytes;

// A smaller pixel budget than a viewer's keeps each run fast.
constexpr uint64_t kFuzzDecodedPixels = uint64_t{1} << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes)
        return 0;
    const uint8_t control[kControlBytes] = {data[0], data[1], data[2], data[3]};
    wmfs::svg::RenderOptions options = wmfs::fuzz::SvgOptions(control);
    options.maxDecodedPixels = kFuzzDecodedPixels;
    wmfs::host::MemoryHostFile file(std::vector<uint8_t>(data + kControlBytes, data + size));
    wmfs::svg::StringSink out;
    const wmfs::svg::RenderResult result = wmfs::svg::RenderSvg(file, options, out);
    if (!result.pictureAnnounced || result.writeFailed)
        return 0;
    if (!wmfs::fuzz::SvgSizeWithinBound(size, out.text.size())) {
        std::fprintf(stderr, "wmfslice fuzz: %zu bytes of input gave %zu bytes of SVG\n", size,
                     out.text.size());
        std::abort();
    }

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
