/* libwmf's scan pass over a file, for the comparison: the metafile read and
 * interpreted once without drawing.  wmfslice-libwmf-scan FILE */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <libwmf/api.h>
#include <libwmf/svg.h>

/* The four printed fields have the layout of wmfslice-bench, with 0 standing for the byte count
   and the check. */
int main(int argc, char **argv) {
    wmfAPI *api = NULL;
    wmfAPI_Options options;
    wmfD_Rect bbox;
    struct timespec start, end;
    wmf_error_t err;

    if (argc != 2) {
        fprintf(stderr, "usage: wmfslice-libwmf-scan FILE\n");
        return 2;
    }
    memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    /* The clock starts before the API is created, so the library's own set-up is timed along with
       opening and scanning. */
    clock_gettime(CLOCK_MONOTONIC, &start);
    err = wmf_api_create(
        &api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG,
        &options);
    if (err != wmf_E_None) {
        fprintf(stderr, "wmfslice-libwmf-scan: cannot create the API\n");
        return 1;
    }
    err = wmf_file_open(api, argv[1]);
    /* A failed open skips the scan, and both failures reach the one check below, after the API has
       been destroyed. */
    if (err == wmf_E_None)
        err = wmf_scan(api, 0, &bbox);
    clock_gettime(CLOCK_MONOTONIC, &end);
    wmf_api_destroy(api);
    if (err != wmf_E_None) {
        fprintf(stderr, "wmfslice-libwmf-scan: scan failed (%d)\n", (int)err);
        return 1;
    }
    /* The nanosecond difference may be negative: from 1.9 s to 3.1 s gives 2 - 0.8 = 1.2. */
    printf("libwmf-scan 0 %.6f 0\n",
           (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}
