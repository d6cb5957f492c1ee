// wmfslice trace FILE: one readable line per host call.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "common.h"

namespace wmfs::cli {

void AddTraceCommand(CLI::App &app) {
    AddCallStreamCommand(app, "trace",
                         "Print one line per host call: the routine, the code name and the "
                         "record decoded into named fields",
                         WMFS_CALLS_TRACE);
}

} // namespace wmfs::cli
