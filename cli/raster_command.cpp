// wmfslice png and wmfslice pdf: the picture as svg renders it, drawn by
// librsvg and cairo in the same process (host/raster), through svg's options,
// batch mode and write path.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "conversion.h"
#include "wmfslice_raster/raster.h"

namespace wmfs::cli {
namespace {

// Option values that CLI11 fills during parsing and the draw callback reads later. They live
// behind a shared_ptr because both happen after AddRasterCommand has returned. An unset width or
// height stays nullopt, and is handed on that way.
struct DrawArguments {
    std::optional<double> width, height;
    double dpi = 96;
    std::string background;
    uint64_t maxRasterPixels = 0;
};

// The drawing's bytes into the tool's output.
class OutputSink final : public svg::Sink {
public:
    // Holds a reference only, so the Output must outlive the sink; the draw callback makes one per
    // picture on its own stack.
    explicit OutputSink(Output &out) : out_(out) {}
    bool Write(const char *data, size_t size) override { return out_.Write(data, size); }

private:
    Output &out_;
};

// A CLI11 check for --background.
std::string CheckColour(const std::string &text) {
    // A CLI11 check returns an empty string to accept the value and a message to reject it.
    return raster::ParseColour(text)
               ? std::string()
               : "not a colour: " + text + " (#RRGGBB, #RGB, transparent or a name such as white)";
}

void AddRasterCommand(CLI::App &app, raster::Format format) {
    const bool png = format == raster::Format::Png;
    auto arguments = std::make_shared<DrawArguments>();
    // The default does not pass through CheckColour, so it has to be a text ParseColour accepts.
    arguments->background = png ? "white" : "transparent";
    Conversion conversion;
    conversion.format = png ? "PNG" : "PDF";
    conversion.extension = png ? ".png" : ".pdf";
    // Render uses this budget when --max-svg-bytes is 0 or not given. It bounds the SVG text,
    // which is held in memory until it is drawn.
    conversion.defaultSvgBytes = raster::kDefaultMaxSvgBytes;
    // Render calls this once the SVG is complete, or cut at its budget; an empty string means
    // success. With -d several worker threads may be in here at once, so it only reads the shared
    // arguments and keeps its options and sink local.
    conversion.draw = [format, arguments](std::string svg, Output &output) {
        raster::DrawOptions options;
        options.format = format;
        options.width = arguments->width;
        options.height = arguments->height;
        options.dpi = arguments->dpi;
        // Dereferenced without a test: the text is either the default or one CheckColour let
        // through.
        const raster::Colour background = *raster::ParseColour(arguments->background);
        // With alpha 0 there is nothing to paint, so the option keeps its initial value.
        if (background.alpha != 0)
            options.background = background;
        options.maxRasterPixels = arguments->maxRasterPixels;
        OutputSink out(output);
        const raster::Drawn drawn = raster::Draw(std::move(svg), options, out);
        return drawn.ok ? std::string() : drawn.error;
    };
    const std::string name = png ? "png" : "pdf";
    CLI::App *command = AddConversionCommand(
        app, name,
        std::string(png ? "Draw the metafile as a PNG image" : "Draw the metafile as a PDF page") +
            ": its SVG, as svg renders it, drawn by librsvg and cairo. One file goes to -o or "
            "to stdout; with -d, every FILE becomes OUTDIR/NAME." +
            name,
        std::move(conversion));
    const std::string unit = png ? "pixels" : "pixels of 1/96 inch";
    auto *width = command
                      ->add_option("-w,--width", arguments->width,
                                   "Width in " + unit +
                                       "; alone, the height keeps the picture's aspect ratio")
                      ->check(CLI::PositiveNumber);
    auto *height = command
                       ->add_option("-H,--height", arguments->height,
                                    "Height in " + unit +
                                        "; alone, the width keeps the picture's aspect ratio")
                       ->check(CLI::PositiveNumber);
    // pdf has no --dpi, so its draw always gets the initial 96.
    if (png) {
        command
            ->add_option("--dpi", arguments->dpi,
                         "Pixels per inch of the picture's own size (from its units per inch); "
                         "default 96, the SVG's own pixels")
            ->check(CLI::PositiveNumber)
            ->excludes(width)
            ->excludes(height);
    }
    command
        ->add_option("--background", arguments->background,
                     std::string("Painted under the picture: #RRGGBB, #RGB, transparent, or a "
                                 "CSS basic colour name (black, white, red, gray...); default ") +
                         (png ? "white" : "transparent (none)"))
        ->check(CheckColour);
    // With false, CLI11 counts K as 1024: 64M is 67,108,864 pixels, which at 4 bytes each makes
    // the 256 MiB. For pdf the value stays 0.
    if (png) {
        command
            ->add_option("--max-raster-pixels", arguments->maxRasterPixels,
                         "Width x height the PNG may have, with K, M or G (default 64M, a "
                         "256 MiB surface; 0 takes the default)")
            ->transform(CLI::AsSizeValue(false));
    }
}

} // namespace

void AddRasterCommands(CLI::App &app) {
    AddRasterCommand(app, raster::Format::Png);
    AddRasterCommand(app, raster::Format::Pdf);
}

} // namespace wmfs::cli
