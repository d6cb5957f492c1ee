// wmfslice svg FILE [-o OUT.svg], and wmfslice svg -d OUTDIR [-j N] FILES...:
// the filter's output stream rendered as SVG by the reference host. png and
// pdf convert through the same code (conversion.h).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "common.h"
#include "conversion.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>

#include "svg_output.h"
#endif

namespace wmfs::cli {
namespace {

// One command's options. CLI11 fills them while parsing; from then on they are only read, which
// lets the workers of a batch share them without a lock.
struct SvgOptions {
    std::vector<std::string> files;
    // Empty when --type is not given; InputOptionsFrom then passes no type on.
    std::string fileType;
    std::string output;
    std::string directory;
    // 0 only when -j is absent, since its check refuses 0; ConvertMany then picks the number.
    unsigned jobs = 0;
    uint64_t maxPixels = 0; // 0: the renderer's defaults
    uint64_t maxSvgBytes = 0;
    uint64_t maxStdinBytes = 0;
    bool plain = false; // the contract alone, no extension routines
    Conversion conversion;
};

struct Outcome {
    bool ok = false;
    bool cut = false;        // failed, but the SVG is whole up to where it was cut
    std::string reason;      // why it failed
    host::Warnings warnings; // for a file that converted
};

#if defined(_WIN32)
// Windows: the library writes a file beside its target and renames it into
// place; there is no signal handling, and an output is told from the inputs
// by std::filesystem.
using InputKey = std::string;
InputKey InputId(const std::string &input) { return input; }

std::optional<size_t> InputAt(const std::string &target, const std::vector<InputKey> &inputs) {
    std::error_code error;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i] != host::kStandardInput &&
            std::filesystem::equivalent(target, inputs[i], error))
            return i;
    return std::nullopt;
}

std::unique_lock<std::mutex> LockOutputs() {
    static std::mutex outputs;
    return std::unique_lock<std::mutex>(outputs);
}

class StopGuard {
public:
    template <typename Report> explicit StopGuard(Report &&) {}
};

std::string SignalName(int signal) { return "signal " + std::to_string(signal); }

bool OnTerminal() { return _isatty(_fileno(stderr)) != 0; }
#else
using InputKey = std::optional<FileId>;
bool OnTerminal() { return isatty(fileno(stderr)) != 0; }
#endif

int WriteToOutput(void *user, const char *data, size_t size) {
    return static_cast<Output *>(user)->Write(data, size) ? 0 : 1;
}

int AppendTo(void *user, const char *data, size_t size) {
    try {
        static_cast<std::string *>(user)->append(data, size);
        return 0;
    } catch (const std::bad_alloc &) {
        return 1;
    }
}

// Converts one file, into out or with out null into the file target (the
// library's own write path): its SVG, or what the conversion draws of it.
// A picture cut at its budget is drawn as it was cut.
Outcome Render(const std::string &path, const SvgOptions &options, Output *out,
               const std::string &target = {}) {
    wmfs_options call;
    wmfs_options_init(&call);
    if (!options.fileType.empty())
        call.file_type = static_cast<uint16_t>(std::stoi(options.fileType));
    call.max_stdin_bytes = options.maxStdinBytes;
    call.extended = options.plain ? 0 : 1;
    call.max_decoded_pixels = options.maxPixels;
    call.max_svg_bytes =
        options.maxSvgBytes != 0 ? options.maxSvgBytes : options.conversion.defaultSvgBytes;
    const wmfs_source source{path.c_str(), nullptr, 0, nullptr};
    std::string svgText; // for the conversion to draw, bounded by the SVG budget
    wmfs_sink sink{nullptr, &WriteToOutput, out};
    if (out == nullptr)
        sink = wmfs_sink{target.c_str(), nullptr, nullptr};
    else if (options.conversion.draw)
        sink = wmfs_sink{nullptr, &AppendTo, &svgText};
    wmfs_result *made = nullptr;
    const int status = wmfs_convert_svg(&source, &call, &sink, &made);
    const Result result(made);
    Outcome outcome;
    outcome.ok = status == WMFS_CONVERT_OK;
    outcome.cut = status == WMFS_CONVERT_CUT;
    if (!outcome.ok)
        outcome.reason = wmfs_result_error(made);
    else
        outcome.warnings = WarningsOf(made);
    if (out != nullptr && options.conversion.draw && (outcome.ok || outcome.cut)) {
        const std::string error = options.conversion.draw(std::move(svgText), *out);
        if (!error.empty()) {
            outcome.ok = outcome.cut = false;
            outcome.reason = error;
            outcome.warnings = {};
        }
    }
    return outcome;
}

