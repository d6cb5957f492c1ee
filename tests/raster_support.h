// For the png and pdf tests: PNG files read back as RGBA.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "svg_support.h"

namespace wmfs::rastertest {

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// PNG bytes as RGBA; empty when they do not decode.
inline svgtest::Image DecodePng(const std::string &png) {
    return svgtest::DecodePng(std::vector<uint8_t>(png.begin(), png.end()));
}

inline svgtest::Image ReadPng(const std::string &path) { return DecodePng(ReadFile(path)); }

// The red, green, blue and alpha of the pixel at (x, y).
inline std::vector<uint8_t> PixelAt(const svgtest::Image &image, uint32_t x, uint32_t y) {
    const auto at = image.rgba.begin() + 4 * (static_cast<size_t>(y) * image.width + x);
    return {at, at + 4};
}

} // namespace wmfs::rastertest
