// Characters of a metafile string to UTF-8, by the character set of the font
// that draws them: Windows-1252 unless the character set names another code
// page, the symbol font's own letters for "Symbol".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wmfs::svg {

class TextDecoder {
public:
    // Chooses the code page for the font's character set and face name.
    void Select(uint32_t charSet, std::string_view faceName);
    // Appends the UTF-8 form of bytes to out. Control characters are dropped
    // (a tab becomes a space); what the code page does not define becomes U+FFFD.
    void Decode(const uint8_t *bytes, size_t size, std::string &out) const;
    // As Decode, character by character, for text placed by the widths of
    // its bytes: a span for each character appended, naming its bytes (two
    // for a double-byte character) and its part of out. Dropped control
    // characters have no span.
    struct Span {
        uint32_t first, count;       // in bytes
        uint32_t textBegin, textEnd; // in out
    };
    void DecodeCharacters(const uint8_t *bytes, size_t size, std::string &out,
                          std::vector<Span> &spans) const;

    // The iconv name of the code page in force ("CP1252"; "" for the symbol tables).
    const char *codePage() const { return codePage_; }

    // A multi-byte code page laid out for reading.
    struct ExpandedPage;

private:
    enum class Kind { Windows1252, SingleByte, MultiByte, Symbol, PrivateUse };
    // The next character at bytes: how many bytes it takes, its code point
    // in code (U+FFFD for bytes that make none).
    size_t Next(const uint8_t *bytes, size_t size, char32_t &code) const;

    Kind kind_ = Kind::Windows1252;
    const char *codePage_ = "CP1252";
    // The high half of a single-byte code page.
    const char16_t *high_ = nullptr;
    // A multi-byte code page, expanded once for the process.
    const ExpandedPage *multi_ = nullptr;
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t code, std::string &out);

} // namespace wmfs::svg