// Converts the file at path into target; record gets the outcome, under
// the outputs' lock, once the output is in place or known not to be.
void ConvertToFile(const std::string &path, const SvgOptions &options, const std::string &target,
                   const std::function<void(Outcome &&)> &record) {
#if defined(_WIN32)
    Outcome outcome = Render(path, options, nullptr, target);
    auto lock = LockOutputs();
    record(std::move(outcome));
#else
    // Through the write path of svg_output.h, which the signals know of.
    Outcome outcome;
    WriteOutput(
        target,
        [&](Output &sink) {
            outcome = Render(path, options, &sink);
            // A picture cut at its budget is a finished file, and is put in place.
            return outcome.ok || outcome.cut;
        },
        [&](const std::string &writeError) {
            if (!writeError.empty()) { // the reason, rather than "could not be written"
                outcome.ok = outcome.cut = false;
                outcome.reason = writeError;
                outcome.warnings = {};
            }
            record(std::move(outcome));
        });
#endif
}

// What an output that is an input is told: nothing is written over it.
std::string IsAnInput(const std::string &target, const std::string &input, bool itself) {
    return "the output " + target + " is " + (itself ? "this input" : "the input " + input) +
           " (the same file, maybe through a link): not written";
}

// The standard output, written into as the picture is made.
class StdoutOutput final : public Output {
public:
    bool Write(const char *data, size_t size) override {
#if defined(_WIN32)
        if (error_ == 0 && std::fwrite(data, 1, size, stdout) != size)
            error_ = errno != 0 ? errno : EIO;
        return error_ == 0;
#else
        const bool ok = sink_.Write(data, size);
        error_ = sink_.error();
        return ok;
#endif
    }
    int error() const { return error_; }

private:
#if !defined(_WIN32)
    DescriptorSink sink_{STDOUT_FILENO};
#endif
    int error_ = 0;
};

void ConvertOne(const SvgOptions &options) {
    const std::string &path = options.files.front();
    const InputKey inputId = InputId(path);
    Outcome outcome;
    if (options.output.empty() || options.output == "-") {
#if !defined(_WIN32)
        // The standard output opened on the input (>>FILE) is refused too.
        if (inputId && IdOf(STDOUT_FILENO) == inputId)
            Fail(path + ": the standard output is this input (the same file): not written");
#endif
        std::fflush(stdout);
        StdoutOutput out;
        outcome = Render(path, options, &out);
#if defined(_WIN32)
        std::fflush(stdout);
#endif
        if (out.error() != 0)
            Fail(std::string("cannot write the output: ") + std::strerror(out.error()));
    } else {
        if (InputAt(options.output, {inputId}))
            Fail(path + ": " + IsAnInput(options.output, path, true));
        StopGuard guard([&](int signal) {
            std::fprintf(stderr, "wmfslice: stopped by %s: %s was not converted\n",
                         SignalName(signal).c_str(), path.c_str());
        });
        ConvertToFile(path, options, options.output,
                      [&](Outcome &&done) { outcome = std::move(done); });
    }
    if (!outcome.ok)
        Fail(path + ": " + outcome.reason);
    ReportWarnings(path, outcome.warnings);
}

// The output name of each input: its stem with the extension (.svg),
// numbered when two inputs share a stem.
std::vector<std::string> OutputNames(const std::vector<std::string> &files, const std::string &dir,
                                     const std::string &extension) {
    // Names depend only on the order of files and are settled before any worker starts, so the
    // same command line gives the same names whatever the number of jobs. a/x.wmf, b/x.wmf and
    // x-2.wmf give x.svg, x-2.svg and x-2-2.svg.
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string &file : files) {
        // Only the last extension is dropped: a.b.wmf has the stem a.b.
        const std::string stem =
            file == host::kStandardInput ? "stdin" : std::filesystem::path(file).stem().string();
        std::string name = stem + extension;
        // Checked against every name handed out so far, not just equal stems, since a numbered
        // name can meet a file that is really called that.
        for (int n = 2; taken.count(name) != 0; ++n)
            name = stem + "-" + std::to_string(n) + extension;
        taken.insert(name);
        names.push_back((std::filesystem::path(dir) / name).string());
    }
    return names;
}

