/* The C side of the JavaScript module: one call per command, taking the
 * metafile's bytes and the options as plain numbers, so that the JavaScript
 * side needs no struct layouts. The output goes out through the module's
 * wmfsTake hook as it is made, so the wasm heap holds one chunk of it at a
 * time, never the whole SVG. */
#include <emscripten.h>
#include <stdint.h>
#include <string.h>

#include "wmfslice/wmfslice_svg.h"

EM_JS(int, wmfs_js_take, (const char *data, size_t size),
      { return Module["wmfsTake"](data, size); });

EM_JS(void, wmfs_js_progress, (double done, double total),
      { Module["wmfsProgress"](done, total); });

static int take(void *user, const char *data, size_t size) {
    (void)user;
    return wmfs_js_take(data, size);
}

static void progress(void *user, uint64_t done, uint64_t total) {
    (void)user;
    wmfs_js_progress((double)done, (double)total);
}

/* JavaScript numbers stand for the 64-bit budgets: 0 the default, Infinity
 * none. */
static uint64_t budget(double value) {
    if (!(value > 0))
        return 0;
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return (uint64_t)value;
}

enum { JS_SVG = 0, JS_INFO = 1, JS_TRACE = 2, JS_JSON = 3 };

/* Runs one command over size bytes at bytes. Returns the result, to be read
 * with the wmfs_result_* calls and freed with wmfs_result_free; null only
 * when even that could not be allocated. */
EMSCRIPTEN_KEEPALIVE wmfs_result *wmfs_js_run(int command, const void *bytes, size_t size,
                                              int file_type, int extended, uint32_t device_pixels,
                                              double max_decoded_pixels, double max_svg_bytes,
                                              int break_policy, int want_progress) {
    wmfs_options options;
    wmfs_options_init(&options);
    options.file_type = (uint16_t)file_type;
    if (extended >= 0)
        options.extended = (uint8_t)extended;
    options.device_pixels = device_pixels;
    options.max_decoded_pixels = budget(max_decoded_pixels);
    options.max_svg_bytes = budget(max_svg_bytes);
    options.break_policy = break_policy ? WMFS_BREAK_AT_END_ONLY : WMFS_BREAK_EVERY_RECORD;
    if (want_progress)
        options.progress = progress;

    wmfs_source source;
    memset(&source, 0, sizeof source);
    source.bytes = bytes;
    source.size = size;
    wmfs_sink sink;
    memset(&sink, 0, sizeof sink);
    sink.write = take;

    wmfs_result *result = NULL;
    switch (command) {
    case JS_SVG: wmfs_convert_svg(&source, &options, &sink, &result); break;
    case JS_INFO: wmfs_info(&source, &options, WMFS_INFO_JSON, &sink, &result); break;
    case JS_TRACE: wmfs_calls(&source, &options, WMFS_CALLS_TRACE, &sink, &result); break;
    case JS_JSON: wmfs_calls(&source, &options, WMFS_CALLS_JSON, &sink, &result); break;
    default: break;
    }
    return result;
}
