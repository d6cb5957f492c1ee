// wmfslice svg FILE [-o OUT.svg], and wmfslice svg -d OUTDIR [-j N] FILES...:
// the filter's output stream rendered as SVG by the reference host.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commands.h"
#include "common.h"
#include "wmfslice_svg/render.h"

namespace wmfs::cli {
namespace {

struct SvgOptions {
    std::vector<std::string> files;
    std::string fileType;
    std::string output;
    std::string directory;
    unsigned jobs = 0;
    uint64_t maxPixels = 0; // 0: the renderer's defaults
    uint64_t maxSvgBytes = 0;
};

struct Outcome {
    bool ok = false;
    bool cut = false;                  // failed, but the SVG is whole up to where it was cut
    std::string reason;                // why it failed
    std::vector<std::string> warnings; // for a file that converted
};

host::InputOptions InputOptionsFrom(const SvgOptions &options) {
    host::InputOptions input;
    if (!options.fileType.empty())
        input.fileType = static_cast<uint16_t>(std::stoi(options.fileType));
    return input;
}

// Renders one opened input into sink.
Outcome Render(host::Input &input, const SvgOptions &options, svg::Sink &sink) {
    Outcome outcome;
    svg::RenderOptions render;
    render.fileType = input.fileType;
    render.maxDecodedPixels = options.maxPixels;
    render.maxSvgBytes = options.maxSvgBytes;
    if (input.placeable) {
        const host::PlaceableHeader &p = *input.placeable;
        render.placeable = svg::PlaceableFrame{p.left, p.top, p.right, p.bottom, p.unitsPerInch};
    }
    const svg::RenderResult result = svg::RenderSvg(*input.file, render, sink);
    if (result.openStatus != WMFS_STATUS_OK) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", result.openStatus);
        outcome.reason = std::string("the filter refused the stream (status ") + text + ")";
        return outcome;
    }
    if (!result.pictureAnnounced) {
        outcome.reason = "the filter announced no picture";
        return outcome;
    }
    if (result.writeFailed) {
        outcome.reason = "the SVG could not be written";
        return outcome;
    }
    if (result.budgetPassed != svg::Budget::None) {
        outcome.cut = true;
        outcome.reason = "picture cut short: " + result.cutNote;
        return outcome;
    }
    if (!result.ended) {
        outcome.reason = "the filter did not reach the end of the picture";
        return outcome;
    }
    outcome.ok = true;
    outcome.warnings = input.notes;
    for (const std::string &w : host::ScanRecords(input).warnings)
        outcome.warnings.push_back(w);
    for (const std::string &w : result.warnings)
        outcome.warnings.push_back(w);
    return outcome;
}

// Writes beside the target and renames, so that a file at the target's
// name is always a whole picture.
Outcome ConvertToFile(const std::string &path, const SvgOptions &options,
                      const std::string &target) {
    Outcome outcome;
    std::string error;
    auto input = host::OpenInput(path, InputOptionsFrom(options), &error);
    if (!input) {
        outcome.reason = error;
        return outcome;
    }
    // Only a regular file is replaced by renaming: a device or a pipe
    // (/dev/null, /dev/stdout, a FIFO) is written straight into.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode)) {
            outcome.reason = "cannot write " + target + ": is a directory";
            return outcome;
        }
        std::FILE *direct = std::fopen(target.c_str(), "wb");
        if (direct == nullptr) {
            outcome.reason = "cannot write " + target + ": " + std::strerror(errno);
            return outcome;
        }
        svg::FileSink sink(direct);
        outcome = Render(*input, options, sink);
        if (std::fclose(direct) != 0 && outcome.ok) {
            outcome.ok = false;
            outcome.reason = "cannot write " + target;
        }
        return outcome;
    }
    std::string temp = target + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        outcome.reason = "cannot write " + target + ": " + std::strerror(errno);
        return outcome;
    }
    std::FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        std::remove(temp.c_str());
        outcome.reason = "cannot write " + target;
        return outcome;
    }
    svg::FileSink sink(file);
    outcome = Render(*input, options, sink);
    const bool closed = std::fclose(file) == 0;
    if ((outcome.ok || outcome.cut) && !closed) {
        outcome.ok = outcome.cut = false;
        outcome.reason = "cannot write " + target;
    }
    // A picture cut at its budget is a finished file, and is put in place.
    if ((outcome.ok || outcome.cut) && std::rename(temp.c_str(), target.c_str()) != 0) {
        outcome.ok = outcome.cut = false;
        outcome.reason = "cannot write " + target + ": " + std::strerror(errno);
    }
    if (!outcome.ok && !outcome.cut)
        std::remove(temp.c_str());
    return outcome;
}

void ConvertOne(const SvgOptions &options) {
    const std::string &path = options.files.front();
    Outcome outcome;
    if (options.output.empty() || options.output == "-") {
        std::string error;
        auto input = host::OpenInput(path, InputOptionsFrom(options), &error);
        if (!input)
            Fail(path + ": " + error);
        svg::FileSink sink(stdout);
        outcome = Render(*input, options, sink);
        if (outcome.ok || outcome.cut)
            FinishOutput();
    } else {
        outcome = ConvertToFile(path, options, options.output);
    }
    if (!outcome.ok)
        Fail(path + ": " + outcome.reason);
    for (const std::string &w : outcome.warnings)
        Warn(path + ": " + w);
}

