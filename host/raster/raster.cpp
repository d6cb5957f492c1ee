/*
 * Parses colours, works out the output's size and draws an SVG through librsvg onto a cairo
 * surface that ends up as PNG or PDF bytes in the caller's sink. Draw loads the SVG, asks
 * ChooseArea for the size, checks it before any surface is made, then paints the background and
 * the picture. WriteToSink carries cairo's output to the sink and records a refusal in Writer,
 * which Draw reads at the end to tell a failed write from a failed drawing. Calls share only the
 * mutex of TextLock.
 */
#include "wmfslice_raster/raster.h"

#include <algorithm>
#include <array>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <memory>
#include <mutex>

namespace wmfs::raster {
namespace {

struct NamedColour {
    const char *name;
    Colour colour;
};
// Names must be in lower case, since ParseColour lowers its input before comparing. The array's
// size must match the list: a spare element would hold a null name, which cannot be compared with
// a string.
constexpr std::array<NamedColour, 18> kNames{{
    {"black", {0, 0, 0, 255}},
    {"silver", {192, 192, 192, 255}},
    {"gray", {128, 128, 128, 255}},
    {"grey", {128, 128, 128, 255}},
    {"white", {255, 255, 255, 255}},
    {"maroon", {128, 0, 0, 255}},
    {"red", {255, 0, 0, 255}},
    {"purple", {128, 0, 128, 255}},
    {"fuchsia", {255, 0, 255, 255}},
    {"green", {0, 128, 0, 255}},
    {"lime", {0, 255, 0, 255}},
    {"olive", {128, 128, 0, 255}},
    {"yellow", {255, 255, 0, 255}},
    {"navy", {0, 0, 128, 255}},
    {"blue", {0, 0, 255, 255}},
    {"teal", {0, 128, 128, 255}},
    {"aqua", {0, 255, 255, 255}},
    {"transparent", {0, 0, 0, 0}},
}};

// Gives 0 to 15, or -1 for anything that is no hex digit. The cast to unsigned char is needed
// because tolower is undefined for negative values other than EOF.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// librsvg's messages can run over several lines; the tool's are one.
std::string OneLine(std::string text) {
    // Line breaks become spaces before the end is trimmed, so that "Bad.\n" turns into "Bad. " and
    // then "Bad".
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

struct GErrorFree {
    void operator()(GError *e) const { g_error_free(e); }
};
// Taking void * lets one deleter serve both the stream and the librsvg handle.
struct ObjectUnref {
    void operator()(void *object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};

// The sink is borrowed. Once set, failed stays set for the rest of the drawing.
struct Writer {
    svg::Sink *sink;
    bool failed = false;
};

// After one refusal the sink is not called again, even if cairo goes on writing.
cairo_status_t WriteToSink(void *closure, const unsigned char *data, unsigned int length) {
    auto *writer = static_cast<Writer *>(closure);
    if (writer->failed || !writer->sink->Write(reinterpret_cast<const char *>(data), length)) {
        writer->failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// Whole pixels covering a length; a length that misses a whole number by
// rounding error alone is not given another, nearly empty, pixel.
double Covering(double length) { return std::ceil(length - 1e-6); }

// cairo 1.16 keeps glyphs in caches that two threads drawing text at once
// can corrupt (it crashes in cairo_scaled_font_glyph_extents): the pictures
// with text are drawn one at a time, the others side by side. A PDF holds
// the lock until its surface is gone, since its fonts are written then.
std::mutex &TextLock() {
    static std::mutex lock;
    return lock;
}

// The result is passed through by value, so the sizes found before the failure still reach the
// caller.
Drawn Failed(Drawn drawn, std::string error, Failure failure = Failure::Drawing) {
    drawn.ok = false;
    drawn.failure = failure;
    drawn.error = OneLine(std::move(error));
    return drawn;
}

Failure CairoFailure(cairo_status_t status) {
    return status == CAIRO_STATUS_NO_MEMORY ? Failure::Memory : Failure::Drawing;
}

} // namespace

std::optional<Colour> ParseColour(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // An alias handled here, so the table needs only "transparent".
    if (lower == "none")
        lower = "transparent";
    for (const NamedColour &named : kNames)
        if (lower == named.name)
            return named.colour;
    // The length is tested first: it keeps the empty string away from lower[0] and limits count to
    // 3 or 6, which fits digits.
    if (lower.size() != 4 && lower.size() != 7)
        return std::nullopt;
    if (lower[0] != '#')
        return std::nullopt;
    std::array<int, 6> digits{};
    const size_t count = lower.size() - 1;
    for (size_t i = 0; i < count; ++i)
        if ((digits[i] = HexDigit(lower[i + 1])) < 0)
            return std::nullopt;
    // "#1af" has the digits 1, 10 and 15 and gives 17, 170 and 255, as d * 17 equals d * 16 + d.
    // In "#1080ff" the second channel is 8 * 16 + 0 = 128.
    auto channel = [&](size_t i) {
        // #RGB stands for #RRGGBB.
        return static_cast<uint8_t>(count == 3 ? digits[i] * 17
                                               : digits[2 * i] * 16 + digits[2 * i + 1]);
    };
    return Colour{channel(0), channel(1), channel(2), 255};
}

// Both natural sides must be above zero, since they are divided by; Draw checks this before
// calling. The dpi counts only when neither side is set. For a 300 x 200 picture, a width of 100
// gives a height of 66.67, rounded to 67, while 144 dpi alone gives a PNG of 450 x 300.
Area ChooseArea(double naturalWidth, double naturalHeight, const DrawOptions &options) {
    if (options.width && options.height)
        return {*options.width, *options.height};
    // One side given: the other keeps the aspect ratio, in whole pixels so
    // that no column or row is left partly covered.
    if (options.width)
        return {*options.width,
                std::max(1.0, std::round(*options.width * naturalHeight / naturalWidth))};
    if (options.height)
        return {std::max(1.0, std::round(*options.height * naturalWidth / naturalHeight)),
                *options.height};
    // The SVG's own size is its size at 96 pixels per inch.
    const double scale = options.format == Format::Png ? options.dpi / 96.0 : 1.0;
    return {naturalWidth * scale, naturalHeight * scale};
}

Drawn Draw(std::string svg, const DrawOptions &options, svg::Sink &out) {
    Drawn drawn;
    // Searched now because the text is freed below, before the lock is needed.
    const bool text = svg.find("<text") != std::string::npos;
    // The stream borrows svg's bytes without copying them, so it must be released before svg is
    // emptied.
    std::unique_ptr<GInputStream, ObjectUnref> stream(
        g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr));
    GError *rawError = nullptr;
    // The SVG is bounded by the host's budget already; librsvg's own limits
    // on the size of one text or attribute would refuse large bitmaps.
    std::unique_ptr<RsvgHandle, ObjectUnref> handle(rsvg_handle_new_from_stream_sync(
        stream.get(), nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    stream.reset();
    // Swapping with an empty string gives the buffer back at once, where clear() could keep its
    // capacity.
    std::string().swap(svg); // librsvg holds the picture now
    if (!handle)
        return Failed(drawn, std::string("librsvg cannot read the SVG: ") +
                                 (error ? error->message : "unknown error"));
    // Set before the size is asked for, since lengths in physical units depend on it: 1in becomes
    // 96 pixels. The dpi option enters only in ChooseArea.
    rsvg_handle_set_dpi(handle.get(), 96);
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &drawn.naturalWidth,
                                                  &drawn.naturalHeight) ||
        !(drawn.naturalWidth > 0) || !(drawn.naturalHeight > 0))
        return Failed(drawn, "the SVG has no size of its own");

    const Area area = ChooseArea(drawn.naturalWidth, drawn.naturalHeight, options);
    const double width = Covering(area.width), height = Covering(area.height);
    // This must come before the casts below, as converting a NaN or an oversized double to an
    // integer is undefined. The negated form catches NaN.
    if (!(width >= 1 && height >= 1) || width > kMaxSide || height > kMaxSide)
        return Failed(
            drawn,
            "a size of " + std::to_string(area.width) + " x " + std::to_string(area.height) +
                " pixels cannot be drawn: each side must be 1 to " + std::to_string(kMaxSide),
            Failure::Size);
    drawn.width = static_cast<uint32_t>(width);
    drawn.height = static_cast<uint32_t>(height);
    const uint64_t limit =
        options.maxRasterPixels != 0 ? options.maxRasterPixels : kDefaultMaxRasterPixels;
    // The sides can each be allowed and the product still too large: 10000 x 10000 is 100,000,000,
    // past the default of 67,108,864, while 8192 x 8192 meets it exactly and passes.
    const uint64_t pixels = uint64_t{drawn.width} * drawn.height;
    if (options.format == Format::Png && pixels > limit)
        return Failed(drawn,
                      "a PNG of " + std::to_string(drawn.width) + " x " +
                          std::to_string(drawn.height) + " = " + std::to_string(pixels) +
                          " pixels passes the limit of " + std::to_string(limit) +
                          " (--max-raster-pixels)",
                      Failure::Size);

    // Declared before the surface and so destroyed after it: a PDF surface can still write through
    // this pointer while it is being destroyed on an early return.
    Writer writer{&out};
    // Also declared ahead of the surface, so that an early return destroys the surface before the
    // lock is released.
    std::unique_lock<std::mutex> textLock(TextLock(), std::defer_lock);
    if (text)
        textLock.lock();
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        options.format == Format::Png
            ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(drawn.width),
                                         static_cast<int>(drawn.height))
            // A pixel is 1/96 inch, a PDF point 1/72.
            : cairo_pdf_surface_create_for_stream(WriteToSink, &writer, area.width * 0.75,
                                                  area.height * 0.75));
    // cairo reports failure through a surface in an error state, not a null pointer, so the status
    // has to be asked for.
    if (const cairo_status_t status = cairo_surface_status(surface.get());
        status != CAIRO_STATUS_SUCCESS)
        return Failed(
            drawn, std::string("cairo cannot make the surface: ") + cairo_status_to_string(status),
            CairoFailure(status));
    if (options.format == Format::Pdf) {
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "wmfslice");
        // The PDF's user space is in points: draw in pixels.
    }
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    if (options.format == Format::Pdf)
        cairo_scale(cr.get(), 0.75, 0.75);
    // Painted first so that it lies under the picture. cairo takes channels from 0 to 1, not
    // premultiplied, as Colour holds them.
    if (options.background) {
        const Colour &c = *options.background;
        cairo_set_source_rgba(cr.get(), c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                              c.alpha / 255.0);
        cairo_paint(cr.get());
    }
    // The picture keeps its fractional size: an area 100.4 wide is drawn on a PNG 101 pixels wide,
    // not stretched to fill it.
    const RsvgRectangle viewport{0, 0, area.width, area.height};
    // GLib expects the error pointer to be null before a call that may set it.
    rawError = nullptr;
    const bool rendered = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &rawError);
    error.reset(rawError);
    if (!rendered)
        return Failed(drawn, std::string("librsvg cannot draw the SVG: ") +
                                 (error ? error->message : "unknown error"));
    // The context and the picture's tree are released before encoding, so their memory is not held
    // while the PNG is written.
    cr.reset();
    handle.reset();
    if (text && options.format == Format::Png)
        textLock.unlock(); // the PNG's pixels are all drawn

    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (options.format == Format::Png) {
        status = cairo_surface_write_to_png_stream(surface.get(), WriteToSink, &writer);
    } else {
        // Finishing here writes the rest of the PDF while its status can still be read; left to
        // the destructor, an error would come too late to report.
        cairo_surface_finish(surface.get());
        status = cairo_surface_status(surface.get());
    }
    // Tested before the status, because a refused write puts cairo in an error state too and would
    // otherwise be reported as a drawing failure.
    if (writer.failed)
        return Failed(
            drawn, options.format == Format::Png ? "cannot write the PNG" : "cannot write the PDF",
            Failure::Write);
    if (status != CAIRO_STATUS_SUCCESS)
        return Failed(drawn, std::string("cairo: ") + cairo_status_to_string(status),
                      CairoFailure(status));
    drawn.ok = true;
    return drawn;
}

} // namespace wmfs::raster
