/*
 * Gives the subcommands their common ground: options are parsed into plain structs, the metafile
 * is opened, the filter is driven over it, and errors and warnings go to stderr. For a command
 * that prints host calls, the callback opens the input, DriveStream decodes each call and hands it
 * to a line printer, FinishOutput checks stdout, and the warnings come last. Failures leave
 * through Fail, which throws, so the steps after it do not run. The message options sit in one
 * object shared by the whole process, and parsing has to fill it before Warnings or Quiet is
 * asked.
 */
#include "common.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "wmfslice_host/session.h"
#if defined(_WIN32)
#include "wmfslice_host/loaded_api.h"
#endif

namespace wmfs::cli {

const char *const kMessagesAndExitCodes =
    "Output goes to stdout; errors to stderr as one line, warnings as lines starting "
    "\"wmfslice: warning:\" (-q and --warnings, before or after the subcommand, choose how "
    "many).\n"
    "Exit codes: 0 done (a truncated file that was read to its end counts as done), 1 the "
    "input could not be read or converted (with -d: any file), 2 wrong usage; svg, png or pdf "
    "with -o or -d stopped by SIGHUP, SIGINT or SIGTERM: 129, 130, 143.";

// Throwing instead of exiting unwinds the stack, so an open input or session held by a caller is
// destroyed on the way out.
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

// Made on the first call and kept until the program ends: CLI11 holds references to the two fields
// and writes them while parsing.
MessageOptions &Messages() {
    static MessageOptions options;
    return options;
}

} // namespace

// Call this before the subcommands are added. CLI11 copies the fallthrough setting into a
// subcommand when it is created, so one added earlier would reject a -q placed after its name.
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
    // Giving both is a usage error, so Warnings need not settle a conflict between them.
    quiet->excludes(warnings);
    // Taken after the subcommand too: wmfslice svg -q a.wmf.
    app.fallthrough();
}

WarningMode Warnings(bool batch) {
    const MessageOptions &options = Messages();
    if (options.quiet || options.warnings == "none")
        return WarningMode::None;
    if (options.warnings == "all")
        return WarningMode::All;
    if (options.warnings == "summary")
        return WarningMode::Summary;
    // Reached only when neither option was given; batch has no effect otherwise.
    return batch ? WarningMode::Summary : WarningMode::All;
}

bool Quiet() { return Messages().quiet; }

std::string CountByKind(const host::Warnings &warnings) {
    const size_t total = warnings.count();
    std::string text = std::to_string(total) + (total == 1 ? " warning" : " warnings");
    // The first kind follows a colon and later ones a comma; with no kinds at all the text stays
    // "0 warnings", without a colon.
    const char *separator = ": ";
    for (const auto &[kind, count] : warnings.kinds) {
        text += separator + std::to_string(count) + " " + kind;
        separator = ", ";
    }
    return text;
}

