// The SVG host's code-page tables against the C library's iconv they were
// made from: every byte and every pair of bytes of each code page, and a few
// strings of valid, invalid and cut-off characters, decoded by the host's
// decoder and by iconv read as the host read it before it had the tables.
#include <gtest/gtest.h>

#if !defined(__GLIBC__) || !__has_include(<iconv.h>)
TEST(SvgCodePages, AgreeWithIconv) { GTEST_SKIP() << "needs glibc's iconv"; }
#else
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../host/svg/text_encoding.h"

using wmfs::svg::AppendUtf8;
using wmfs::svg::TextDecoder;

namespace {

struct Decoded {
    std::string text;
    std::vector<TextDecoder::Span> spans;
    bool operator==(const Decoded &o) const {
        if (text != o.text || spans.size() != o.spans.size())
            return false;
        for (size_t i = 0; i < spans.size(); ++i)
            if (std::memcmp(&spans[i], &o.spans[i], sizeof spans[i]) != 0)
                return false;
        return true;
    }
};

std::string Hex(const std::string &bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        s += digits[c >> 4];
        s += digits[c & 15];
        s += ' ';
    }
    return s;
}

// A code page read through iconv: a character at a time, and in one stream
// (the reading Decode had for multi-byte pages).
class IconvPage {
public:
    explicit IconvPage(const char *page) : cd_(iconv_open("UTF-32LE", page)) {
        for (int b = 0; b < 256 && Ok(); ++b) {
            Reset();
            char in = static_cast<char>(b);
            char *inp = &in;
            size_t inLeft = 1;
            char32_t out[2];
            char *outp = reinterpret_cast<char *>(out);
            size_t outLeft = sizeof out;
            if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) &&
                errno == EINVAL)
                multiByte_ = true;
        }
    }
    ~IconvPage() {
        if (Ok())
            iconv_close(cd_);
    }
    IconvPage(const IconvPage &) = delete;
    IconvPage &operator=(const IconvPage &) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    bool multiByte() const { return multiByte_; }

    Decoded ByCharacter(const std::string &s) {
        Decoded d;
        const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
        for (size_t i = 0; i < s.size();) {
            char32_t code = 0xFFFD;
            const size_t n = Next(bytes + i, s.size() - i, code);
            const auto begin = static_cast<uint32_t>(d.text.size());
            if (Keep(code)) {
                AppendUtf8(code, d.text);
                d.spans.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(n), begin,
                                   static_cast<uint32_t>(d.text.size())});
            }
            i += n;
        }
        return d;
    }

    // False where iconv reports its error past a pair it steps over without
    // converting it, at a byte that is a character or after the last byte
    // (the host then skipped that character, or read past the string's end).
    bool InStream(const std::string &s, std::string &text) {
        Reset();
        char *inp = const_cast<char *>(s.data());
        size_t inLeft = s.size();
        while (inLeft > 0) {
            char32_t chunk[64];
            char *outp = reinterpret_cast<char *>(chunk);
            size_t outLeft = sizeof chunk;
            const size_t r = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
            for (size_t i = 0; i < (sizeof chunk - outLeft) / sizeof(char32_t); ++i)
                if (Keep(chunk[i]))
                    AppendUtf8(chunk[i], text);
            if (r != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            char32_t code = 0xFFFD;
            if (inLeft == 0 ||
                (Next(reinterpret_cast<const uint8_t *>(inp), inLeft, code) > 0 && code != 0xFFFD))
                return false;
            AppendUtf8(0xFFFD, text);
            ++inp;
            --inLeft;
            Reset();
        }
        return true;
    }

private:
    static bool Keep(char32_t &code) {
        if (code == '\t')
            code = ' ';
        return code >= 0x20 && code != 0x7F;
    }
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    size_t Next(const uint8_t *bytes, size_t size, char32_t &code) {
        if (!multiByte_ && bytes[0] < 0x80) {
            code = bytes[0];
            return 1;
        }
        // A single-byte page's byte is the one code point iconv gives for it;
        // a multi-byte page's character is the shortest run of bytes that
        // converts, of at most four.
        const size_t most = multiByte_ ? std::min<size_t>(size, 4) : 1;
        for (size_t n = 1; n <= most; ++n) {
            Reset();
            char *inp = const_cast<char *>(reinterpret_cast<const char *>(bytes));
            size_t inLeft = n;
            char32_t got[2] = {0, 0};
            char *outp = reinterpret_cast<char *>(got);
            size_t outLeft = multiByte_ ? sizeof got : sizeof got[0];
            const size_t r = iconv(cd_, &inp, &inLeft, &outp, &outLeft);
            // CP1255 and CP1258 hold a letter back for an accent that may
            // follow: the end of the input lets it out.
            if (!multiByte_ && r != static_cast<size_t>(-1) && outLeft == sizeof got[0])
                iconv(cd_, nullptr, nullptr, &outp, &outLeft);
            const bool one = multiByte_ ? outLeft < sizeof got : outLeft == 0;
            if (r != static_cast<size_t>(-1) && inLeft == 0 && one) {
                code = got[0];
                return n;
            }
            if (r == static_cast<size_t>(-1) && errno != EINVAL)
                break;
        }
        code = 0xFFFD;
        return 1;
    }

    iconv_t cd_;
    bool multiByte_ = false;
};

