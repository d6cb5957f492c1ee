// The code pages of the font character sets, as tables generated from the C
// library's iconv by scripts/generate-code-pages.py (code_page_tables.cpp).
#pragma once

#include <cstdint>

namespace wmfs::svg::code_pages {

// A code page of one byte a character: below 0x80 ASCII, above it high[b - 0x80].
struct SingleBytePage {
    uint8_t charSet;
    const char *name; // iconv's name
    char16_t high[128];
};

// A code page of one or two bytes a character. A byte alone is single[b]
// (U+FFFD where it makes no character alone). Where a row exists for a lead
// byte and gives the byte after it a code point, the two bytes are that
// character instead. The rows are the bytes kRows[rowsBegin, rowsBegin +
// rowsSize): each row is its lead byte, the first trail byte with a
// character, then tokens that walk the trail bytes on from there:
//   0x00        the row ends: the trail bytes left make no character;
//   0x01..0x0F  that many trail bytes make no character;
//   0x10..0x2F  (token - 0x0F) trail bytes take the code points following the
//               previous one;
//   0x30..0x9F  one trail byte takes the previous code point + token - 0x68;
//   0xA0..0xFE  and a byte b: one takes the previous + ((token - 0xA0) << 8 | b) - 12160;
//   0xFF        and two bytes, high first: one takes that code point.
// "The previous code point" starts at 0 and runs on from row to row of a page.
struct MultiBytePage {
    uint8_t charSet;
    const char *name;
    uint32_t rowsBegin, rowsSize;
    char16_t single[256];
};

extern const SingleBytePage kSingleBytePages[11];
extern const MultiBytePage kMultiBytePages[5];
extern const uint8_t kRows[];

} // namespace wmfs::svg::code_pages
