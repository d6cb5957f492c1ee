// Record mixes for large benchmark files, deterministic for a given seed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "wmfslice_builder/metafile_builder.h"

namespace wmfs::build {

enum class Mix { Polyline, Small, Text, Bitmap };

// A small generator of our own, so that every platform produces the same file.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    int Range(int low, int high) {
        return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
    }
    int16_t Coord() { return static_cast<int16_t>(Range(0, 10000)); }
    Colour AnyColour() {
        return {static_cast<uint8_t>(Next()), static_cast<uint8_t>(Next()),
                static_cast<uint8_t>(Next()), 0};
    }

private:
    uint64_t state_;
};

// The records that open a file of the mix (window, pen, brush, font).
void StartMix(MetafileBuilder &builder, Mix mix);
// Appends one step of the mix: a drawing record or a little object churn.
void AddMixStep(MetafileBuilder &builder, Mix mix, Random &random);
// The object count the header of a file of the mix announces.
uint16_t MixObjects(Mix mix);

// Writes a metafile of at least target bytes to path: front (a placeable
// header, or nothing), the metafile header, the records the builder holds,
// then those of step() called until the file is large enough, and the end
// record. The records go out in pieces, so memory stays small; the header
// is written last, when the sizes are known. False when the file could not
// be written (errno says why).
bool WriteLargeMetafile(const char *path, uint64_t target, const std::vector<uint8_t> &front,
                        uint16_t objects, MetafileBuilder &builder,
                        const std::function<void()> &step);

// A file size in bytes with an optional K, M or G suffix (powers of ten),
// below 4 GiB as a metafile's size field requires.
bool ParseFileSize(const char *text, uint64_t &size);

} // namespace wmfs::build
