/*
 * Turns the bytes of a string into UTF-8, one character at a time, through lookup tables picked by
 * the font's character set and face name. Select must run first for any font outside Windows-1252:
 * it sets the kind and the table pointer that go together, and Next trusts that pairing. Decode
 * and DecodeCharacters both loop over Next, drop control characters and hand the rest to
 * AppendUtf8. Multi-byte pages are stored packed; the first Select that needs one unpacks it into
 * a process-wide array that all decoders share and only read afterwards.
 */
#include "text_encoding.h"

#include "code_page_tables.h"

#include <iterator>
#include <mutex>

namespace wmfs::svg {
namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the high half is Latin-1. The
// five bytes it leaves undefined pass as the C1 controls, as Windows does.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The symbol font's letters from 0x20 to 0xFF; 0 where it has none.
constexpr char16_t kSymbol[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0,
    // 0x80, 0x90: nothing
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x27E8, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x27E9, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD, 0};

constexpr uint32_t kSymbolCharSet = 2;

} // namespace

// A multi-byte code page with its rows laid out: rowOf[lead] is 1 + the
// lead byte's row in rows (0 for none), and a row holds the code point of
// each trail byte (0 where the pair makes no character).
struct TextDecoder::ExpandedPage {
    // Guards the one run of Expand; the other fields may be read only after call_once on it has
    // returned.
    std::once_flag built;
    // Borrowed from the source table: the code point of a byte that stands alone.
    const char16_t *single = nullptr;
    // One byte per entry and 0 taken for "none", so a page can have at most 255 rows.
    uint8_t rowOf[256] = {};
    char16_t *rows = nullptr;
};

namespace {

// The rows are laid out at a page's first use and kept to the process's
// end: nothing is freed, so that a decoder that outlives the others at exit
// still reads them.
TextDecoder::ExpandedPage expanded[std::size(code_pages::kMultiBytePages)];

// Unpacks in two passes: the first numbers the rows so that one block can be allocated, the second
// fills it.
void Expand(const code_pages::MultiBytePage &source, TextDecoder::ExpandedPage &page) {
    const uint8_t *data = code_pages::kRows + source.rowsBegin;
    const uint8_t *end = data + source.rowsSize;
    size_t count = 0;
    for (const uint8_t *p = data; p < end;) {
        // A row: lead, first trail, tokens to the 0 that ends it.
        page.rowOf[p[0]] = static_cast<uint8_t>(++count);
        // Operand bytes must be stepped over here, since an operand may itself be 0 and would pass
        // for the end of the row.
        for (p += 2; *p != 0;) {
            const uint8_t token = *p++;
            p += token == 0xFF ? 2 : token >= 0xA0 ? 1 : 0;
        }
        ++p;
    }
    page.single = source.single;
    // The parentheses zero the block, so trail bytes that the tokens skip read as "no character".
    page.rows = new char16_t[count * 256]();
    // Carried from row to row and not reset, so rows have to be unpacked in stored order.
    int32_t previous = 0;
    for (const uint8_t *p = data; p < end;) {
        char16_t *row = page.rows + (page.rowOf[p[0]] - 1) * 256;
        unsigned trail = p[1];
        for (p += 2; *p != 0;) {
            const unsigned token = *p++;
            // 0x01 to 0x0F: leave that many trail bytes without a character.
            if (token < 0x10) {
                trail += token;
                continue;
            }
            // 0x10 to 0x2F: a run of 1 to 32 consecutive code points. With previous at 0x4E00,
            // token 0x12 writes 0x4E01, 0x4E02 and 0x4E03.
            if (token < 0x30) {
                for (unsigned n = token - 0x0F; n > 0; --n)
                    row[trail++] = static_cast<char16_t>(++previous);
                continue;
            }
            // 0x30 to 0x9F: one character at a signed step of -56 to +55 from the last; 0x6A means
            // +2.
            if (token < 0xA0) {
                previous += static_cast<int32_t>(token) - 0x68;
            } else if (token < 0xFF) {
                // Two bytes make a wider step, -12160 to +12159: 0xD0 0x00 gives 0x3000 - 12160 =
                // +128.
                previous += static_cast<int32_t>((token - 0xA0) << 8 | *p++) - 12160;
            } else {
                // 0xFF: the code point itself follows, high byte first.
                previous = p[0] << 8 | p[1];
                p += 2;
            }
            row[trail++] = static_cast<char16_t>(previous);
        }
        ++p;
    }
}

const TextDecoder::ExpandedPage &Expanded(size_t index) {
    TextDecoder::ExpandedPage &page = expanded[index];
    // Threads that arrive during the first expansion wait for it. Should the allocation throw, the
    // flag stays unset and the next call starts over.
    std::call_once(page.built,
                   [&page, index] { Expand(code_pages::kMultiBytePages[index], page); });
    return page;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    // Written as a sum because text.size() - word.size() would wrap round when the text is the
    // shorter one.
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (StartsWithNoCase(text.substr(i), word))
            return true;
    return false;
}

// Fonts whose letters are pictures: Windows reaches their glyphs at U+F000 + byte.
bool IsPictureFont(std::string_view face) {
    static constexpr std::string_view kFaces[] = {
        "Wingdings", "Webdings",       "Marlett",    "ZapfDingbats",    "Zapf Dingbats",
        "MT Extra",  "Monotype Sorts", "MS Outlook", "Bookshelf Symbol"};
    // Matching by prefix takes in numbered variants such as "Wingdings 2".
    for (std::string_view f : kFaces)
        if (StartsWithNoCase(face, f))
            return true;
    return false;
}

} // namespace

