// Sources and sinks: the input opened from a path, the standard input or
// bytes in place; the output written through a callback, into a buffer, or
// into a file put into place whole; and the progress routine told how far
// the filter has read.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "convert.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace wmfs::convert {
namespace {

// The callback reports success with 0 and is not called for empty writes. No reason for a failure
// is recorded here, which is where WriteFailed's fallback text comes in.
class CallbackOutput final : public Output {
public:
    CallbackOutput(wmfs_write_fn write, void *user) : write_(write), user_(user) {}
    bool Write(const char *data, size_t size) override {
        return size == 0 || write_(user_, data, size) == 0;
    }

private:
    wmfs_write_fn write_;
    void *user_;
};

class BufferOutput final : public Output {
public:
    // Marked present at once, so a call that writes nothing still has an empty output and not a
    // missing one.
    explicit BufferOutput(Buffer &buffer) : buffer_(buffer) { buffer_.present = true; }
    bool Write(const char *data, size_t size) override {
        if (buffer_.Append(data, size))
            return true;
        // Recorded as a memory failure, so WriteFailed reports that status and this text.
        Failed(WMFS_CONVERT_NO_MEMORY, "out of memory for the output");
        return false;
    }

private:
    Buffer &buffer_;
};

// A regular file (or none yet) is replaced by renaming a whole file written
// beside it; anything else that exists (a device, a pipe) is written
// straight into, since renaming over it would replace the device itself.
// A file made for this call alone: nothing is opened when the name exists.
std::FILE *OpenNew(const std::string &name) {
#if defined(_WIN32)
    // The C runtime of MinGW has no "x" mode.
    const int fd =
        ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    // Once this succeeds the stream owns the descriptor. If it fails the descriptor is still ours
    // and has to be closed.
    std::FILE *file = ::_fdopen(fd, "wb");
    if (file == nullptr)
        ::_close(fd);
    return file;
#else
    // The "x" makes creation fail with EEXIST when the name is taken, and Open relies on that
    // errno to try another name.
    return std::fopen(name.c_str(), "wbx");
#endif
}

// Expects Open, then the writes, then Finish. Until Finish renames the temporary file, the target
// keeps its old contents, and an abandoned call leaves the target as it was.
class PathOutput final : public Output {
public:
    explicit PathOutput(std::string target) : target_(std::move(target)) {}
    // Cleans up when Finish was not reached, dropped the file or failed. The stream is closed
    // first because Windows does not normally remove an open file, and the error_code form keeps
    // the destructor from throwing.
    ~PathOutput() override {
        if (file_ != nullptr)
            std::fclose(file_);
        if (!temporary_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary_, ignored);
        }
    }

