// The tool without png and pdf: librsvg or cairo was not found when it was
// built (Debian builds neither for MinGW, so the Windows tool never has
// them). The subcommands stay out of --help, but asking for one says why
// it is missing rather than that the word is unknown.
#include <CLI/CLI.hpp>
#include <string>

#include "commands.h"
#include "common.h"

namespace wmfs::cli {

void AddRasterCommands(CLI::App &app) {
    for (const std::string name : {"png", "pdf"}) {
        CLI::App *command = app.add_subcommand(name, "Not in this build");
        command->group("")->prefix_command();
        command->parse_complete_callback([name] {
            Fail(name + " is not in this build of the tool: it draws with librsvg and cairo, "
                        "which it was built without (svg is there)",
                 kExitUsage);
        });
    }
}

} // namespace wmfs::cli
