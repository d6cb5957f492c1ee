// The tool without png and pdf: librsvg or cairo was not found when it was
// built (and on Windows, where there is no SVG renderer to draw).
#include "commands.h"

namespace wmfs::cli {

void AddRasterCommands(CLI::App &) {}

} // namespace wmfs::cli
