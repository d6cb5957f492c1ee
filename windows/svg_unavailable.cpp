// The Windows tool has no svg subcommand: the SVG renderer writes its
// bitmaps with libpng, of which Debian has no MinGW build.
#include "../cli/commands.h"

namespace wmfs::cli {

void AddSvgCommand(CLI::App &) {}

} // namespace wmfs::cli
