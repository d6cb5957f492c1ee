// wmfslice json FILE: the host-call stream as JSON Lines, for other programs.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "common.h"

namespace wmfs::cli {

void AddJsonCommand(CLI::App &app) {
    AddCallStreamCommand(
        app, "json",
        "Print the host-call stream as JSON Lines: one object per call with the record decoded",
        WMFS_CALLS_JSON);
}

} // namespace wmfs::cli
