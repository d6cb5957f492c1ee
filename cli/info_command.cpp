// wmfslice info FILE: the framing, the headers, what the filter announces,
// the records by function, and what looks wrong (wmfs_info).
#include <CLI/CLI.hpp>
#include <memory>

#include "commands.h"
#include "common.h"

namespace wmfs::cli {

void AddInfoCommand(CLI::App &app) {
    auto options = std::make_shared<InputArguments>();
    CLI::App *command = app.add_subcommand(
        "info", "Describe the file: framing, headers, the picture header the filter "
                "announces, record counts by function, and warnings");
    AddInputArguments(*command, *options);
    command->callback([options] {
        const wmfs_options call = OptionsFrom(*options);
        const wmfs_source source{options->path.c_str(), nullptr, 0, nullptr};
        const wmfs_sink sink{nullptr, &WriteToStdout, nullptr};
        wmfs_result *made = nullptr;
        const int status = wmfs_info(&source, &call, WMFS_INFO_TEXT, &sink, &made);
        const Result result(made);
        FinishOutputOf(options->path, status, made);
    });
}

} // namespace wmfs::cli
