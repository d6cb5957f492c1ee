// wmfslice trace FILE: one readable line per host call.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "commands.h"
#include "common.h"

namespace wmfs::cli {

void AddTraceCommand(CLI::App &app) {
    struct Options {
        InputArguments input;
        BreakPolicy policy = BreakPolicy::EveryRecord;
    };
    auto options = std::make_shared<Options>();
    CLI::App *command = app.add_subcommand(
        "trace", "Print one line per host call: the routine, the code name and the record "
                 "decoded into named fields");
    AddInputArguments(*command, options->input);
    AddBreakPolicy(*command, options->policy);
    command->callback([options] {
        auto input = OpenOrFail(options->input);
        DriveStream(*input, options->policy, [](const host::DecodedCall &call) {
            const std::string line = host::TraceLine(call);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        });
        FinishOutput();
        WarnAboutRecords(*input);
    });
}

} // namespace wmfs::cli