Decoded WithDecoder(const TextDecoder &decoder, const std::string &s) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
    Decoded whole;
    decoder.Decode(bytes, s.size(), whole.text);
    Decoded d;
    decoder.DecodeCharacters(bytes, s.size(), d.text, d.spans);
    EXPECT_EQ(whole.text, d.text) << "Decode and DecodeCharacters differ on " << Hex(s);
    return d;
}

} // namespace

TEST(SvgCodePages, AgreeWithIconv) {
    // Valid, invalid and cut-off characters of the pages, side by side.
    const std::vector<std::string> mixed = {
        "A\x82\xA0\x82\x20\t\x7F\x81",
        "\xA2\xE8\x41\xB0\xA1\xB0",
        "x\x88\x9F\x8B\x7F\xFF\xC4\xE3\xA4",
        "\x88\x61\x84\x44\xD9\xA1\xA4\x40\xF9\xFE\xC6\xA1\x80",
    };
    std::set<std::string> pages;
    bool singleByte = false, multiByte = false;
    for (uint32_t charSet = 0; charSet < 256; ++charSet) {
        TextDecoder decoder;
        decoder.Select(charSet, "Arial");
        const std::string page = decoder.codePage();
        // Windows-1252 and the symbol faces have tables of their own.
        if (page == "CP1252" || page.empty() || !pages.insert(page).second)
            continue;
        IconvPage iconvPage(page.c_str());
        ASSERT_TRUE(iconvPage.Ok()) << page;
        std::vector<std::string> inputs = mixed;
        for (int b = 0; b < 256; ++b) {
            inputs.emplace_back(1, static_cast<char>(b));
            for (int t = 0; t < 256; ++t)
                inputs.push_back({static_cast<char>(b), static_cast<char>(t)});
        }
        (iconvPage.multiByte() ? multiByte : singleByte) = true;
        int failures = 0;
        for (const std::string &s : inputs) {
            const Decoded expected = iconvPage.ByCharacter(s);
            const Decoded got = WithDecoder(decoder, s);
            std::string streamed;
            const bool same =
                got == expected && (!iconvPage.multiByte() || !iconvPage.InStream(s, streamed) ||
                                    streamed == got.text);
            if (!same && ++failures <= 5)
                ADD_FAILURE() << page << ": " << Hex(s) << "decodes to \"" << got.text
                              << "\", iconv to \"" << expected.text << "\" (streamed \"" << streamed
                              << "\")";
        }
        EXPECT_EQ(failures, 0) << page;
    }
    EXPECT_TRUE(singleByte && multiByte);
}
#endif