// The output name of each input: its stem with .svg, numbered when two
// inputs share a stem.
std::vector<std::string> OutputNames(const std::vector<std::string> &files,
                                     const std::string &dir) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string &file : files) {
        const std::string stem = std::filesystem::path(file).stem().string();
        std::string name = stem + ".svg";
        for (int n = 2; taken.count(name) != 0; ++n)
            name = stem + "-" + std::to_string(n) + ".svg";
        taken.insert(name);
        names.push_back((std::filesystem::path(dir) / name).string());
    }
    return names;
}

class Progress {
public:
    explicit Progress(size_t total) : total_(total), shown_(isatty(fileno(stderr)) != 0) {}
    void Step() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!shown_)
            return;
        constexpr size_t kWidth = 30;
        const size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), done_, total_);
        std::fflush(stderr);
    }
    void End() {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }

private:
    std::mutex mutex_;
    size_t total_;
    size_t done_ = 0;
    bool shown_;
};

void ConvertMany(const SvgOptions &options) {
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
    if (!std::filesystem::is_directory(options.directory))
        Fail(options.directory + ": not a folder that can be written");
    const std::vector<std::string> targets = OutputNames(options.files, options.directory);
    std::vector<Outcome> outcomes(options.files.size());
    const unsigned jobs =
        std::max(1u, std::min<unsigned>(options.jobs != 0
                                            ? options.jobs
                                            : std::max(1u, std::thread::hardware_concurrency()),
                                        static_cast<unsigned>(options.files.size())));
    Progress progress(options.files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // One filter instance per file; instances share nothing.
        for (size_t i = next++; i < options.files.size(); i = next++) {
            outcomes[i] = ConvertToFile(options.files[i], options, targets[i]);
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

    size_t converted = 0;
    std::vector<size_t> failed;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].ok) {
            ++converted;
            for (const std::string &w : outcomes[i].warnings)
                Warn(options.files[i] + ": " + w);
        } else {
            failed.push_back(i);
        }
    }
    std::fprintf(stderr, "wmfslice: converted %zu of %zu files into %s", converted,
                 options.files.size(), options.directory.c_str());
    if (failed.empty()) {
        std::fputs("\n", stderr);
        return;
    }
    std::fprintf(stderr, "; %zu failed:\n", failed.size());
    for (size_t i : failed)
        std::fprintf(stderr, "  %s: %s\n", options.files[i].c_str(), outcomes[i].reason.c_str());
    throw CLI::RuntimeError(kExitInput);
}

} // namespace

void AddSvgCommand(CLI::App &app) {
    auto options = std::make_shared<SvgOptions>();
    CLI::App *command = app.add_subcommand(
        "svg", "Render the metafile as SVG through the filter, as a viewing host would. One "
               "file goes to -o or to stdout; with -d, every FILE becomes OUTDIR/NAME.svg");
    command->add_option("FILE", options->files, "The metafile, or with -d the metafiles")
        ->required();
    command
        ->add_option("--type", options->fileType,
                     "File-type code handed to the filter: 5000 (metafile, also a placeable "
                     "one, whose 22-byte header is stripped), 5006 (metafile behind an 8-byte "
                     "prefix) or 1508 (announced as an empty picture). Default: from the file")
        ->check(CLI::IsMember({"5000", "5006", "1508"}));
    auto *output = command->add_option("-o,--output", options->output,
                                       "Write the SVG here (written whole, then renamed into "
                                       "place); default stdout");
    auto *directory = command->add_option("-d,--directory", options->directory,
                                          "Convert every FILE into this folder");
    command
        ->add_option("-j,--jobs", options->jobs,
                     "With -d: files converted at once (default: one per processor)")
        ->check(CLI::PositiveNumber);
    output->excludes(directory);
    command
        ->add_option("--max-pixels", options->maxPixels,
                     "Bitmap pixels a picture may decode, with K, M or G for 2^10, 2^20, "
                     "2^30 (default 128M; 0 takes the default)")
        ->transform(CLI::AsSizeValue(false));
    command
        ->add_option("--max-svg-bytes", options->maxSvgBytes,
                     "Bytes of SVG a picture may write, with K, M or G (default 256M; 0 takes "
                     "the default)")
        ->transform(CLI::AsSizeValue(false));
    command->footer("Warnings (a truncated file, a bitmap that does not decode) go to stderr; "
                    "with -d a progress bar shows on a terminal and a summary follows. A "
                    "picture past a budget is written closed where it was cut, and fails. Exit "
                    "code 1 when any file failed.");
    command->callback([options] {
        if (!options->directory.empty())
            ConvertMany(*options);
        else if (options->files.size() != 1)
            Fail("several files need -d OUTDIR", kExitUsage);
        else
            ConvertOne(*options);
    });
}

} // namespace wmfs::cli
