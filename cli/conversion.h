// What svg, png and pdf share (svg_command.cpp): FILE, --type, -o, -d, -j
// and the budgets; one file to -o or stdout, many into a folder with a
// progress bar and a summary; the write path of svg_output.h. png and pdf
// differ only in what they make of the SVG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "wmfslice/wmfslice_svg.h"

namespace CLI {
class App;
}

namespace wmfs::cli {

// Where an output goes as it is made; false once it takes no more.
class Output {
public:
    virtual ~Output() = default;
    virtual bool Write(const char *data, size_t size) = 0;
};

struct Conversion {
    std::string format = "SVG";     // as the help names the output
    std::string extension = ".svg"; // of the outputs with -d
    uint64_t defaultSvgBytes = WMFS_DEFAULT_MAX_SVG_BYTES;
    // Turns the whole SVG of a picture into the output, written into out;
    // an empty string when it succeeded, else why not, in one line. Unset,
    // the SVG itself is the output, written as it is made.
    std::function<std::string(std::string svg, Output &out)> draw;
};

// Adds the subcommand with the options it shares with svg; the caller
// adds its own to what is returned.
CLI::App *AddConversionCommand(CLI::App &app, const std::string &name,
                               const std::string &description, Conversion conversion);

} // namespace wmfs::cli
