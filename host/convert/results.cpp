// The results of the calls, their statuses and the options' defaults.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include "convert.h"

namespace wmfs::convert {

// The block comes from realloc, so free is its match. After wmfs_result_take_output the pointer is
// null and this does nothing.
Buffer::~Buffer() { std::free(data); }

// Adds bytes at the end, growing the block when needed. On false the earlier contents, size and
// capacity are unchanged.
bool Buffer::Append(const char *bytes, size_t count) {
    if (count > capacity - size) {
        // Keeps size + count from wrapping round to a small number, which would make the copy
        // overrun the block.
        if (count > SIZE_MAX / 2 - size)
            return false;
        // Doubling keeps repeated small appends cheap. With size 4000 and capacity 4096, adding
        // 200 bytes takes the largest of 4200, 8192 and 4096, so 8192; a first append of 10 bytes
        // takes 4096.
        const size_t wanted = std::max<size_t>({size + count, capacity * 2, 4096});
        void *grown = std::realloc(data, wanted);
        // A failed realloc leaves the old block valid, and data still owns it.
        if (grown == nullptr)
            return false;
        data = static_cast<char *>(grown);
        capacity = wanted;
    }
    // An empty first append leaves data null, which memcpy must not be given even for zero bytes.
    if (count != 0)
        std::memcpy(data + size, bytes, count);
    size += count;
    return true;
}

// The barrier between C++ and the C callers: exceptions from body become statuses here and do not
// cross it. With out given, the caller owns the result and releases it with wmfs_result_free; with
// out null it is deleted here.
int Run(wmfs_result **out, const std::function<void(wmfs_result &)> &body) {
    if (out != nullptr)
        *out = nullptr;
    wmfs_result *result = new (std::nothrow) wmfs_result;
    if (result == nullptr)
        return WMFS_CONVERT_NO_MEMORY;
    try {
        body(*result);
    } catch (const std::bad_alloc &) {
        result->Fail(WMFS_CONVERT_NO_MEMORY, "out of memory");
    } catch (const std::exception &e) {
        result->Fail(WMFS_CONVERT_INTERNAL, std::string("failed inside the library: ") + e.what());
    } catch (...) {
        result->Fail(WMFS_CONVERT_INTERNAL, "failed inside the library");
    }
    // The summary is an extra. If memory runs out while making it, it is left empty and the status
    // of the call stands.
    try {
        if (result->warnings.count() != 0)
            result->summary = result->warnings.Summary();
    } catch (const std::bad_alloc &) {
        result->summary.clear();
    }
    // Read now, because the result may be deleted before the return.
    const int status = result->status;
    if (out != nullptr)
        *out = result;
    else
        delete result;
    return status;
}

// Runs the steps common to the calls: argument check, Begin, body, End. End is skipped when Begin
// fails or body throws; the Call's destruction then has to release what was opened. The Call lives
// inside the lambda, so it is gone before Run builds the summary and hands the result out.
int RunCall(wmfs_result **out, const wmfs_source *source, const wmfs_options *options,
            const wmfs_sink *sink, const std::function<std::string()> &argumentError,
            const std::function<void(Call &)> &body) {
    return Run(out, [&](wmfs_result &result) {
        if (argumentError) {
            std::string error = argumentError();
            if (!error.empty()) {
                result.Fail(WMFS_CONVERT_BAD_ARGUMENT, std::move(error));
                return;
            }
        }
        Call call(result);
        if (!Begin(call, source, options, sink))
            return;
        body(call);
        End(call);
    });
}

// Four digits is the minimum, not a limit: 26 gives 0x001A and 70000 gives 0x11170. The longest
// result, eight digits, fits the array.
std::string Hex4(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

} // namespace wmfs::convert

extern "C" {

const char *wmfs_status_name(int status) {
    switch (status) {
    case WMFS_CONVERT_OK: return "ok";
    case WMFS_CONVERT_BAD_ARGUMENT: return "bad argument";
    case WMFS_CONVERT_INPUT: return "input";
    case WMFS_CONVERT_REFUSED: return "refused";
    case WMFS_CONVERT_INCOMPLETE: return "incomplete";
    case WMFS_CONVERT_CUT: return "cut";
    case WMFS_CONVERT_WRITE: return "write";
    case WMFS_CONVERT_NO_MEMORY: return "no memory";
    case WMFS_CONVERT_INTERNAL: return "internal";
    case WMFS_CONVERT_UNAVAILABLE: return "unavailable";
    default: return "unknown";
    }
}

const char *wmfs_svg_version(void) { return WMFSLICE_SVG_VERSION; }

// Zeroes the struct, then sets the defaults that are not zero. struct_size tells Begin how many
// bytes the caller's struct really has.
void wmfs_options_init(wmfs_options *options) {
    if (options == nullptr)
        return;
    *options = wmfs_options{};
    options->struct_size = sizeof *options;
    options->extended = WMFS_EXTENDED_AUTO;
    options->warnings = 1;
    options->break_policy = WMFS_BREAK_EVERY_RECORD;
}

void wmfs_draw_options_init(wmfs_draw_options *options, wmfs_draw_format format) {
    if (options == nullptr)
        return;
    *options = wmfs_draw_options{};
    options->struct_size = sizeof *options;
    options->format = format;
    options->dpi = 96;
    // background stays null: white for PNG, transparent for PDF, whatever
    // the format is set to later.
}

// A null result reads as a bad argument, so when no result could be allocated the real status is
// only in the call's return value.
int wmfs_result_status(const wmfs_result *result) {
    return result != nullptr ? result->status : WMFS_CONVERT_BAD_ARGUMENT;
}

// The text belongs to the result and lasts until that is freed. The caller must not free it.
const char *wmfs_result_error(const wmfs_result *result) {
    return result != nullptr ? result->error.c_str() : "";
}

size_t wmfs_result_warning_count(const wmfs_result *result) {
    return result != nullptr ? result->warnings.lines.size() : 0;
}

// Gives null past the last warning, so a caller may simply count up until null comes back.
const char *wmfs_result_warning(const wmfs_result *result, size_t index) {
    if (result == nullptr || index >= result->warnings.lines.size())
        return nullptr;
    return result->warnings.lines[index].c_str();
}

const char *wmfs_result_warning_summary(const wmfs_result *result) {
    return result != nullptr ? result->summary.c_str() : "";
}

size_t wmfs_result_warning_kinds(const wmfs_result *result) {
    return result != nullptr ? result->warnings.kinds.size() : 0;
}

// Walks from the first kind to the index on each call, in the container's own order. The count is
// zeroed up front, so it is 0 whenever null is returned.
const char *wmfs_result_warning_kind(const wmfs_result *result, size_t index, size_t *count) {
    if (count != nullptr)
        *count = 0;
    if (result == nullptr || index >= result->warnings.kinds.size())
        return nullptr;
    auto it = result->warnings.kinds.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    if (count != nullptr)
        *count = it->second;
    return it->first.c_str();
}

// Null means the output went elsewhere or was never set up. An output that exists but holds
// nothing gives an empty string of size 0, as does one already taken.
const char *wmfs_result_output(const wmfs_result *result, size_t *size) {
    if (size != nullptr)
        *size = 0;
    if (result == nullptr || !result->output.present)
        return nullptr;
    if (size != nullptr)
        *size = result->output.size;
    return result->output.data != nullptr ? result->output.data : "";
}

// Hands the block to the caller, who releases it with wmfs_free. Unlike wmfs_result_output, it
// returns null for an empty output, as there is no block to give.
char *wmfs_result_take_output(wmfs_result *result, size_t *size) {
    if (size != nullptr)
        *size = 0;
    if (result == nullptr || result->output.data == nullptr)
        return nullptr;
    char *taken = result->output.data;
    if (size != nullptr)
        *size = result->output.size;
    result->output.data = nullptr;
    // Capacity must drop to zero with the pointer, or a later Append would copy into a block that
    // is no longer there.
    result->output.size = result->output.capacity = 0;
    return taken;
}

void wmfs_result_free(wmfs_result *result) { delete result; }

// Frees with the library's own C runtime, which on Windows may not be the one the caller links.
void wmfs_free(void *buffer) { std::free(buffer); }

} // extern "C"
