// The subcommands of the wmfslice tool. Each registers itself on the app.
// A subcommand that fails writes one line to stderr and throws
// CLI::RuntimeError with its exit code (Fail in common.h does both); main
// returns that code. Exit codes: 0 done, 1 input not read or converted, 2 usage.
#pragma once

namespace CLI {
class App;
}

namespace wmfs::cli {

void AddTraceCommand(CLI::App &app);
void AddJsonCommand(CLI::App &app);
void AddInfoCommand(CLI::App &app);
void AddSvgCommand(CLI::App &app);
// png and pdf, where librsvg and cairo were found (raster_command.cpp).
void AddRasterCommands(CLI::App &app);

} // namespace wmfs::cli
