/* The conversion interface from C: this file is compiled as C, so that the
 * header stays C. Called by test_convert_api.cpp. */
#include <stdlib.h>
#include <string.h>

#include "wmfslice/wmfslice_svg.h"

static int Count(void *user, const char *data, size_t size) {
    (void)data;
    *(size_t *)user += size;
    return 0;
}

/* Converts bytes to SVG twice, into a buffer and through a callback; the
 * status, and in *size the buffer's size when both gave the same count. */
int wmfs_test_convert_from_c(const void *bytes, size_t size, size_t *svgSize) {
    wmfs_source source;
    wmfs_options options;
    wmfs_sink sink;
    wmfs_result *result = NULL;
    size_t taken = 0, counted = 0;
    char *svg;
    int status;

    memset(&source, 0, sizeof source);
    source.bytes = bytes;
    source.size = size;
    source.name = "from C";
    wmfs_options_init(&options);
    options.warnings = 0;
    status = wmfs_convert_svg(&source, &options, NULL, &result);
    svg = wmfs_result_take_output(result, &taken);
    wmfs_result_free(result);
    wmfs_free(svg);
    if (status != WMFS_CONVERT_OK)
        return status;

    memset(&sink, 0, sizeof sink);
    sink.write = Count;
    sink.user = &counted;
    status = wmfs_convert_svg(&source, &options, &sink, NULL);
    *svgSize = counted == taken ? taken : 0;
    return status;
}