void ReportWarnings(const std::string &path, const host::Warnings &warnings) {
    switch (Warnings(false)) {
    case WarningMode::All:
        for (const std::string &line : warnings.lines)
            Warn(path + ": " + line);
        break;
    case WarningMode::Summary:
        // A file with nothing to report stays silent instead of printing "0 warnings".
        if (warnings.count() != 0)
            Warn(path + ": " + CountByKind(warnings));
        break;
    case WarningMode::None: break;
    }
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

void AddStdinLimit(CLI::App &command, uint64_t &limit) {
    // With false, CLI11 takes K as 1024 rather than 1000, so 4K is stored as 4096.
    command
        .add_option("--max-stdin-bytes", limit,
                    "Bytes a pipe on the standard input may bring, kept in memory since the "
                    "filter seeks; K, M or G for 2^10, 2^20, 2^30 (default 256M; 0 takes the "
                    "default). A regular file redirected with < is read in place")
        ->transform(CLI::AsSizeValue(false));
}

std::unique_ptr<host::Input> OpenOrFail(const InputArguments &arguments) {
    host::InputOptions options;
    // The check on --type admits three numbers only, so stoi cannot throw on it and the value fits
    // 16 bits.
    if (!arguments.fileType.empty())
        options.fileType = static_cast<uint16_t>(std::stoi(arguments.fileType));
    options.maxStdinBytes = arguments.maxStdinBytes;
    std::string error;
    auto input = host::OpenInput(arguments.path, options, &error);
    if (!input)
        Fail(arguments.path + ": " + error);
    return input;
}

// The callbacks run only for a flag that was given; with neither, policy keeps the value the
// caller set. Both together are a usage error.
void AddBreakPolicy(CLI::App &command, BreakPolicy &policy) {
    auto *every = command.add_flag_callback(
        "--break-every-record", [&policy] { policy = BreakPolicy::EveryRecord; },
        "Answer 1 to every break notice: one drawing record per slice (the default)");
    auto *atEnd = command.add_flag_callback(
        "--break-at-end-only", [&policy] { policy = BreakPolicy::AtEndOnly; },
        "Answer 0 after drawing records and 1 at the end: the whole picture in one slice");
    every->excludes(atEnd);
}

host::FilterApi FilterEntryPoints() {
#if defined(_WIN32)
    std::string error;
    const host::FilterApi *loaded = host::ProgramFilter(&error);
    // A failed load ends the command here, so callers get a usable table and need no check of
    // their own.
    if (loaded == nullptr)
        Fail(error);
    return *loaded;
#else
    return host::LinkedApi();
#endif
}

// The order is fixed: create the session, install the hooks, then Open, Section and ReadToEnd.
// Hooks set later would miss the calls made before them.
void DriveStream(host::Input &input, BreakPolicy policy, bool extended,
                 const std::function<void(const host::DecodedCall &)> &each) {
    host::Session session(input.file->file(), FilterEntryPoints(),
                          extended ? host::kAllExtensions : host::kNoExtensions);
    if (!session.ready())
        Fail(input.path + ": the filter could not create its instance");
    host::Recorder &recorder = session.recorder();
    recorder.keepCalls = false;
    const host::BreakAnswer chosen =
        policy == BreakPolicy::AtEndOnly ? host::AnswerAtEndOnly() : host::AnswerEveryRecord();
    uint16_t lastAnswer = 0;
    // The answer is kept in lastAnswer because the call record does not supply it to the hook
    // below. This relies on the recorder asking for the answer before it reports the same notice
    // through onCall; the other way round, the field would show the previous answer.
    recorder.answer = [&](uint32_t code, size_t notices) {
        lastAnswer = chosen(code, notices);
        return lastAnswer;
    };
    const host::DecodeContext context{input.origin};
    recorder.onCall = [&](const host::HostCall &call) {
        host::DecodedCall decoded = host::Decode(call, context);
        if (call.id == RTN_NOTIFY_BREAK)
            decoded.fields.push_back({"answer", host::Value::Int(lastAnswer)});
        each(decoded);
    };

    FilterInfo info{};
    const uint16_t status = session.Open(input.fileType, &info);
    if (status != WMFS_STATUS_OK) {
        // Room for "0x", four digits and the terminator, 7 bytes in all; a 16-bit status cannot
        // need more. Status 5 reads 0x0005.
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", status);
        Fail(input.path + ": the filter refused the stream (status " + text + ")");
    }
    session.Section();
    // Every record moves the reader forward, so the end always comes.
    session.ReadToEnd(SIZE_MAX);
    // Returning from ReadToEnd is not taken as proof of the end, so the flag is checked. The calls
    // seen so far have already gone to each, so this failure can follow partial output.
    if (!recorder.endAcknowledged)
        Fail(input.path + ": the filter did not reach the end of the picture");
}

void WarnAboutRecords(const host::Input &input) {
    ReportWarnings(input.path, host::FileWarnings(input));
}

void FinishOutput() {
    // Cleared first, so that a value left by an earlier call is not reported as the reason the
    // flush failed.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (!flushed && error != 0)
        Fail(std::string("cannot write the output: ") + std::strerror(error));
    // Also catches a write that failed earlier, when the buffer was emptied midway: the last flush
    // can then succeed while the stream's error flag is still set. No reason is given, since errno
    // may no longer belong to that failure.
    if (!flushed || std::ferror(stdout))
        Fail("cannot write the output");
}

void AddCallStreamCommand(CLI::App &app, const std::string &name, const std::string &description,
                          std::function<std::string(const host::DecodedCall &)> line) {
    struct Options {
        InputArguments input;
        BreakPolicy policy = BreakPolicy::EveryRecord;
        bool extended = false;
    };
    // Shared because parsing and the callback both happen after this function has returned. CLI11
    // writes through references into the struct, and the copy captured by the callback keeps it
    // alive.
    auto options = std::make_shared<Options>();
    CLI::App *command = app.add_subcommand(name, description);
    AddInputArguments(*command, options->input);
    AddBreakPolicy(*command, options->policy);
    command->add_flag("--extended", options->extended,
                      "Install the extension routines too and show their calls (clipping, "
                      "saved states, raster operations, character widths, viewports, region "
                      "fills, the other bitmap records); default: the calls of the contract "
                      "alone");
    command->callback([options, line = std::move(line)] {
        auto input = OpenOrFail(options->input);
        DriveStream(*input, options->policy, options->extended,
                    [&line](const host::DecodedCall &call) {
                        const std::string text = line(call);
                        // The results of these writes are not looked at; FinishOutput finds a
                        // failure through the stream's error flag.
                        std::fwrite(text.data(), 1, text.size(), stdout);
                        std::fputc('\n', stdout);
                    });
        // Flushing before the warnings puts the whole output ahead of them when both streams go to
        // one terminal. If the output could not be written, the command ends here and the warnings
        // are not printed.
        FinishOutput();
        WarnAboutRecords(*input);
    });
}

} // namespace wmfs::cli
