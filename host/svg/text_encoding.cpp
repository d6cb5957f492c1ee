#include "text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

struct CharSetPage {
    uint8_t charSet;
    const char *codePage;
    bool multiByte;
};

// The character sets of a logical font and the code pages they stand for.
constexpr CharSetPage kPages[] = {
    {77, "MACINTOSH", false}, {128, "CP932", true},   {129, "CP949", true},
    {130, "JOHAB", true},     {134, "CP936", true},   {136, "CP950", true},
    {161, "CP1253", false},   {162, "CP1254", false}, {163, "CP1258", false},
    {177, "CP1255", false},   {178, "CP1256", false}, {186, "CP1257", false},
    {204, "CP1251", false},   {222, "CP874", false},  {238, "CP1250", false},
    {255, "CP437", false},
};

constexpr uint32_t kSymbolCharSet = 2;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Every iconv_open and iconv_close of the process goes through this lock, and
// a converter once opened is kept for the next decoder. The C library loads a
// code page's module at its first open and may unload it at the last close,
// under locks of its own that ThreadSanitizer cannot see, so that renderers in
// parallel threads showed as races in the loader; kept converters also load
// each module once instead of once per picture. Everything here is trivially
// destructible, so that a decoder that outlives the closing at exit can still
// hand its converter back.
struct IdleConverter {
    const char *codePage;
    iconv_t converter;
};
std::mutex poolMutex;
IdleConverter idle[64];
size_t idleCount = 0;
bool poolClosed = false;

iconv_t TakeConverter(const char *codePage) {
    std::lock_guard<std::mutex> lock(poolMutex);
    for (size_t i = 0; i < idleCount; ++i) {
        if (std::strcmp(idle[i].codePage, codePage) == 0) {
            const iconv_t converter = idle[i].converter;
            idle[i] = idle[--idleCount];
            return converter;
        }
    }
    return iconv_open("UTF-32LE", codePage);
}

void GiveConverter(const char *codePage, iconv_t converter) {
    std::lock_guard<std::mutex> lock(poolMutex);
    if (poolClosed || idleCount == std::size(idle))
        iconv_close(converter);
    else
        idle[idleCount++] = {codePage, converter};
}

// Closes the kept converters when the process ends.
struct PoolCloser {
    ~PoolCloser() {
        std::lock_guard<std::mutex> lock(poolMutex);
        for (size_t i = 0; i < idleCount; ++i)
            iconv_close(idle[i].converter);
        idleCount = 0;
        poolClosed = true;
    }
} poolCloser;

// The high half of each single-byte code page, built once for the process.
struct HighHalf {
    std::once_flag built;
    char32_t codes[128];
};
HighHalf highHalves[std::size(kPages)];

const char32_t *HighHalfOf(size_t page) {
    HighHalf &table = highHalves[page];
    std::call_once(table.built, [&table, page] {
        const char *codePage = kPages[page].codePage;
        const iconv_t cd = TakeConverter(codePage);
        for (int i = 0; i < 128; ++i) {
            table.codes[i] = 0xFFFD;
            if (cd == kNoConverter)
                continue;
            char in = static_cast<char>(0x80 + i);
            char32_t code = 0;
            char *inp = &in;
            size_t inLeft = 1;
            char *outp = reinterpret_cast<char *>(&code);
            size_t outLeft = sizeof code;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                outLeft == 0)
                table.codes[i] = code;
        }
        if (cd != kNoConverter)
            GiveConverter(codePage, cd);
    });
    return table.codes;
}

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
    for (std::string_view f : kFaces)
        if (StartsWithNoCase(face, f))
            return true;
    return false;
}

} // namespace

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

TextDecoder::~TextDecoder() { Release(); }

void TextDecoder::Release() {
    if (converter_ != nullptr)
        GiveConverter(converterFor_, static_cast<iconv_t>(converter_));
    converter_ = nullptr;
    converterFor_ = nullptr;
}

