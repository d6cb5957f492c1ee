/*
 * Holds the message settings, option groups and stdout handling that subcommands build on.
 * Registration functions bind CLI11 options to storage that parsing fills later, so the bound
 * objects must still exist when the command line is parsed. The quiet and warning choices sit in
 * one process-wide object, written by the parser and read through Warnings and Quiet.
 * AddCallStreamCommand joins the pieces: its callback turns the parsed input into library options,
 * streams the calls to stdout, checks the result and then reports warnings. Failures leave through
 * Fail, which throws, so code after a failed step does not run.
 */
#include "common.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace wmfs::cli {

const char *const kMessagesAndExitCodes =
    "Output goes to stdout; errors to stderr as one line, warnings as lines starting "
    "\"wmfslice: warning:\" (-q and --warnings, before or after the subcommand, choose how "
    "many).\n"
    "Exit codes: 0 done (a truncated file that was read to its end counts as done), 1 the "
    "input could not be read or converted (with -d: any file), 2 wrong usage"
#ifdef _WIN32
    // The Windows tool has no signals to catch.
    ".";
#else
    "; svg, png or pdf with -o or -d stopped by SIGHUP, SIGINT or SIGTERM: 129, 130, 143.";
#endif

void Fail(const std::string &message, int code) {
    std::fprintf(stderr, "wmfslice: %s\n", message.c_str());
    // main() turns this into the exit code without printing anything more.
    throw CLI::RuntimeError(code);
}

void Warn(const std::string &message) {
    std::fprintf(stderr, "wmfslice: warning: %s\n", message.c_str());
}

namespace {

struct MessageOptions {
    bool quiet = false;
    std::string warnings; // empty: the default
};

// The function-local static is created on first use and lasts until the program exits, so the
// references that AddMessageOptions gives to the parser stay valid.
MessageOptions &Messages() {
    static MessageOptions options;
    return options;
}

} // namespace

void AddMessageOptions(CLI::App &app) {
    MessageOptions &options = Messages();
    auto *quiet = app.add_flag("-q,--quiet", options.quiet,
                               "Errors only: no warnings, no progress bar, no summary");
    auto *warnings =
        app.add_option("--warnings", options.warnings,
                       "all: every warning line; summary: one line per file counting them by "
                       "kind (with svg -d one line for the batch, in its summary); none. "
                       "Default: all for one file, summary with svg -d")
            ->check(CLI::IsMember({"all", "summary", "none"}));
    // Giving both options is a parse error, so Warnings never has to weigh -q against an explicit
    // --warnings value.
    quiet->excludes(warnings);
    // Taken after the subcommand too: wmfslice svg -q a.wmf.
    app.fallthrough();
}

// Meaningful only after parsing; before that the defaults apply. With neither option given, the
// string is empty, no comparison matches, and batch decides: true gives Summary, false gives All.
WarningMode Warnings(bool batch) {
    const MessageOptions &options = Messages();
    if (options.quiet || options.warnings == "none")
        return WarningMode::None;
    if (options.warnings == "all")
        return WarningMode::All;
    if (options.warnings == "summary")
        return WarningMode::Summary;
    return batch ? WarningMode::Summary : WarningMode::All;
}

bool Quiet() { return Messages().quiet; }

void ReportWarnings(const std::string &path, const host::Warnings &warnings) {
    switch (Warnings(false)) {
    case WarningMode::All:
        for (const std::string &line : warnings.lines)
            Warn(path + ": " + line);
        break;
    case WarningMode::Summary:
        // A file without warnings prints nothing in this mode, not a line with a zero count.
        if (warnings.count() != 0)
            Warn(path + ": " + warnings.Summary());
        break;
    case WarningMode::None: break;
    }
}

// Copies the lines and the per-kind counts into a host::Warnings. The lines and the kinds have
// separate counts in the result, hence two loops.
host::Warnings WarningsOf(const wmfs_result *result) {
    host::Warnings warnings;
    for (size_t i = 0; i < wmfs_result_warning_count(result); ++i)
        warnings.lines.push_back(wmfs_result_warning(result, i));
    for (size_t i = 0; i < wmfs_result_warning_kinds(result); ++i) {
        size_t count = 0;
        const char *kind = wmfs_result_warning_kind(result, i, &count);
        // Adds rather than assigns, so a kind listed twice, with 2 and 3, ends up as 5.
        warnings.kinds[kind] += count;
    }
    return warnings;
}

void AddInputArguments(CLI::App &command, InputArguments &arguments) {
    command.add_option("FILE", arguments.path, "The metafile; - reads the standard input")
        ->required();
    command
        .add_option("--type", arguments.fileType,
                    "File-type code handed to the filter: 5000 (metafile, also a placeable "
                    "one, whose 22-byte header is stripped), 5006 (metafile behind an 8-byte "
                    "prefix) or 1508 (announced as an empty picture). Default: from the file")
        ->check(CLI::IsMember({"5000", "5006", "1508"}));
    AddStdinLimit(command, arguments.maxStdinBytes);
    command.footer(kMessagesAndExitCodes);
}

