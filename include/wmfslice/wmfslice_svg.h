/* libwmfslice_svg: metafiles to SVG, and the tool's info, trace and json,
 * through one C interface. The same sources build on Linux (a shared
 * library beside libwmfslice.so), on Windows (linked into the tool, the
 * filter taken from wmfslice.dll) and for WebAssembly, and write the same
 * bytes on all three.
 *
 * Every call takes a source (a path or bytes in memory), options and a sink
 * (a path, a write callback, or a buffer the library allocates), and gives a
 * status and, when asked, a result with the error text, the warnings and the
 * buffer. Calls share nothing: any number may run at once on other threads.
 */
#ifndef WMFSLICE_SVG_H
#define WMFSLICE_SVG_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(WMFSLICE_SVG_SHARED)
#if defined(WMFSLICE_SVG_BUILDING)
#define WMFS_SVG_API __declspec(dllexport)
#else
#define WMFS_SVG_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define WMFS_SVG_API __attribute__((visibility("default")))
#else
#define WMFS_SVG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call ends with. The result's error text says more. */
typedef enum wmfs_convert_status {
    WMFS_CONVERT_OK = 0,
    WMFS_CONVERT_BAD_ARGUMENT = 1, /* a null or contradictory argument */
    WMFS_CONVERT_INPUT = 2,        /* the input could not be read: missing, empty, not a metafile */
    WMFS_CONVERT_REFUSED = 3,      /* the filter refused the stream */
    WMFS_CONVERT_INCOMPLETE = 4,   /* no picture announced, or its end never came */
    WMFS_CONVERT_CUT = 5,          /* past a budget: the output is whole up to the cut */
    WMFS_CONVERT_WRITE = 6,        /* the output could not be written */
    WMFS_CONVERT_NO_MEMORY = 7,
    WMFS_CONVERT_INTERNAL = 8,    /* a fault of the library itself, caught at its edge */
    WMFS_CONVERT_UNAVAILABLE = 9  /* not in this build (wmfs_draw without librsvg and cairo) */
} wmfs_convert_status;

/* A short English name of a status ("ok", "input", ...), never null. */
WMFS_SVG_API const char *wmfs_status_name(int status);

/* The library's version, "0.2.0". */
WMFS_SVG_API const char *wmfs_svg_version(void);

/* Where the metafile comes from: bytes when bytes is not null (read where
 * they are, never copied to a file; they must stay put during the call),
 * else the file at path, or the standard input for "-". name is what
 * messages call the input; null takes the path, or "input" for bytes. */
typedef struct wmfs_source {
    const char *path;
    const void *bytes;
    size_t size;
    const char *name;
} wmfs_source;

/* Takes size bytes of output; returns 0 when it took them, anything else to
 * stop the call with WMFS_CONVERT_WRITE. Called as the output is made, so
 * that memory stays constant whatever the output's size. */
typedef int (*wmfs_write_fn)(void *user, const char *data, size_t size);

/* Where the output goes: with path, into that file, written whole beside it
 * and renamed into place (nothing replaces it when the call fails); else
 * through write; with neither, into a buffer in the result
 * (wmfs_result_output). */
typedef struct wmfs_sink {
    const char *path;
    wmfs_write_fn write;
    void *user;
} wmfs_sink;

/* How far a call has read: done of total bytes of the metafile. Called
 * now and then (about every 1/64 of the input, and once at the end), on the
 * thread of the call. */
typedef void (*wmfs_progress_fn)(void *user, uint64_t done, uint64_t total);

/* What the filter answers to a break notice, for trace and json. */
typedef enum wmfs_break_policy {
    WMFS_BREAK_EVERY_RECORD = 0, /* one drawing record per slice */
    WMFS_BREAK_AT_END_ONLY = 1   /* the whole picture in one slice */
} wmfs_break_policy;

typedef enum wmfs_calls_format {
    WMFS_CALLS_TRACE = 0, /* one readable line per host call */
    WMFS_CALLS_JSON = 1   /* JSON Lines: one object per call */
} wmfs_calls_format;

typedef enum wmfs_info_format {
    WMFS_INFO_TEXT = 0, /* the lines of wmfslice info */
    WMFS_INFO_JSON = 1  /* one JSON object with the same facts */
} wmfs_info_format;

#define WMFS_EXTENDED_AUTO 2

/* The budgets that a 0 in the options stands for. */
#define WMFS_DEFAULT_MAX_DECODED_PIXELS ((uint64_t)1 << 27)
#define WMFS_DEFAULT_MAX_SVG_BYTES ((uint64_t)1 << 28)
#define WMFS_DEFAULT_MAX_STDIN_BYTES ((uint64_t)256 << 20)

/* Options of every call. Made with wmfs_options_init, which sets the
 * defaults and struct_size; fields added later go at the end. */
typedef struct wmfs_options {
    uint32_t struct_size;
    /* File-type code handed to the filter: 5000, 5006 or 1508; 0 chooses
     * it from the file (a placeable header is stripped). */
    uint16_t file_type;
    /* 1: the extension routines are installed, for clipping, saved states,
     * raster operations, character widths, viewports and region fills (in
     * wmfs_calls their calls come among the others); 0: the calls of the
     * contract alone. WMFS_EXTENDED_AUTO (the default): 1 for SVG, 0 for
     * wmfs_calls and wmfs_info. */
    uint8_t extended;
    /* 1 (the default): warnings are collected into the result. */
    uint8_t warnings;
    /* The device the SVG host draws hairlines, dashes, hatching and pixels
     * for: this many device pixels on the picture's longer side (0: 640). */
    uint32_t device_pixels;
    /* Budgets of one picture (0: the defaults; UINT64_MAX: none). */
    uint64_t max_decoded_pixels;
    uint64_t max_svg_bytes;
    /* A standard input that cannot seek is kept in memory up to this (0: 256 MiB). */
    uint64_t max_stdin_bytes;
    wmfs_break_policy break_policy;
    /* Told how far the call has read; null: not told. */
    wmfs_progress_fn progress;
    void *progress_user;
} wmfs_options;

