// Draws an SVG picture, as the SVG host writes it, to PNG or PDF with
// librsvg and cairo, in the same process. The output goes to an svg::Sink
// as cairo writes it; the SVG is read from memory, and nothing outside it
// (no file, no URL) is loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wmfslice_svg/render.h"

namespace wmfs::raster {

// Straight (not premultiplied) RGBA, 0 to 255.
struct Colour {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Colour &) const = default;
};

// "#RRGGBB", "#RGB", "transparent" (also "none") or one of the sixteen
// basic colour names of CSS (black, silver, gray/grey, white, maroon, red,
// purple, fuchsia, green, lime, olive, yellow, navy, blue, teal, aqua);
// case does not matter. Nothing for anything else.
std::optional<Colour> ParseColour(std::string_view text);

enum class Format { Png, Pdf };

// The SVG held for drawing is bounded lower than svg's by default, since
// librsvg keeps the whole picture in memory as a tree several times the
// text's size.
inline constexpr uint64_t kDefaultMaxSvgBytes = uint64_t{1} << 26;
// The largest PNG, in pixels, unless set: 2^26, a surface of 256 MiB.
inline constexpr uint64_t kDefaultMaxRasterPixels = uint64_t{1} << 26;
// cairo's largest image side.
inline constexpr uint32_t kMaxSide = 32767;

struct DrawOptions {
    Format format = Format::Png;
    // The size, in pixels (a PDF's pixel is 1/96 inch). One side alone
    // gives the other from the picture's aspect ratio; both stretch the
    // picture to them. Unset, the picture's own size, times dpi / 96.
    std::optional<double> width, height;
    double dpi = 96; // PNG only: pixels per inch of the picture's own size
    // Painted under the picture; unset, none (transparent).
    std::optional<Colour> background;
    uint64_t maxRasterPixels = 0; // PNG: width x height; 0 takes the default
};

// Why a drawing failed.
enum class Failure {
    None,
    Size,    // the size asked for, or the picture's own, is past cairo's sides or the PNG's limit
    Write,   // the sink took no more
    Memory,  // cairo ran out of memory
    Drawing, // librsvg or cairo could not read or draw the SVG
};

struct Drawn {
    bool ok = false;
    Failure failure = Failure::None;
    std::string error;       // one line, when !ok
    uint32_t width = 0;      // the PNG's pixels, or the PDF's page in pixels
    uint32_t height = 0;     // (rounded up)
    double naturalWidth = 0; // the SVG's own size in pixels at 96 per inch
    double naturalHeight = 0;
};

// The output's size for an SVG of the natural size given, as Draw chooses
// it: the drawn area (width, height) in pixels, fractions kept.
struct Area {
    double width = 0, height = 0;
};
Area ChooseArea(double naturalWidth, double naturalHeight, const DrawOptions &options);

// Draws svg into out. svg is taken so that its text can be freed once
// librsvg has read it. A write that fails in out is an error too ("cannot
// write the PNG").
Drawn Draw(std::string svg, const DrawOptions &options, svg::Sink &out);

} // namespace wmfs::raster