// U+20AC, for example, becomes E2 82 AC. The decoder's own tables hold 16-bit values, so its calls
// never need the four-byte form.
void AppendUtf8(char32_t code, std::string &out) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void TextDecoder::Select(uint32_t charSet, std::string_view faceName) {
    multi_ = nullptr;
    high_ = nullptr;
    if (charSet == kSymbolCharSet) {
        // Has to come before the "symbol" test: "Bookshelf Symbol" contains that word too, but
        // belongs with the picture fonts.
        if (IsPictureFont(faceName)) {
            kind_ = Kind::PrivateUse;
            codePage_ = "";
            return;
        }
        // Symbol, and the faces made to its layout (Euclid Symbol, Symbol MT...).
        if (ContainsNoCase(faceName, "symbol")) {
            kind_ = Kind::Symbol;
            codePage_ = "";
            return;
        }
    }
    // The fallback when no page below claims the character set. A symbol character set whose face
    // matched neither test also arrives here.
    kind_ = Kind::Windows1252;
    codePage_ = "CP1252";
    for (const code_pages::SingleBytePage &page : code_pages::kSingleBytePages) {
        if (page.charSet == charSet) {
            kind_ = Kind::SingleByte;
            codePage_ = page.name;
            high_ = page.high;
            return;
        }
    }
    for (size_t i = 0; i < std::size(code_pages::kMultiBytePages); ++i) {
        if (code_pages::kMultiBytePages[i].charSet == charSet) {
            kind_ = Kind::MultiByte;
            codePage_ = code_pages::kMultiBytePages[i].name;
            multi_ = &Expanded(i);
            return;
        }
    }
}

// Reads bytes[0] unconditionally, so size must be at least 1. The result is 1 or 2, which keeps
// the callers' loops moving.
size_t TextDecoder::Next(const uint8_t *bytes, size_t size, char32_t &code) const {
    const uint8_t b = bytes[0];
    switch (kind_) {
    case Kind::Symbol:
        code = b < 0x20 ? 0 : kSymbol[b - 0x20];
        // A byte without a table entry goes to the private-use area, 0x80 to U+F080. Bytes below
        // 0x20 stay 0, which the callers drop.
        if (code == 0 && b >= 0x20)
            code = 0xF000 + b;
        break;
    case Kind::PrivateUse: code = b < 0x20 ? 0 : 0xF000 + b; break;
    case Kind::SingleByte: code = b < 0x80 ? b : high_[b - 0x80]; break;
    case Kind::MultiByte:
        // A lead byte that ends the string has no trail byte to read, so it is looked up alone.
        if (size > 1 && multi_->rowOf[b] != 0) {
            const char16_t pair = multi_->rows[(multi_->rowOf[b] - 1) * 256 + bytes[1]];
            if (pair != 0) {
                code = pair;
                return 2;
            }
        }
        // Also reached when the pair makes no character: only the lead byte is consumed, and the
        // next call reads the second byte afresh.
        code = multi_->single[b];
        break;
    default: code = b < 0x80 ? b : b < 0xA0 ? kWindows1252[b - 0x80] : b; break;
    }
    return 1;
}

void TextDecoder::Decode(const uint8_t *bytes, size_t size, std::string &out) const {
    for (size_t i = 0; i < size;) {
        char32_t code = 0;
        i += Next(bytes + i, size - i, code);
        if (code == '\t')
            code = ' ';
        // Tests the code point, not the byte, so the C1 values that Windows-1252 passes through
        // are kept.
        if (code >= 0x20 && code != 0x7F)
            AppendUtf8(code, out);
    }
}

// Must filter exactly as Decode does for both to give the same text. With Windows-1252 and an
// empty out, bytes 41 09 80 give the spans {0,1,0,1}, {1,1,1,2} and {2,1,2,5}: the tab became a
// space and the euro sign takes three bytes.
void TextDecoder::DecodeCharacters(const uint8_t *bytes, size_t size, std::string &out,
                                   std::vector<Span> &spans) const {
    for (size_t i = 0; i < size;) {
        // Offsets count from the start of out, including text that was there before the call.
        const auto begin = static_cast<uint32_t>(out.size());
        char32_t code = 0;
        const size_t n = Next(bytes + i, size - i, code);
        if (code == '\t')
            code = ' ';
        if (code >= 0x20 && code != 0x7F) {
            AppendUtf8(code, out);
            spans.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(n), begin,
                             static_cast<uint32_t>(out.size())});
        }
        // Advances past dropped characters too, so a span's position in the vector can differ from
        // its character's position in the string; use first.
        i += n;
    }
}

} // namespace wmfs::svg
