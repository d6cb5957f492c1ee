// The SVG target's reading of the control bytes, for the fuzzer, its
// replayer and the regression tests alike: byte 0 chooses the file-type code
// as for the filter target, its bit 4 renders with the extension routines
// (RenderOptions::extended), as the filter target installs them, and its
// bit 7 a placeable frame of bytes 1 and 2 (times 16) for the right and
// bottom edges and byte 3 (times 8) for the units per inch, 0 included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wmfslice_fuzz/drive.h"
#include "wmfslice_svg/render.h"

namespace wmfs::fuzz {

// The most SVG bytes a byte of input may give, and what any picture may
// have besides. Real pictures give at most about 10 bytes a byte; a record
// drawn with its attributes (a clipped, opaque text with its font) about 25.
inline constexpr size_t kSvgBytesPerInputByte = 64;
inline constexpr size_t kSvgBytesFixed = size_t{1} << 20;

inline constexpr bool SvgSizeWithinBound(size_t inputBytes, size_t svgBytes) {
    return svgBytes <= kSvgBytesPerInputByte * inputBytes + kSvgBytesFixed;
}

inline svg::RenderOptions SvgOptions(const uint8_t (&control)[kControlBytes]) {
    svg::RenderOptions options;
    options.fileType = ReadControl(control, 1).fileType;
    options.extended = (control[0] & 0x10) != 0;
    if (control[0] & 0x80) {
        svg::PlaceableFrame frame;
        frame.right = static_cast<int16_t>(control[1] * 16);
        frame.bottom = static_cast<int16_t>(control[2] * 16);
        frame.unitsPerInch = static_cast<uint16_t>(control[3] * 8);
        options.placeable = frame;
    }
    return options;
}

} // namespace wmfs::fuzz
