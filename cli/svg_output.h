// The svg command's write path (POSIX): an output is never one of the
// inputs, a regular file is written beside its target and renamed into
// place, a device or a pipe is written straight into, a write failure keeps
// its errno, and SIGINT, SIGTERM or SIGHUP remove the temporary files,
// report what was finished and end the tool with 128 + the signal number.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "conversion.h"

namespace wmfs::cli {

// Writes with write(2) into a descriptor that it does not own; after a
// failure it writes nothing more and keeps the errno of the failure.
class DescriptorSink final : public Output {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    bool Write(const char *data, size_t size) override;
    int error() const { return error_; } // 0 while every write succeeded

private:
    int fd_;
    int error_ = 0;
};

// A file as the system knows it, whichever name or link reaches it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &) const = default;
};
// The file that path names, links followed; nothing when there is none.
std::optional<FileId> IdOf(const std::string &path);
// The file open on a descriptor.
std::optional<FileId> IdOf(int fd);
// The file that an input names: "-" is the standard input.
std::optional<FileId> InputId(const std::string &input);

// The index in inputs of the file that target names, or nothing when
// target names none of them (or nothing at all).
std::optional<size_t> InputAt(const std::string &target,
                              const std::vector<std::optional<FileId>> &inputs);

// Catches SIGINT, SIGTERM and SIGHUP for as long as it lives, on a thread
// of its own (a signal that was ignored when the tool started, as under
// nohup, stays ignored). Made before any other thread starts, so that every
// thread inherits the blocked signals. On a signal that thread takes the
// outputs' lock, removes every temporary file still registered, calls
// report with the signal number and ends the process with 128 + that
// number, the lock still held: no file is renamed into place or begun after
// that, and none is left half-replaced. After the guard, a signal ends the
// tool the same way with nothing to report. One guard at a time.
class StopGuard {
public:
    explicit StopGuard(std::function<void(int signal)> report);
    ~StopGuard();
    StopGuard(const StopGuard &) = delete;
    StopGuard &operator=(const StopGuard &) = delete;
};

// The outputs' lock: held while a file is put into place and its outcome
// recorded, so that a report sees each file either finished or not.
std::unique_lock<std::mutex> LockOutputs();

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string SignalName(int signal);

// Writes an SVG for target. A regular file (or none yet) is replaced by
// renaming a whole temporary file beside it, TARGET.tmp-XXXXXX, registered
// with the StopGuard while it lives, with the permissions of the file it
// replaces or else 0666 less the umask; a device or a pipe is written
// straight into. Both are opened at the first bytes, so that an input that
// cannot be read leaves nothing made and is told as it is. render writes the
// picture into the sink and says whether it succeeded; nothing is put into
// place when it did not. put is called once, under the StopGuard's lock
// (when one lives), with an empty string when the write path failed in
// nothing, else with why: "cannot write TARGET: No space left on device".
void WriteOutput(const std::string &target, const std::function<bool(Output &sink)> &render,
                 const std::function<void(const std::string &writeError)> &put);

} // namespace wmfs::cli