class Progress {
public:
    explicit Progress(size_t total) : total_(total), shown_(!Quiet() && OnTerminal()) {}
    void Step() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!shown_ || ended_)
            return;
        constexpr size_t kWidth = 30;
        const size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), done_, total_);
        std::fflush(stderr);
    }
    // Also from the signal thread: no bar is drawn after it.
    void End() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shown_ && !ended_)
            std::fputs("\r\033[K", stderr);
        ended_ = true;
    }

private:
    std::mutex mutex_;
    size_t total_;
    size_t done_ = 0;
    bool shown_;
    bool ended_ = false;
};

// The summary of a batch on stderr: the warnings of the files converted
// (each line, or their count by kind after the counts), the counts, each
// failure with its reason and, after a signal, how many were not begun or
// not finished; with -q only the failures. Whether any failed.
bool PrintSummary(const SvgOptions &options, const std::vector<Outcome> &outcomes,
                  const std::vector<char> &finished, int signal) {
    size_t converted = 0, warned = 0;
    std::vector<size_t> failed;
    host::Warnings warnings;
    const WarningMode mode = Warnings(true);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!finished[i])
            continue;
        if (outcomes[i].ok) {
            ++converted;
            if (mode == WarningMode::All)
                ReportWarnings(options.files[i], outcomes[i].warnings);
            warned += outcomes[i].warnings.count() != 0;
            warnings.Merge(outcomes[i].warnings);
        } else {
            failed.push_back(i);
        }
    }
    if (Quiet()) {
        for (size_t i : failed)
            std::fprintf(stderr, "wmfslice: %s: %s\n", options.files[i].c_str(),
                         outcomes[i].reason.c_str());
    } else {
        std::fprintf(stderr, "wmfslice: converted %zu of %zu files into %s", converted,
                     options.files.size(), options.directory.c_str());
        if (failed.empty())
            std::fputs("\n", stderr);
        else
            std::fprintf(stderr, "; %zu failed:\n", failed.size());
        for (size_t i : failed)
            std::fprintf(stderr, "  %s: %s\n", options.files[i].c_str(),
                         outcomes[i].reason.c_str());
    }
    if (mode == WarningMode::Summary && warned != 0)
        Warn(std::to_string(warned) + (warned == 1 ? " file: " : " files: ") + warnings.Summary());
    if (signal != 0) {
        const size_t left = outcomes.size() - converted - failed.size();
        std::fprintf(stderr, "wmfslice: stopped by %s; %zu %s not converted\n",
                     SignalName(signal).c_str(), left, left == 1 ? "file" : "files");
    }
    return !failed.empty();
}

void ConvertMany(const SvgOptions &options) {
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
    if (!std::filesystem::is_directory(options.directory))
        Fail(options.directory + ": not a folder that can be written");
    const size_t count = options.files.size();
    const std::vector<std::string> targets =
        OutputNames(options.files, options.directory, options.conversion.extension);
    std::vector<Outcome> outcomes(count);
    std::vector<char> finished(count, 0); // written under the outputs' lock

    // An output that is one of the inputs, by device and inode, is refused
    // before anything is written; the other files still convert.
    std::vector<InputKey> inputs;
    for (const std::string &file : options.files)
        inputs.push_back(InputId(file));
    std::vector<char> refused(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (const std::optional<size_t> at = InputAt(targets[i], inputs)) {
            outcomes[i].reason = IsAnInput(targets[i], options.files[*at], *at == i);
            finished[i] = refused[i] = 1;
        }
    }

    const unsigned jobs =
        std::max(1u, std::min<unsigned>(options.jobs != 0
                                            ? options.jobs
                                            : std::max(1u, std::thread::hardware_concurrency()),
                                        static_cast<unsigned>(count)));
    Progress progress(count);
    bool summarised = false; // under the outputs' lock
    // Before the workers, which inherit its blocked signals.
    StopGuard guard([&](int signal) {
        if (summarised)
            return;
        progress.End();
        PrintSummary(options, outcomes, finished, signal);
    });
    std::atomic<size_t> next{0};
    auto work = [&] {
        // One filter instance per file; instances share nothing.
        for (size_t i = next++; i < count; i = next++) {
            if (!refused[i])
                ConvertToFile(options.files[i], options, targets[i], [&, i](Outcome &&done) {
                    outcomes[i] = std::move(done);
                    finished[i] = 1;
                });
            progress.Step();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned j = 1; j < jobs; ++j)
        workers.emplace_back(work);
    work();
    for (std::thread &t : workers)
        t.join();
    progress.End();

    bool anyFailed = false;
    {
        auto lock = LockOutputs();
        anyFailed = PrintSummary(options, outcomes, finished, 0);
        summarised = true;
    }
    if (anyFailed)
        throw CLI::RuntimeError(kExitInput);
}

} // namespace

