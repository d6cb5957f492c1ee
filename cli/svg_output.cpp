#include "svg_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "wmfslice_host/input.h"

namespace wmfs::cli {
namespace {

// What the signal thread and the writers share. Never destroyed: the
// signal thread may still wait on it while the process exits.
struct Shared {
    std::mutex mutex;
    std::set<std::string> temporaries; // made and not yet renamed or removed
    std::function<void(int)> report;   // of the StopGuard that lives
    std::once_flag started;
    sigset_t signals{};
};

Shared &State() {
    static Shared *shared = new Shared;
    return *shared;
}

[[noreturn]] void WaitForSignals() {
    Shared &shared = State();
    for (;;) {
        int signal = 0;
        if (sigwait(&shared.signals, &signal) != 0)
            continue;
        // Kept locked until the end: no writer puts a file into place, or
        // begins one, after this.
        shared.mutex.lock();
        for (const std::string &temporary : shared.temporaries)
            ::unlink(temporary.c_str());
        if (shared.report)
            shared.report(signal);
        std::fflush(stderr);
        ::_exit(128 + signal);
    }
}

void StartSignalThread() {
    Shared &shared = State();
    sigemptyset(&shared.signals);
    bool any = false;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue; // ignored by whoever started the tool (nohup, a background job)
        sigaddset(&shared.signals, signal);
        any = true;
    }
    if (!any)
        return;
    // This thread and every thread made after it keep the signals blocked:
    // they arrive only at sigwait.
    ::pthread_sigmask(SIG_BLOCK, &shared.signals, nullptr);
    std::thread(WaitForSignals).detach();
}

// The mode a new file gets: 0666 less the umask, as open(2) would give.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string CannotWrite(const std::string &target, int error) {
    return "cannot write " + target + ": " + std::strerror(error);
}

} // namespace

bool DescriptorSink::Write(const char *data, size_t size) {
    while (size > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            error_ = errno;
        } else if (n == 0) {
            error_ = EIO;
        }
    }
    return error_ == 0;
}

std::optional<FileId> IdOf(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

std::optional<FileId> IdOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

std::optional<FileId> InputId(const std::string &input) {
    return input == host::kStandardInput ? IdOf(STDIN_FILENO) : IdOf(input);
}

std::optional<size_t> InputAt(const std::string &target,
                              const std::vector<std::optional<FileId>> &inputs) {
    const std::optional<FileId> id = IdOf(target);
    if (!id)
        return std::nullopt;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i] == id)
            return i;
    return std::nullopt;
}

StopGuard::StopGuard(std::function<void(int signal)> report) {
    NewFileMode(); // umask is read and set back before any other thread runs
    Shared &shared = State();
    std::call_once(shared.started, StartSignalThread);
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.report = std::move(report);
}

StopGuard::~StopGuard() {
    Shared &shared = State();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.report = nullptr;
}

std::unique_lock<std::mutex> LockOutputs() { return std::unique_lock<std::mutex>(State().mutex); }

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
    }
}

namespace {

// The target opened at the first bytes: straight for a device or a pipe,
// else a temporary file beside it.
class TargetSink final : public Output {
public:
    explicit TargetSink(const std::string &target) : target_(target) {}
    ~TargetSink() override { Drop(); }

    bool Write(const char *data, size_t size) override {
        if (!opened_ && !Open())
            return false;
        if (!descriptor_.Write(data, size))
            error_ = "cannot write " + target_ + ": " + std::strerror(descriptor_.error());
        return error_.empty();
    }

    // Puts the file into place when rendered, else removes it; why that
    // failed, "" when it did not.
    std::string Finish(bool rendered) {
        if (rendered && !opened_)
            Open(); // a picture of no bytes is still a file
        if (fd_ >= 0) {
            const int closed = ::close(fd_);
            const int closeError = errno;
            fd_ = -1;
            if (closed != 0 && error_.empty())
                error_ = CannotWrite(target_, closeError);
        }
        Shared &shared = State();
        if (!temporary_.empty()) {
            shared.temporaries.erase(temporary_);
            if (rendered && error_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0)
                error_ = CannotWrite(target_, errno);
            if (!rendered || !error_.empty())
                ::unlink(temporary_.c_str());
            temporary_.clear();
        }
        return error_;
    }

private:
    bool Open() {
        opened_ = true;
        mode_t mode = NewFileMode();
        // Only a regular file is replaced by renaming: a device or a pipe
        // (/dev/null, /dev/stdout, a FIFO) is written straight into.
        struct stat existing {};
        const bool exists = ::stat(target_.c_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) {
            error_ = "cannot write " + target_ + ": is a directory";
            return false;
        }
        if (exists && !S_ISREG(existing.st_mode)) {
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
            if (fd_ < 0)
                error_ = CannotWrite(target_, errno);
        } else {
            std::string temporary = target_ + ".tmp-XXXXXX";
            {
                auto lock = LockOutputs();
                fd_ = ::mkstemp(temporary.data());
                if (fd_ < 0) {
                    error_ = CannotWrite(target_, errno);
                    return false;
                }
                State().temporaries.insert(temporary);
            }
            temporary_ = temporary;
            // mkstemp makes it 0600. A file replaced keeps its permissions;
            // its set-id and sticky bits are not carried over to the new one.
            if (exists)
                mode = existing.st_mode & 0777;
            ::fchmod(fd_, mode);
        }
        descriptor_ = DescriptorSink(fd_);
        return fd_ >= 0;
    }

    // After a throw: nothing is left behind.
    void Drop() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!temporary_.empty()) {
            auto lock = LockOutputs();
            State().temporaries.erase(temporary_);
            ::unlink(temporary_.c_str());
        }
    }

    std::string target_;
    bool opened_ = false;
    int fd_ = -1;
    DescriptorSink descriptor_{-1};
    std::string temporary_;
    std::string error_;
};

} // namespace

void WriteOutput(const std::string &target, const std::function<bool(Output &sink)> &render,
                 const std::function<void(const std::string &writeError)> &put) {
    TargetSink sink(target);
    const bool rendered = render(sink);
    auto lock = LockOutputs();
    put(sink.Finish(rendered));
}

} // namespace wmfs::cli