// The transform rewrites the text before it is converted to limit: with false, K means 1024, so
// 64K is stored as 65536. Without the option, limit keeps the caller's value.
void AddStdinLimit(CLI::App &command, uint64_t &limit) {
    command
        .add_option("--max-stdin-bytes", limit,
                    "Bytes a pipe on the standard input may bring, kept in memory since the "
                    "filter seeks; K, M or G for 2^10, 2^20, 2^30 (default 256M; 0 takes the "
                    "default). A regular file redirected with < is read in place")
        ->transform(CLI::AsSizeValue(false));
}

wmfs_options OptionsFrom(const InputArguments &arguments) {
    wmfs_options options;
    wmfs_options_init(&options);
    // The IsMember check on --type lets only three short numbers through, so stoi cannot throw
    // here and the value fits in 16 bits. An empty string would make stoi throw, so it is skipped
    // and the initialised file_type stays.
    if (!arguments.fileType.empty())
        options.file_type = static_cast<uint16_t>(std::stoi(arguments.fileType));
    options.max_stdin_bytes = arguments.maxStdinBytes;
    return options;
}

// Each callback runs only when its flag is given, so without either one policy keeps what the
// caller put there.
void AddBreakPolicy(CLI::App &command, wmfs_break_policy &policy) {
    auto *every = command.add_flag_callback(
        "--break-every-record", [&policy] { policy = WMFS_BREAK_EVERY_RECORD; },
        "Answer 1 to every break notice: one drawing record per slice (the default)");
    auto *atEnd = command.add_flag_callback(
        "--break-at-end-only", [&policy] { policy = WMFS_BREAK_AT_END_ONLY; },
        "Answer 0 after drawing records and 1 at the end: the whole picture in one slice");
    every->excludes(atEnd);
}

// A short write counts as failure: 10 of 20 bytes accepted returns 1, not 0.
int WriteToStdout(void *, const char *data, size_t size) {
    return std::fwrite(data, 1, size, stdout) == size ? 0 : 1;
}

// On a write failure FinishOutput goes first, since it can name the system's reason. If it finds
// no error it returns, and the library's own message is used instead.
void FinishOutputOf(const std::string &path, int status, const wmfs_result *result) {
    // stdout refused the bytes: why, as stdio tells it.
    if (status == WMFS_CONVERT_WRITE)
        FinishOutput();
    if (status != WMFS_CONVERT_OK)
        Fail(path + ": " + wmfs_result_error(result));
    FinishOutput();
}

void FinishOutput() {
    // Cleared so that a stale value from an earlier call is not reported as the reason for a
    // failed flush.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (!flushed && error != 0)
        Fail(std::string("cannot write the output: ") + std::strerror(error));
    // The stream's error flag stays set, so this also catches an fwrite that failed earlier even
    // when the last flush succeeds.
    if (!flushed || std::ferror(stdout))
        Fail("cannot write the output");
}

void AddCallStreamCommand(CLI::App &app, const std::string &name, const std::string &description,
                          wmfs_calls_format format) {
    struct Options {
        InputArguments input;
        wmfs_break_policy policy = WMFS_BREAK_EVERY_RECORD;
        bool extended = false;
    };
    // Shared ownership keeps the bound options alive after this function returns; the callback's
    // copy of the pointer holds them until parsing and the run are over.
    auto options = std::make_shared<Options>();
    CLI::App *command = app.add_subcommand(name, description);
    AddInputArguments(*command, options->input);
    AddBreakPolicy(*command, options->policy);
    command->add_flag("--extended", options->extended,
                      "Install the extension routines too and show their calls (clipping, "
                      "saved states, raster operations, character widths, viewports, region "
                      "fills, the other bitmap records); default: the calls of the contract "
                      "alone");
    command->callback([options, format] {
        wmfs_options call = OptionsFrom(options->input);
        call.break_policy = options->policy;
        call.extended = options->extended ? 1 : 0;
        call.warnings = Warnings(false) != WarningMode::None;
        const wmfs_source source{options->input.path.c_str(), nullptr, 0, nullptr};
        const wmfs_sink sink{nullptr, &WriteToStdout, nullptr};
        wmfs_result *made = nullptr;
        const int status = wmfs_calls(&source, &call, format, &sink, &made);
        // Takes ownership before anything can throw, so the result is freed even when
        // FinishOutputOf fails.
        const Result result(made);
        // Must come before the warnings: it throws on failure, so a failed conversion ends with
        // its error line alone.
        FinishOutputOf(options->input.path, status, made);
        ReportWarnings(options->input.path, WarningsOf(made));
    });
}

} // namespace wmfs::cli
