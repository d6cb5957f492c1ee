// The subcommands of the wmfslice tool. Each registers itself on the app.
#pragma once

namespace CLI {
class App;
}

namespace wmfs::cli {

void AddTraceCommand(CLI::App &app);
void AddJsonCommand(CLI::App &app);
void AddInfoCommand(CLI::App &app);
void AddSvgCommand(CLI::App &app);

} // namespace wmfs::cli