WMFS_SVG_API void wmfs_options_init(wmfs_options *options);

/* The outcome of a call beyond its status. */
typedef struct wmfs_result wmfs_result;

WMFS_SVG_API int wmfs_result_status(const wmfs_result *result);
/* One line, "" when the call succeeded. For CUT, where and why. The input's
 * name is not in it, nor in the warnings: "not a metafile (...)", as the
 * tool prints after "wmfslice: NAME: ". */
WMFS_SVG_API const char *wmfs_result_error(const wmfs_result *result);
WMFS_SVG_API size_t wmfs_result_warning_count(const wmfs_result *result);
/* The warning at index (one line each), or null past the end. */
WMFS_SVG_API const char *wmfs_result_warning(const wmfs_result *result, size_t index);
/* "3 warnings: 2 header size, 1 bitmap"; "" without warnings. */
WMFS_SVG_API const char *wmfs_result_warning_summary(const wmfs_result *result);
/* The warnings counted by kind, for a summary over many calls: the number
 * of kinds, and the name of the kind at index (in the order of the summary)
 * with its count in *count, or null past the end. A kind counts every
 * warning of its sort, also those the lines leave out after the first few. */
WMFS_SVG_API size_t wmfs_result_warning_kinds(const wmfs_result *result);
WMFS_SVG_API const char *wmfs_result_warning_kind(const wmfs_result *result, size_t index,
                                                  size_t *count);
/* The output kept in memory when the sink named no path and no write
 * function; its size in *size. The bytes stay the result's. */
WMFS_SVG_API const char *wmfs_result_output(const wmfs_result *result, size_t *size);
/* Takes the output out of the result: a buffer to free with wmfs_free,
 * null when there is none. */
WMFS_SVG_API char *wmfs_result_take_output(wmfs_result *result, size_t *size);
WMFS_SVG_API void wmfs_result_free(wmfs_result *result);
WMFS_SVG_API void wmfs_free(void *buffer);

/* Each call returns its status; with result not null, *result is set to a
 * result (also on failure) that the caller frees (null only when the result
 * itself could not be allocated: WMFS_CONVERT_NO_MEMORY). options may be
 * null for the defaults; sink may be null for a buffer in the result. A
 * path sink is put into place for WMFS_CONVERT_OK and WMFS_CONVERT_CUT. */

/* The picture as SVG, written as it is made. */
WMFS_SVG_API int wmfs_convert_svg(const wmfs_source *source, const wmfs_options *options,
                                  const wmfs_sink *sink, wmfs_result **result);

/* The framing, the headers, what the filter announces, the records by
 * function and what looks wrong. */
WMFS_SVG_API int wmfs_info(const wmfs_source *source, const wmfs_options *options,
                           wmfs_info_format format, const wmfs_sink *sink, wmfs_result **result);

/* The host-call stream, one line per call. */
WMFS_SVG_API int wmfs_calls(const wmfs_source *source, const wmfs_options *options,
                            wmfs_calls_format format, const wmfs_sink *sink, wmfs_result **result);

/* Drawing: the picture's SVG drawn to PNG or PDF by librsvg and cairo in
 * the same process, as the tool's png and pdf draw it. A build without
 * those libraries has the calls too, and wmfs_draw then returns
 * WMFS_CONVERT_UNAVAILABLE. */
typedef enum wmfs_draw_format {
    WMFS_DRAW_PNG = 0,
    WMFS_DRAW_PDF = 1
} wmfs_draw_format;

/* Made with wmfs_draw_options_init, which sets the tool's defaults for the
 * format and struct_size; fields added later go at the end. */
typedef struct wmfs_draw_options {
    uint32_t struct_size;
    wmfs_draw_format format;
    /* The size in pixels (a PDF's pixel is 1/96 inch), 0 for unset. One
     * alone gives the other from the picture's aspect ratio; both stretch
     * the picture to them; neither: the picture's own size times dpi / 96. */
    double width;
    double height;
    double dpi; /* PNG only; 96 by default */
    /* Painted under the picture: "#RRGGBB", "#RGB", "transparent" or a
     * basic CSS colour name. Null: white for PNG, transparent for PDF. */
    const char *background;
    /* PNG: width times height at most (0: 2^26). */
    uint64_t max_raster_pixels;
} wmfs_draw_options;

WMFS_SVG_API void wmfs_draw_options_init(wmfs_draw_options *options, wmfs_draw_format format);

/* 1 when this build draws, else 0. */
WMFS_SVG_API int wmfs_draw_available(void);

/* The picture as PNG or PDF, written as cairo makes it. Its SVG is made as
 * by wmfs_convert_svg, with a max_svg_bytes of 0 standing for 64 MiB here,
 * since librsvg holds the whole picture in memory. draw may be null for a
 * PNG with the defaults. */
WMFS_SVG_API int wmfs_draw(const wmfs_source *source, const wmfs_options *options,
                           const wmfs_draw_options *draw, const wmfs_sink *sink,
                           wmfs_result **result);

#ifdef __cplusplus
}
#endif

#endif
