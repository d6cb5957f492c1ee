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
    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // Chooses the code page for the font's character set and face name.
    void Select(uint32_t charSet, std::string_view faceName);
    // Appends the UTF-8 form of bytes to out. Control characters are dropped
    // (a tab becomes a space); what the code page does not define becomes U+FFFD.
    void Decode(const uint8_t *bytes, size_t size, std::string &out);
    // As Decode, character by character, for text placed by the widths of
    // its bytes: a span for each character appended, naming its bytes (two
    // for a double-byte character) and its part of out. Dropped control
    // characters have no span.
    struct Span {
        uint32_t first, count;       // in bytes
        uint32_t textBegin, textEnd; // in out
    };
    void DecodeCharacters(const uint8_t *bytes, size_t size, std::string &out,
                          std::vector<Span> &spans);

    // The iconv name of the code page in force ("CP1252"; "" for the symbol tables).
    const char *codePage() const { return codePage_; }

private:
    enum class Kind { Windows1252, SingleByte, MultiByte, Symbol, PrivateUse };
    void Release();
    void DecodeMultiByte(const uint8_t *bytes, size_t size, std::string &out);
    // The converter of the multi-byte code page in force, or null without one.
    void *MultiByteConverter();
    // The next character of a multi-byte code page at bytes: how many bytes
    // it takes, its code in code (U+FFFD for a byte that starts none).
    size_t NextCharacter(void *converter, const uint8_t *bytes, size_t size, char32_t &code);

    Kind kind_ = Kind::Windows1252;
    const char *codePage_ = "CP1252";
    // The high half of a single-byte code page, shared by the process.
    const char32_t *high_ = nullptr;
    // A multi-byte code page's converter (an iconv_t), lent by the process's
    // pool while this decoder holds it.
    void *converter_ = nullptr;
    const char *converterFor_ = nullptr;
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t code, std::string &out);

} // namespace wmfs::svg
