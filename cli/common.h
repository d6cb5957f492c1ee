// What the subcommands share: the input options, opening the input with a
// one-line message when that fails, and driving the filter over a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wmfslice/wmfslice_svg.h"
#include "wmfslice_host/input.h"

namespace CLI {
class App;
}

namespace wmfs::cli {

// Exit codes of every subcommand.
enum ExitCode : int {
    kExitOk = 0,    // done (a truncated file read to its end counts as done)
    kExitInput = 1, // the input could not be read or converted
    kExitUsage = 2, // the command line was wrong
};

// What every --help ends with: where messages go, and the exit codes.
extern const char *const kMessagesAndExitCodes;

// Writes "wmfslice: <message>" to stderr and ends the command with code.
[[noreturn]] void Fail(const std::string &message, int code = kExitInput);
// Writes "wmfslice: warning: <message>" to stderr.
void Warn(const std::string &message);

// What goes to stderr besides errors: -q/--quiet and --warnings, options of
// the tool that every subcommand takes.
enum class WarningMode { All, Summary, None };
void AddMessageOptions(CLI::App &app);
// --warnings as given; else none with -q, all for one file, summary for a
// batch.
WarningMode Warnings(bool batch);
// -q: errors only, no progress or summary lines.
bool Quiet();
// The warnings of one file, as the mode for one file says: every line, or
// one line counting them by kind, or nothing.
void ReportWarnings(const std::string &path, const host::Warnings &warnings);

// A result of the conversion library, freed when it goes.
struct ResultFree {
    void operator()(wmfs_result *result) const { wmfs_result_free(result); }
};
using Result = std::unique_ptr<wmfs_result, ResultFree>;
// Its warnings, each line and counted by kind, as one file's.
host::Warnings WarningsOf(const wmfs_result *result);

struct InputArguments {
    std::string path;
    std::string fileType;       // empty: chosen from the file
    uint64_t maxStdinBytes = 0; // 0: the default
};

// FILE, --type and --max-stdin-bytes.
void AddInputArguments(CLI::App &command, InputArguments &arguments);
// --max-stdin-bytes alone, for a command with FILEs of its own.
void AddStdinLimit(CLI::App &command, uint64_t &limit);
// The library's options for them.
wmfs_options OptionsFrom(const InputArguments &arguments);

// --break-every-record (the default) and --break-at-end-only.
void AddBreakPolicy(CLI::App &command, wmfs_break_policy &policy);

// A write function of the library that writes to stdout.
int WriteToStdout(void *user, const char *data, size_t size);

// Registers a subcommand that drives the stream and prints one line per
// host call in format: trace and json. --extended adds the calls of the
// extension routines.
void AddCallStreamCommand(CLI::App &app, const std::string &name, const std::string &description,
                          wmfs_calls_format format);

// Fails when writing to stdout failed.
void FinishOutput();
// After a call that wrote to stdout: fails with "PATH: error" when it
// failed, or with why stdout could not be written.
void FinishOutputOf(const std::string &path, int status, const wmfs_result *result);

} // namespace wmfs::cli
