// The SVG host: drives one metafile through the filter as a viewing engine
// would and turns what the filter reports into an SVG picture, written out as
// the records arrive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wmfslice/wmfslice.h"
#include "wmfslice_host/filter_api.h"
#include "wmfslice_host/host_file.h"

namespace wmfs::svg {

// Where the SVG text goes. Write returns false when the bytes could not be
// written; the renderer then stops writing and reports it.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Write(const char *data, size_t size) = 0;
};

class FileSink final : public Sink {
public:
    explicit FileSink(std::FILE *file) : file_(file) {}
    bool Write(const char *data, size_t size) override;

private:
    std::FILE *file_;
};

class StringSink final : public Sink {
public:
    bool Write(const char *data, size_t size) override;
    std::string text;
};

// The frame of a placeable file, from its 22-byte header: bounds in the
// picture's logical units and how many of them make an inch.
struct PlaceableFrame {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t unitsPerInch = 0;
};

// What one picture may cost. A budget of 0 takes the default below, so
// that a host that never sets one is still bounded; kNoLimit lifts it.
inline constexpr uint64_t kNoLimit = UINT64_MAX;
// The defaults lie far above what real pictures need (docs/svg-host.md).
// Pixels decoded from bitmaps, all of a picture's together. A run-length
// bitmap counts every pixel it declares, since it is decoded whole.
inline constexpr uint64_t kDefaultMaxDecodedPixels = uint64_t{1} << 27;
// Bytes of SVG text.
inline constexpr uint64_t kDefaultMaxSvgBytes = uint64_t{1} << 28;

struct RenderOptions {
    uint16_t fileType = FILE_TYPE_WORD_METAFILE;
    std::optional<PlaceableFrame> placeable;
    uint64_t maxDecodedPixels = 0;
    uint64_t maxSvgBytes = 0;
    // Installs the extension routines, for what the contract passes over
    // (clipping, saved states, raster operations, character widths...).
    bool extended = true;
    // The device that hairlines, dashes, hatching and pixels are drawn for:
    // this many device pixels on the picture's longer side (0: 640).
    uint32_t devicePixels = 0;
};

// The budget a picture passed. Past it the SVG is closed where it stands,
// with a comment that says so, and the picture is not read further.
enum class Budget { None, DecodedPixels, SvgBytes };

struct RenderResult {
    uint16_t openStatus = 0;
    bool pictureAnnounced = false; // SetPictureHeader came, so an SVG was written
    bool ended = false;            // the end of the picture was reported
    bool writeFailed = false;
    size_t slices = 0;
    uint64_t elements = 0; // drawing elements written
    uint64_t decodedPixels = 0;
    uint64_t svgBytes = 0;
    Budget budgetPassed = Budget::None;
    std::string cutNote; // where and why the picture was cut, as its comment says
    // One line each; repeated kinds are counted rather than listed again.
    std::vector<std::string> warnings;
    std::map<std::string, size_t> warningKinds; // every warning counted, by kind
};

// Runs the whole call order over file and writes the SVG to out. The bitmap
// ranges that the filter declares are read from the same file.
RenderResult RenderSvg(host::HostFileObject &file, const RenderOptions &options, Sink &out,
                       const host::FilterApi &api = host::LinkedApi());

} // namespace wmfs::svg