    bool Open() {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::file_status status = fs::status(target_, error);
        if (fs::is_directory(status))
            return Cannot("is a directory");
        // Written in place, so temporary_ stays empty and Finish has nothing to rename.
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            file_ = std::fopen(target_.c_str(), "wb");
            return file_ != nullptr || Cannot(std::strerror(errno));
        }
        // Remembered because the temporary file starts with default permissions; Finish gives it
        // those of the file it replaces.
        if (fs::exists(status))
            permissions_ = status.permissions();
        // A name no other call takes: the process's calls are counted, and
        // the clock tells processes apart; "x" refuses a name that exists.
        static std::atomic<uint64_t> calls{0};
        const auto clock =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // Only a taken name is worth another try; any other error ends the loop. A clock plus
        // count of 123456789012 keeps its last eight digits, giving "out.svg.tmp-56789012". The
        // name sits beside the target, so the rename stays within one directory.
        for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
            const std::string name =
                target_ + ".tmp-" + std::to_string((clock + calls++) % 100000000);
            file_ = OpenNew(name);
            if (file_ != nullptr)
                temporary_ = name;
            else if (errno != EEXIST)
                break;
        }
        return file_ != nullptr || Cannot(std::strerror(errno));
    }

    bool Write(const char *data, size_t size) override {
        if (file_ == nullptr)
            return false;
        if (std::fwrite(data, 1, size, file_) == size)
            return true;
        return Cannot(std::strerror(errno));
    }

    // Closes the file in either case, but moves it into place only when keep is set and all bytes
    // got out. With keep false, flush and close errors are ignored, since the file is to be
    // dropped.
    bool Finish(bool keep) override {
        namespace fs = std::filesystem;
        bool ok = file_ != nullptr;
        if (file_ != nullptr) {
            // Cleared so that an errno left by some earlier call is not given as the reason.
            errno = 0;
            const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
            // Saved before fclose, which may set errno itself. The flush's reason wins over the
            // close's.
            const int flushError = errno;
            const bool closed = std::fclose(file_) == 0;
            file_ = nullptr;
            if (keep && (!flushed || !closed))
                ok = Cannot(std::strerror(flushError != 0 ? flushError : errno));
        }
        // A temporary name still set at this return is removed by the destructor.
        if (temporary_.empty() || !keep || !ok)
            return ok;
        std::error_code error;
        // Done before the rename, so the target does not appear with the wrong permissions first.
        // Only the rename's outcome decides whether the call succeeds.
        if (permissions_)
            fs::permissions(temporary_, *permissions_, error);
        fs::rename(temporary_, target_, error);
        if (error)
            return Cannot(error.message());
        // The file now goes by the target's name, so the destructor must have nothing left to
        // remove.
        temporary_.clear();
        return true;
    }

private:
    // The constant false lets callers record the reason and return in one expression.
    bool Cannot(const std::string &why) {
        Failed(WMFS_CONVERT_WRITE, "cannot write " + target_ + ": " + why);
        return false;
    }

    std::string target_;
    std::string temporary_;
    std::FILE *file_ = nullptr;
    std::optional<std::filesystem::perms> permissions_;
};

// The input's file as the filter reads it, telling the progress routine
// each time another 1/64 of it has been read.
class WatchedFile final : public host::HostFileObject {
public:
    // The step is at least 1, so next_ moves on even for tiny files: 6400 bytes give a step of
    // 100, while 30 bytes would give 0 and get 1.
    WatchedFile(host::HostFileObject &inner, wmfs_progress_fn progress, void *user)
        : inner_(inner), progress_(progress), user_(user),
          step_(std::max<uint32_t>(1, inner.size() / 64)) {}
    uint32_t size() const override { return inner_.size(); }

protected:
    uint32_t ReadAt(uint32_t position, void *buffer, uint32_t count) override {
        const uint32_t got = inner_.Peek(position, buffer, count);
        const uint32_t reached = position + got;
        // With a step of 100, a read reaching 40 is reported and the next report waits for 140.
        // Reads after a seek backwards stay below next_ and are not reported. Reaching the full
        // size is left to End.
        if (reached >= next_ && reached < size()) {
            progress_(user_, reached, size());
            next_ = reached + step_;
        }
        return got;
    }

private:
    host::HostFileObject &inner_;
    wmfs_progress_fn progress_;
    void *user_;
    uint32_t step_;
    uint32_t next_ = 0;
};

// Returns false so that Begin can fail in one statement.
bool BadArgument(Call &call, const char *why) {
    call.result.Fail(WMFS_CONVERT_BAD_ARGUMENT, why);
    return false;
}

} // namespace

Call::~Call() = default;

