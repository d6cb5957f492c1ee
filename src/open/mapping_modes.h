#pragma once

#include <cstdint>

namespace wmfs {

// Logical units per inch of the fixed mapping modes 1-6 (the metric modes
// at 256 and 2560, not 254 and 2540); 0 for the scalable and unknown modes.
inline constexpr uint32_t FixedModeUnitsPerInch(int16_t mode) {
    switch (mode) {
    case 1: return 1440; // MM_TEXT
    case 2: return 256;  // MM_LOMETRIC
    case 3: return 2560; // MM_HIMETRIC
    case 4: return 100;  // MM_LOENGLISH
    case 5: return 1000; // MM_HIENGLISH
    case 6: return 1440; // MM_TWIPS
    default: return 0;
    }
}

inline constexpr bool IsScalableMode(uint16_t mode) { return mode == 7 || mode == 8; }

} // namespace wmfs
