// wmfs_draw in a build without librsvg and cairo (Windows, WebAssembly, or
// where pkg-config found neither): the calls are there, and say so.
#include "convert.h"

extern "C" int wmfs_draw_available(void) { return 0; }

extern "C" int wmfs_draw(const wmfs_source *, const wmfs_options *, const wmfs_draw_options *,
                         const wmfs_sink *, wmfs_result **result) {
    return wmfs::convert::Run(result, [](wmfs_result &r) {
        r.Fail(WMFS_CONVERT_UNAVAILABLE,
               "drawing is not in this build: it was built without librsvg and cairo");
    });
}