// Builds the command that svg, png and pdf share; conversion holds what differs. The callback
// keeps options alive until parsing, when CLI11 writes into its fields.
CLI::App *AddConversionCommand(CLI::App &app, const std::string &name,
                               const std::string &description, Conversion conversion) {
    auto options = std::make_shared<SvgOptions>();
    options->conversion = std::move(conversion);
    // Refers to the moved conversion inside options; the parameter itself must not be used after
    // the move.
    const std::string &format = options->conversion.format;
    CLI::App *command = app.add_subcommand(name, description);
    // substr(1) drops the dot, so .svg reads as stdin.svg in the help. The extension therefore has
    // to begin with one.
    command
        ->add_option("FILE", options->files,
                     "The metafile, or with -d the metafiles; - reads the standard input (with "
                     "-d once, into OUTDIR/stdin." +
                         options->conversion.extension.substr(1) + ")")
        ->required();
    command
        ->add_option("--type", options->fileType,
                     "File-type code handed to the filter: 5000 (metafile, also a placeable "
                     "one, whose 22-byte header is stripped), 5006 (metafile behind an 8-byte "
                     "prefix) or 1508 (announced as an empty picture). Default: from the file")
        ->check(CLI::IsMember({"5000", "5006", "1508"}));
    auto *output = command->add_option("-o,--output", options->output,
                                       "Write the " + format +
                                           " here (written whole, then renamed into "
                                           "place); default stdout");
    auto *directory = command->add_option("-d,--directory", options->directory,
                                          "Convert every FILE into this folder");
    command
        ->add_option("-j,--jobs", options->jobs,
                     "With -d: files converted at once (default: one per processor)")
        ->check(CLI::PositiveNumber);
    // Both together are a usage error, so ConvertMany has no need to look at output.
    output->excludes(directory);
    command
        ->add_option("--max-pixels", options->maxPixels,
                     "Bitmap pixels a picture may decode, with K, M or G for 2^10, 2^20, "
                     "2^30 (default 128M; 0 takes the default)")
        ->transform(CLI::AsSizeValue(false));
    // The shift turns bytes into the M of the help text: 2^26 for png and pdf shows as 64M.
    command
        ->add_option("--max-svg-bytes", options->maxSvgBytes,
                     "Bytes of SVG a picture may write, with K, M or G (default " +
                         std::to_string(options->conversion.defaultSvgBytes >> 20) +
                         "M; 0 takes the default)")
        ->transform(CLI::AsSizeValue(false));
    command->add_flag("--plain", options->plain,
                      "Draw from the calls of the contract alone, without the extension "
                      "routines: no clipping, saved states, raster operations, character "
                      "widths, viewports or region fills, as a host that knows nothing of "
                      "them draws");
    AddStdinLimit(*command, options->maxStdinBytes);
    command->footer(std::string("With -d a progress bar shows on a terminal and a summary "
                                "follows. A picture past a budget is written closed where it "
                                "was cut, and fails.\n") +
                    kMessagesAndExitCodes);
    // Runs inside app.parse once the options are read. FILE is required, so a count other than 1
    // without -d means several files, and ConvertOne can take the first.
    command->callback([options] {
        // The standard input can be read through only once, so a second - would find it empty.
        if (std::count(options->files.begin(), options->files.end(), host::kStandardInput) > 1)
            Fail("- (the standard input) can be given only once", kExitUsage);
        if (!options->directory.empty())
            ConvertMany(*options);
        else if (options->files.size() != 1)
            Fail("several files need -d OUTDIR", kExitUsage);
        else
            ConvertOne(*options);
    });
    return command;
}

// Takes the defaults of Conversion, where png and pdf set a format, extension, SVG bound and draw
// function of their own.
void AddSvgCommand(CLI::App &app) {
    AddConversionCommand(app, "svg",
                         "Render the metafile as SVG through the filter, as a viewing host "
                         "would. One file goes to -o or to stdout; with -d, every FILE becomes "
                         "OUTDIR/NAME.svg",
                         Conversion{});
}

} // namespace wmfs::cli
