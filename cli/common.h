// What the subcommands share: the input options, opening the input with a
// one-line message when that fails, and driving the filter over a stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "wmfslice_host/decode.h"
#include "wmfslice_host/filter_api.h"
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
// "3 warnings: 2 header size, 1 bitmap".
std::string CountByKind(const host::Warnings &warnings);
// The warnings of one file, as the mode for one file says: every line, or
// one line counting them by kind, or nothing.
void ReportWarnings(const std::string &path, const host::Warnings &warnings);

struct InputArguments {
    std::string path;
    std::string fileType;       // empty: chosen from the file
    uint64_t maxStdinBytes = 0; // 0: the default
};

// FILE, --type and --max-stdin-bytes.
void AddInputArguments(CLI::App &command, InputArguments &arguments);
// --max-stdin-bytes alone, for a command with FILEs of its own.
void AddStdinLimit(CLI::App &command, uint64_t &limit);
// The input, or Fail with "FILE: reason".
std::unique_ptr<host::Input> OpenOrFail(const InputArguments &arguments);

enum class BreakPolicy { EveryRecord, AtEndOnly };
// --break-every-record (the default) and --break-at-end-only.
void AddBreakPolicy(CLI::App &command, BreakPolicy &policy);

// Drives the stream in the host's call order and hands every call, decoded,
// to each; NotifyBreak calls carry the answer given as the field "answer".
// Fails when the filter refuses the stream or never reaches its end.
// The filter's entry points: on Windows wmfslice.dll beside the program,
// loaded at run time and taken by name, as a Windows host meets it; else
// the library the tool is linked with.
host::FilterApi FilterEntryPoints();

// With extended, the extension routines are installed too and their calls
// come among the others.
void DriveStream(host::Input &input, BreakPolicy policy, bool extended,
                 const std::function<void(const host::DecodedCall &)> &each);

// Registers a subcommand that drives the stream and prints one line per
// host call, as line() makes it: trace and json. --extended adds the calls
// of the extension routines.
void AddCallStreamCommand(CLI::App &app, const std::string &name, const std::string &description,
                          std::function<std::string(const host::DecodedCall &)> line);

// The notes of opening and the record walk's warnings, on stderr.
void WarnAboutRecords(const host::Input &input);

// Fails when writing to stdout failed.
void FinishOutput();

} // namespace wmfs::cli
