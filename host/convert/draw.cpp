// wmfs_draw where librsvg and cairo were found: the picture's SVG, made as
// wmfs_convert_svg makes it and held whole, drawn to PNG or PDF by the
// rasteriser that the tool's png and pdf draw with, so that the bytes are
// the tool's.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "convert.h"
#include "output_sink.h"
#include "wmfslice_raster/raster.h"

namespace wmfs::convert {
namespace {

static_assert(raster::kDefaultMaxSvgBytes == uint64_t{64} << 20,
              "wmfslice_svg.h promises 64 MiB of SVG to draw");

// The SVG kept whole for librsvg; running out of memory stops the picture.
class TextSink final : public svg::Sink {
public:
    bool Write(const char *data, size_t size) override {
        try {
            text.append(data, size);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    std::string text;
};

bool Positive(double value) { return std::isfinite(value) && value > 0; }

// The caller's drawing options as the rasteriser's; why not, when they are
// not fit to draw with.
std::string TakeOptions(const wmfs_draw_options *given, raster::DrawOptions &options) {
    wmfs_draw_options draw;
    wmfs_draw_options_init(&draw, WMFS_DRAW_PNG);
    if (given != nullptr) {
        if (given->struct_size < sizeof(uint32_t))
            return "the drawing options were not made with wmfs_draw_options_init";
        // A caller built against a shorter struct gets the defaults for the rest.
        std::memcpy(&draw, given, std::min<size_t>(given->struct_size, sizeof draw));
    }
    // Read as the int it is: a caller's value outside the enumeration must
    // not be loaded as one.
    static_assert(sizeof draw.format == sizeof(int));
    int format = 0;
    std::memcpy(&format, &draw.format, sizeof format);
    if (format != WMFS_DRAW_PNG && format != WMFS_DRAW_PDF)
        return "not a drawing format: neither WMFS_DRAW_PNG nor WMFS_DRAW_PDF";
    const bool png = format == WMFS_DRAW_PNG;
    options.format = png ? raster::Format::Png : raster::Format::Pdf;
    for (const double side : {draw.width, draw.height})
        if (side != 0 && !Positive(side))
            return "width and height are 0 (unset) or a positive number of pixels";
    if (draw.width != 0)
        options.width = draw.width;
    if (draw.height != 0)
        options.height = draw.height;
    if (draw.dpi != 0 && !Positive(draw.dpi))
        return "dpi is 0 (96) or a positive number";
    options.dpi = draw.dpi != 0 ? draw.dpi : 96;
    // The tool's defaults: a PNG on white, a PDF's page left clear.
    const char *background = png ? "white" : "transparent";
    if (draw.background != nullptr)
        background = draw.background;
    const std::optional<raster::Colour> colour = raster::ParseColour(background);
    if (!colour)
        return std::string("background is not a colour: \"") + background +
               "\" (#RRGGBB, #RGB, transparent or a basic CSS colour name such as white)";
    if (colour->alpha != 0)
        options.background = *colour;
    options.maxRasterPixels = draw.max_raster_pixels;
    return "";
}

int StatusOf(raster::Failure failure) {
    switch (failure) {
    // The size comes of the options (width, height, dpi, the pixel limit)
    // with the picture: other options draw it.
    case raster::Failure::Size: return WMFS_CONVERT_BAD_ARGUMENT;
    case raster::Failure::Memory: return WMFS_CONVERT_NO_MEMORY;
    case raster::Failure::Write: return WMFS_CONVERT_WRITE;
    // The SVG is the library's own: one that librsvg cannot draw is its fault.
    case raster::Failure::Drawing:
    case raster::Failure::None: break;
    }
    return WMFS_CONVERT_INTERNAL;
}

void DrawPicture(Call &call, const raster::DrawOptions &options) {
    wmfs_result &result = call.result;
    TextSink svgText;
    const uint64_t budget =
        call.options.max_svg_bytes != 0 ? call.options.max_svg_bytes : raster::kDefaultMaxSvgBytes;
    ConvertSvg(call, budget, svgText, [&] {
        result.Fail(WMFS_CONVERT_NO_MEMORY, "out of memory: the SVG to draw could not be held");
    });
    // As the tool's png and pdf: a picture cut at its budget is drawn as it
    // was cut, and stays cut.
    if (result.status != WMFS_CONVERT_OK && result.status != WMFS_CONVERT_CUT)
        return;
    OutputSink sink(*call.output);
    const raster::Drawn drawn = raster::Draw(std::move(svgText.text), options, sink);
    if (drawn.ok)
        return;
    // A PDF is written as it is drawn: a refused write can surface as
    // cairo's error.
    if (sink.refused())
        WriteFailed(call, options.format == raster::Format::Png ? "the PNG could not be written"
                                                                : "the PDF could not be written");
    else
        result.Fail(StatusOf(drawn.failure), drawn.error);
}

} // namespace
} // namespace wmfs::convert

extern "C" int wmfs_draw_available(void) { return 1; }

extern "C" int wmfs_draw(const wmfs_source *source, const wmfs_options *options,
                         const wmfs_draw_options *draw, const wmfs_sink *sink,
                         wmfs_result **result) {
    using namespace wmfs::convert;
    wmfs::raster::DrawOptions drawOptions;
    return RunCall(
        result, source, options, sink, [&] { return TakeOptions(draw, drawOptions); },
        [&](Call &call) { DrawPicture(call, drawOptions); });
}