void TextDecoder::Select(uint32_t charSet, std::string_view faceName) {
    if (charSet == kSymbolCharSet) {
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
    kind_ = Kind::Windows1252;
    codePage_ = "CP1252";
    for (size_t i = 0; i < std::size(kPages); ++i) {
        if (kPages[i].charSet == charSet) {
            kind_ = kPages[i].multiByte ? Kind::MultiByte : Kind::SingleByte;
            codePage_ = kPages[i].codePage;
            if (kind_ == Kind::SingleByte)
                high_ = HighHalfOf(i);
            break;
        }
    }
}

void TextDecoder::Decode(const uint8_t *bytes, size_t size, std::string &out) {
    if (kind_ == Kind::MultiByte) {
        DecodeMultiByte(bytes, size, out);
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        char32_t code;
        switch (kind_) {
        case Kind::Symbol:
            code = b < 0x20 ? 0 : kSymbol[b - 0x20];
            if (code == 0 && b >= 0x20)
                code = 0xF000 + b;
            break;
        case Kind::PrivateUse: code = b < 0x20 ? 0 : 0xF000 + b; break;
        case Kind::SingleByte: code = b < 0x80 ? b : high_[b - 0x80]; break;
        default: code = b < 0x80 ? b : b < 0xA0 ? kWindows1252[b - 0x80] : b; break;
        }
        if (code == '\t')
            code = ' ';
        if (code < 0x20 || code == 0x7F)
            continue;
        AppendUtf8(code, out);
    }
}

void *TextDecoder::MultiByteConverter() {
    if (converterFor_ != codePage_) {
        Release();
        const iconv_t cd = TakeConverter(codePage_);
        if (cd == kNoConverter)
            return nullptr;
        converter_ = cd;
        converterFor_ = codePage_;
    }
    return converter_;
}

void TextDecoder::DecodeMultiByte(const uint8_t *bytes, size_t size, std::string &out) {
    if (MultiByteConverter() == nullptr) {
        // Without the converter the single bytes still read as ASCII.
        for (size_t i = 0; i < size; ++i)
            AppendUtf8(bytes[i] < 0x80 && bytes[i] >= 0x20 ? bytes[i] : 0xFFFD, out);
        return;
    }
    iconv_t cd = static_cast<iconv_t>(converter_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(bytes));
    size_t inLeft = size;
    char32_t chunk[64];
    while (inLeft > 0) {
        char *outp = reinterpret_cast<char *>(chunk);
        size_t outLeft = sizeof chunk;
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        const size_t got = (sizeof chunk - outLeft) / sizeof(char32_t);
        for (size_t i = 0; i < got; ++i) {
            char32_t code = chunk[i] == '\t' ? U' ' : chunk[i];
            if (code >= 0x20 && code != 0x7F)
                AppendUtf8(code, out);
        }
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // A byte that does not start a character (EILSEQ), or a lead byte
            // with nothing behind it (EINVAL).
            AppendUtf8(0xFFFD, out);
            ++inp;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

size_t TextDecoder::NextCharacter(void *converter, const uint8_t *bytes, size_t size,
                                  char32_t &code) {
    iconv_t cd = static_cast<iconv_t>(converter);
    // One byte more at a time until the bytes make a character: the code
    // pages here take at most four.
    for (size_t n = 1; n <= std::min<size_t>(size, 4); ++n) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *inp = const_cast<char *>(reinterpret_cast<const char *>(bytes));
        size_t inLeft = n;
        char32_t got[2] = {0, 0};
        char *outp = reinterpret_cast<char *>(got);
        size_t outLeft = sizeof got;
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        if (r != static_cast<size_t>(-1) && inLeft == 0 && outLeft < sizeof got) {
            code = got[0];
            return n;
        }
        if (r == static_cast<size_t>(-1) && errno != EINVAL)
            break;
    }
    code = 0xFFFD;
    return 1;
}

void TextDecoder::DecodeCharacters(const uint8_t *bytes, size_t size, std::string &out,
                                   std::vector<Span> &spans) {
    void *converter = kind_ == Kind::MultiByte ? MultiByteConverter() : nullptr;
    for (size_t i = 0; i < size;) {
        const auto begin = static_cast<uint32_t>(out.size());
        size_t n = 1;
        if (converter != nullptr) {
            char32_t code = 0;
            n = NextCharacter(converter, bytes + i, size - i, code);
            if (code == '\t')
                code = ' ';
            if (code >= 0x20 && code != 0x7F)
                AppendUtf8(code, out);
        } else if (kind_ == Kind::MultiByte) {
            AppendUtf8(bytes[i] < 0x80 && bytes[i] >= 0x20 ? bytes[i] : 0xFFFD, out);
        } else {
            Decode(bytes + i, 1, out);
        }
        if (out.size() > begin)
            spans.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(n), begin,
                             static_cast<uint32_t>(out.size())});
        i += n;
    }
}

} // namespace wmfs::svg
