// The wmfslice tool: a reference host of the filter on the command line.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "commands.h"
#include "common.h"

int main(int argc, char **argv) {
    CLI::App app{"wmfslice: run the WMF stream filter over a metafile as a host would, and show "
                 "what it reports.",
                 "wmfslice"};
    app.set_version_flag("--version", std::string("wmfslice ") + WMFSLICE_VERSION);
    app.require_subcommand(1);
    // The same command line on every system: on Windows CLI11 would take an
    // argument beginning with / (an absolute path under Wine or MSYS) for an
    // option. Inherited by the subcommands added below.
    app.allow_windows_style_options(false);
    wmfs::cli::AddMessageOptions(app);
    app.footer(wmfs::cli::kMessagesAndExitCodes);
    wmfs::cli::AddTraceCommand(app);
    wmfs::cli::AddJsonCommand(app);
    wmfs::cli::AddInfoCommand(app);
    wmfs::cli::AddSvgCommand(app);
    wmfs::cli::AddRasterCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError &e) {
        return e.get_exit_code(); // the command has said why
    } catch (const CLI::Success &e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "wmfslice: %s (see wmfslice --help)\n", e.what());
        return wmfs::cli::kExitUsage;
    }
    return wmfs::cli::kExitOk;
}
