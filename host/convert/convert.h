// The conversion library's insides, shared by its calls: the result, the
// input opened from a source, the output made from a sink, and the filter's
// entry points. Nothing here is exported; the C functions of
// wmfslice/wmfslice_svg.h are.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "wmfslice/wmfslice_svg.h"
#include "wmfslice_host/filter_api.h"
#include "wmfslice_host/input.h"

namespace wmfs::svg {
class Sink;
}

namespace wmfs::convert {

// The output of a call as it is made. Write returns false once the output
// cannot take more; error() then says why, as the result's error text.
class Output {
public:
    virtual ~Output() = default;
    virtual bool Write(const char *data, size_t size) = 0;
    // After the call: puts a path's file into place when keep, else
    // removes what was written beside it. False with error() set when that
    // failed.
    virtual bool Finish(bool keep) {
        (void)keep;
        return true;
    }
    // Why the last Write or Finish failed; "" when only the caller's
    // callback refused the bytes.
    const std::string &error() const { return error_; }
    int status() const { return status_; }

protected:
    void Failed(int status, std::string error) {
        status_ = status;
        error_ = std::move(error);
    }

private:
    int status_ = WMFS_CONVERT_WRITE;
    std::string error_;
};

// A buffer that the library allocates with malloc, so that the caller can
// take it and free it with wmfs_free.
struct Buffer {
    char *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool present = false; // the sink asked for a buffer
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer();
    bool Append(const char *bytes, size_t count);
};

} // namespace wmfs::convert

struct wmfs_result {
    int status = WMFS_CONVERT_OK;
    std::string error;
    wmfs::host::Warnings warnings;
    std::string summary;
    wmfs::convert::Buffer output;

    void Fail(int code, std::string text) {
        status = code;
        error = std::move(text);
    }
};

namespace wmfs::convert {

// The filter the calls drive: on Windows wmfslice.dll beside the program,
// loaded at run time and taken by name, as a Windows host meets it; else
// the library this one is linked with. False with the reason.
bool FilterEntryPoints(host::FilterApi *api, std::string *error);

// What every call holds: its options with the defaults filled in, the
// input, the output and the file the filter reads through (the input's own,
// or one that tells the progress routine how far it has come).
struct Call {
    explicit Call(wmfs_result &r) : result(r) {}
    ~Call();
    wmfs_result &result;
    wmfs_options options{};
    host::FilterApi api{};
    std::unique_ptr<host::Input> input;
    std::unique_ptr<Output> output;
    std::unique_ptr<host::HostFileObject> watched;

    host::HostFileObject &file() { return watched ? *watched : *input->file; }
    // 1 or 0 for extended, WMFS_EXTENDED_AUTO taken as automatic.
    bool Extended(bool automatic) const {
        return options.extended == WMFS_EXTENDED_AUTO ? automatic : options.extended != 0;
    }
};

// Checks the arguments, takes the options, loads the filter, opens the
// input and makes the output. False with the result's status and error set.
bool Begin(Call &call, const wmfs_source *source, const wmfs_options *options,
           const wmfs_sink *sink);
// Ends the call: the last progress report, the output kept or dropped by
// the result's status (a path is put into place for OK and CUT), and a
// write failure there turned into the result's status.
void End(Call &call);
// When writing failed during the call: the output's status and error.
void WriteFailed(Call &call, const std::string &fallback);
// The file's own warnings (the notes of opening and the record walk), when
// the options ask for warnings.
void AddFileWarnings(Call &call);

// Runs body on a fresh result and hands the result out: no exception leaves
// it (std::bad_alloc becomes WMFS_CONVERT_NO_MEMORY).
int Run(wmfs_result **out, const std::function<void(wmfs_result &)> &body);
// One call of the interface: Begin, body, End, on a fresh result through
// Run. argumentError, when set, checks the call's own arguments (a format,
// drawing options) before anything is opened: what it returns, unless "",
// fails the call with WMFS_CONVERT_BAD_ARGUMENT, and body is not run.
int RunCall(wmfs_result **out, const wmfs_source *source, const wmfs_options *options,
            const wmfs_sink *sink, const std::function<std::string()> &argumentError,
            const std::function<void(Call &)> &body);

// The picture's SVG as wmfs_convert_svg makes it, written into sink with a
// budget of maxSvgBytes (0: the renderer's default), and the result's status
// and warnings set from it; writeFailed sets the status when the sink took
// no more.
void ConvertSvg(Call &call, uint64_t maxSvgBytes, svg::Sink &sink,
                const std::function<void()> &writeFailed);

// "0x0102".
std::string Hex4(uint32_t value);

} // namespace wmfs::convert
