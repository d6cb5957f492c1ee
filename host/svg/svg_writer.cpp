/*
 * Gathers text in a fixed buffer and hands it to a sink in blocks. Raw fills the buffer piece by
 * piece, while numbers and colours ask Reserve for room and then write into the buffer directly.
 * These calls return the writer, so they chain, and a sink's failure is kept in failed_ rather
 * than reported by each call. Base64 data may come in pieces of any size: one or two bytes left
 * over wait in carry_ until the next piece or Base64End, so no other text may be written between
 * the pieces.
 */
#include "svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace wmfs::svg {

bool FileSink::Write(const char *data, size_t size) {
    return std::fwrite(data, 1, size, file_) == size;
}

bool StringSink::Write(const char *data, size_t size) {
    text.append(data, size);
    return true;
}

// Once failed_ or frozen_ is set, the buffered bytes are dropped but used_ still returns to 0, so
// loops waiting for room, as in Raw and Base64, still end.
bool SvgWriter::Flush() {
    if (used_ != 0 && !failed_ && !frozen_) {
        if (!sink_.Write(buffer_, used_))
            failed_ = true;
        written_ += used_;
    }
    used_ = 0;
    return !failed_;
}

SvgWriter &SvgWriter::Raw(std::string_view text) {
    while (!text.empty()) {
        if (used_ == kBuffer)
            Flush();
        const size_t n = std::min(text.size(), kBuffer - used_);
        std::memcpy(buffer_ + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
    return *this;
}

// The longest int64_t takes 20 characters with its sign; to_chars is not checked for lack of room,
// so it must be reserved first.
SvgWriter &SvgWriter::Int(int64_t value) {
    Reserve(24);
    const auto r = std::to_chars(buffer_ + used_, buffer_ + kBuffer, value);
    used_ = static_cast<size_t>(r.ptr - buffer_);
    return *this;
}

SvgWriter &SvgWriter::Fixed(double value, int decimals) {
    if (!std::isfinite(value))
        value = 0;
    // Far outside any picture: keep the text short and the number finite.
    if (value > 1e9)
        value = 1e9;
    if (value < -1e9)
        value = -1e9;
    // Rounded to the decimals in integer arithmetic, which is much faster
    // than formatting the double and is exact at these magnitudes.
    static constexpr int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // At the limits, 1e9 times 10^6 is 1e15, which a double holds exactly and int64_t holds with
    // ease.
    decimals = std::clamp(decimals, 0, 6);
    const int64_t scale = kPowers[decimals];
    const int64_t scaled = std::llround(std::abs(value) * static_cast<double>(scale));
    int64_t whole = scaled / scale, fraction = scaled % scale;
    Reserve(32);
    // A small negative that rounds to zero is written as 0, not -0.
    if (value < 0 && scaled != 0)
        buffer_[used_++] = '-';
    const auto r = std::to_chars(buffer_ + used_, buffer_ + kBuffer, whole);
    used_ = static_cast<size_t>(r.ptr - buffer_);
    // Trailing zeros go, but zeros after the point stay: 2.05 with 4 decimals gives fraction 500,
    // cut to 5 with digits 2, and filling from the right writes 05.
    if (fraction != 0) {
        int digits = decimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        buffer_[used_++] = '.';
        for (int i = digits - 1; i >= 0; --i) {
            buffer_[used_ + static_cast<size_t>(i)] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        used_ += static_cast<size_t>(digits);
    }
    return *this;
}

// Red is in the lowest byte and the top byte is ignored: 0x00FF8000 becomes #0080ff.
SvgWriter &SvgWriter::Colour(uint32_t colour) {
    static const char kHex[] = "0123456789abcdef";
    Reserve(7);
    char *p = buffer_ + used_;
    const uint8_t parts[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour >> 16)};
    *p++ = '#';
    for (uint8_t v : parts) {
        *p++ = kHex[v >> 4];
        *p++ = kHex[v & 15];
    }
    used_ += 7;
    return *this;
}

// Apostrophes pass unchanged, so attribute values need double quotes. Bytes of multi-byte UTF-8
// letters are all above 0x7F and cannot match a case.
SvgWriter &SvgWriter::Escaped(std::string_view utf8) {
    size_t from = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char *replacement = nullptr;
        switch (utf8[i]) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '"': replacement = "&quot;"; break;
        default: continue;
        }
        Raw(utf8.substr(from, i - from));
        Raw(replacement);
        from = i + 1;
    }
    return Raw(utf8.substr(from));
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The two characters of every 12 bits: half the look-ups of one a character,
// which tells on pictures that are mostly bitmaps.
constexpr std::array<std::array<char, 2>, 4096> kBase64Pairs = [] {
    std::array<std::array<char, 2>, 4096> t{};
    for (uint32_t v = 0; v < 4096; ++v)
        t[v] = {kBase64[v >> 6], kBase64[v & 63]};
    return t;
}();
} // namespace

void SvgWriter::Base64(const uint8_t *data, size_t size) {
    while (size > 0 && carried_ != 0) {
        carry_[carried_++] = *data++;
        --size;
        // The count is cleared before the nested call, which would otherwise enter this loop again
        // and write past the three carried bytes.
        if (carried_ == 3) {
            carried_ = 0;
            Base64(carry_, 3);
        }
    }
    while (size >= 3) {
        // Whole groups straight into the buffer, a chunk at a time.
        size_t groups = std::min(size / 3, (kBuffer - used_) / 4);
        if (groups == 0) {
            Flush();
            continue;
        }
        char *p = buffer_ + used_;
        size_t g = 0;
        // Six bytes a step while they last.
        for (; g + 2 <= groups; g += 2, data += 6, p += 8) {
            // The bytes 4D 61 6E make 0x4D616E; its halves 0x4D6 and 0x16E look up TW and Fu.
            const uint32_t v = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
            const uint32_t u = (uint32_t{data[3]} << 16) | (uint32_t{data[4]} << 8) | data[5];
            std::memcpy(p, kBase64Pairs[v >> 12].data(), 2);
            std::memcpy(p + 2, kBase64Pairs[v & 0xFFF].data(), 2);
            std::memcpy(p + 4, kBase64Pairs[u >> 12].data(), 2);
            std::memcpy(p + 6, kBase64Pairs[u & 0xFFF].data(), 2);
        }
        for (; g < groups; ++g, data += 3, p += 4) {
            const uint32_t v = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
            std::memcpy(p, kBase64Pairs[v >> 12].data(), 2);
            std::memcpy(p + 2, kBase64Pairs[v & 0xFFF].data(), 2);
        }
        used_ += groups * 4;
        size -= groups * 3;
    }
    // At most two bytes remain, and if there are any the carry is empty by now, so it cannot
    // overflow.
    for (size_t i = 0; i < size; ++i)
        carry_[carried_++] = data[i];
}

// Must end each run of data, or its last bytes would join the next run. One carried byte 4D gives
// TQ==, two bytes 4D 61 give TWE=.
void SvgWriter::Base64End() {
    if (carried_ == 0)
        return;
    Reserve(4);
    const uint32_t v = (uint32_t{carry_[0]} << 16) | (carried_ > 1 ? uint32_t{carry_[1]} << 8 : 0);
    char *p = buffer_ + used_;
    p[0] = kBase64[(v >> 18) & 63];
    p[1] = kBase64[(v >> 12) & 63];
    p[2] = carried_ > 1 ? kBase64[(v >> 6) & 63] : '=';
    p[3] = '=';
    used_ += 4;
    carried_ = 0;
}

} // namespace wmfs::svg
