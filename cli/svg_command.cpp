#include "commands.h"

namespace wmfs::cli {

// The SVG renderer registers its subcommand here.
void AddSvgCommand(CLI::App &) {}

} // namespace wmfs::cli
