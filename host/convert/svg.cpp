// wmfs_convert_svg: the picture drawn by the SVG host, written as it is made.
#include "convert.h"
#include "output_sink.h"
#include "wmfslice_svg/render.h"

namespace wmfs::convert {

// The public header repeats these limits as plain numbers for C callers. A change on one side
// alone stops the build here.
static_assert(WMFS_DEFAULT_MAX_DECODED_PIXELS == svg::kDefaultMaxDecodedPixels);
static_assert(WMFS_DEFAULT_MAX_SVG_BYTES == svg::kDefaultMaxSvgBytes);
static_assert(WMFS_DEFAULT_MAX_STDIN_BYTES == host::kDefaultMaxStdinBytes);

// Draws into whatever sink it is given and sets the status and warnings of the result. The caller
// supplies writeFailed because only it knows what its sink writes to.
void ConvertSvg(Call &call, uint64_t maxSvgBytes, svg::Sink &sink,
                const std::function<void()> &writeFailed) {
    const wmfs_options &o = call.options;
    const host::Input &input = *call.input;
    svg::RenderOptions render;
    render.fileType = input.fileType;
    render.extended = call.Extended(true);
    render.maxDecodedPixels = o.max_decoded_pixels;
    render.maxSvgBytes = maxSvgBytes;
    render.devicePixels = o.device_pixels;
    if (input.placeable) {
        const host::PlaceableHeader &p = *input.placeable;
        render.placeable = svg::PlaceableFrame{p.left, p.top, p.right, p.bottom, p.unitsPerInch};
    }
    const svg::RenderResult result = svg::RenderSvg(call.file(), render, sink, call.api);
    wmfs_result &out = call.result;
    // The order matters, as the first match sets the status. A refused stream also announces no
    // picture, and a failed write or a spent budget can also leave the picture unended; testing
    // ended sooner would hide the real cause.
    if (result.openStatus != WMFS_STATUS_OK)
        out.Fail(WMFS_CONVERT_REFUSED,
                 "the filter refused the stream (status " + Hex4(result.openStatus) + ")");
    else if (!result.pictureAnnounced)
        out.Fail(WMFS_CONVERT_INCOMPLETE, "the filter announced no picture");
    else if (result.writeFailed)
        writeFailed();
    else if (result.budgetPassed != svg::Budget::None)
        out.Fail(WMFS_CONVERT_CUT, "picture cut short: " + result.cutNote);
    else if (!result.ended)
        out.Fail(WMFS_CONVERT_INCOMPLETE, "the filter did not reach the end of the picture");
    // The file's own warnings go in before the renderer's. Kinds are added up by name: 2 from the
    // file and 3 from the renderer make 5.
    if (o.warnings != 0) {
        AddFileWarnings(call);
        out.warnings.lines.insert(out.warnings.lines.end(), result.warnings.begin(),
                                  result.warnings.end());
        for (const auto &[kind, count] : result.warningKinds)
            out.warnings.kinds[kind] += count;
    }
}

} // namespace wmfs::convert

extern "C" int wmfs_convert_svg(const wmfs_source *source, const wmfs_options *options,
                                const wmfs_sink *sink, wmfs_result **result) {
    using namespace wmfs::convert;
    // There is no argument check of its own; what Begin tests is enough here.
    return RunCall(result, source, options, sink, nullptr, [](Call &call) {
        OutputSink out(*call.output);
        ConvertSvg(call, call.options.max_svg_bytes, out,
                   [&] { WriteFailed(call, "the SVG could not be written"); });
    });
}