// Checks everything before it opens anything, and opens the output last, so a bad option or
// unreadable input creates no file. On false the result already holds the status and message, and
// RunCall runs neither body nor End.
bool Begin(Call &call, const wmfs_source *source, const wmfs_options *options,
           const wmfs_sink *sink) {
    wmfs_options_init(&call.options);
    if (options != nullptr) {
        // A struct_size smaller than the field itself cannot have come from wmfs_options_init.
        if (options->struct_size < sizeof(uint32_t))
            return BadArgument(call, "the options were not made with wmfs_options_init");
        // A caller built against a shorter struct gets the defaults for the rest.
        std::memcpy(&call.options, options,
                    std::min<size_t>(options->struct_size, sizeof call.options));
        // The copy brought the caller's size along. A longer struct was cut to the fields known
        // here, so the size is set back to match.
        call.options.struct_size = sizeof call.options;
    }
    const wmfs_options &o = call.options;
    if (source == nullptr || (source->bytes == nullptr && source->path == nullptr))
        return BadArgument(call, "no source: neither bytes nor a path");
    if (o.extended > WMFS_EXTENDED_AUTO)
        return BadArgument(call, "extended is not 0, 1 or WMFS_EXTENDED_AUTO");
    if (o.break_policy != WMFS_BREAK_EVERY_RECORD && o.break_policy != WMFS_BREAK_AT_END_ONLY)
        return BadArgument(call, "not a break policy");
    if (o.file_type != 0 && o.file_type != FILE_TYPE_WORD_METAFILE &&
        o.file_type != FILE_TYPE_WORD6_PICTURE && o.file_type != FILE_TYPE_WINDOWS_METAFILE)
        return BadArgument(call, "file type is not one of 0, 5000, 5006, 1508");
    if (sink != nullptr && sink->path != nullptr && sink->write != nullptr)
        return BadArgument(call, "the sink names both a path and a write function");

    std::string error;
    if (!FilterEntryPoints(&call.api, &error)) {
        call.result.Fail(WMFS_CONVERT_REFUSED, error);
        return false;
    }

    host::InputOptions input;
    if (o.file_type != 0)
        input.fileType = o.file_type;
    input.maxStdinBytes = o.max_stdin_bytes;
    if (source->bytes != nullptr)
        call.input =
            host::OpenInput(source->bytes, source->size,
                            source->name != nullptr ? source->name : "input", input, &error);
    else
        call.input = host::OpenInput(source->path, input, &error);
    if (!call.input) {
        call.result.Fail(WMFS_CONVERT_INPUT, error);
        return false;
    }
    // The caller's name replaces the path in what is reported, but only after the file has been
    // opened by its real path.
    if (source->name != nullptr)
        call.input->path = source->name;
    // The wrapper keeps a reference to the input's file, so call.input must not be replaced while
    // it is in use.
    if (o.progress != nullptr)
        call.watched =
            std::make_unique<WatchedFile>(*call.input->file, o.progress, o.progress_user);

    // Exactly one output is chosen: a path, a callback, or otherwise the buffer inside the result.
    // A sink that names neither counts as no sink.
    if (sink != nullptr && sink->path != nullptr) {
        auto path = std::make_unique<PathOutput>(sink->path);
        if (!path->Open()) {
            call.result.Fail(path->status(), path->error());
            return false;
        }
        call.output = std::move(path);
    } else if (sink != nullptr && sink->write != nullptr) {
        call.output = std::make_unique<CallbackOutput>(sink->write, sink->user);
    } else {
        call.output = std::make_unique<BufferOutput>(call.result.output);
    }
    return true;
}

void WriteFailed(Call &call, const std::string &fallback) {
    const std::string &why = call.output->error();
    call.result.Fail(call.output->status(), why.empty() ? fallback : why);
}

// Runs once body has returned, even if it set a failure. The last progress report is sent here,
// total of total, whatever the filter actually read.
void End(Call &call) {
    if (call.input && call.options.progress != nullptr) {
        const uint32_t total = call.input->file->size();
        call.options.progress(call.options.progress_user, total, total);
    }
    if (!call.output)
        return;
    const int status = call.result.status;
    // A picture cut short is still delivered, so CUT keeps the file as OK does; with other
    // statuses the target is not replaced.
    const bool keep = status == WMFS_CONVERT_OK || status == WMFS_CONVERT_CUT;
    // A failure to finish changes the status only when the output was wanted. Otherwise it would
    // hide the error that came first.
    if (!call.output->Finish(keep) && keep)
        call.result.Fail(call.output->status(), call.output->error());
}

void AddFileWarnings(Call &call) {
    if (call.options.warnings != 0 && call.input)
        call.result.warnings.Merge(host::FileWarnings(*call.input));
}

} // namespace wmfs::convert
