// A buffered writer of SVG text: numbers, colours, escaped characters and
// base64, straight into a fixed buffer that is handed to the sink when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wmfslice_svg/render.h"

namespace wmfs::svg {

class SvgWriter {
public:
    explicit SvgWriter(Sink &sink) : sink_(sink) {}
    ~SvgWriter() { Flush(); }
    SvgWriter(const SvgWriter &) = delete;
    SvgWriter &operator=(const SvgWriter &) = delete;

    // Decimal places for coordinates.
    void SetDecimals(int decimals) { decimals_ = decimals; }

    SvgWriter &Raw(std::string_view text);
    SvgWriter &Char(char c) {
        if (used_ == kBuffer)
            Flush();
        buffer_[used_++] = c;
        return *this;
    }
    SvgWriter &Int(int64_t value);
    // A coordinate with the writer's decimals, trailing zeros dropped.
    SvgWriter &Num(double value) { return Fixed(value, decimals_); }
    SvgWriter &Fixed(double value, int decimals);
    // "#rrggbb" from a colour value (red in the low byte; the flag byte is dropped).
    SvgWriter &Colour(uint32_t colour);
    // UTF-8 text with &, <, > and " escaped.
    SvgWriter &Escaped(std::string_view utf8);
    // " name=\"" — the start of an attribute.
    SvgWriter &Attr(std::string_view name) {
        Char(' ');
        Raw(name);
        return Raw("=\"");
    }

    // Base64 of a byte stream that arrives in pieces; End writes the tail.
    void Base64(const uint8_t *data, size_t size);
    void Base64End();

    bool Flush();
    // Hands over what is buffered; from then on everything is dropped.
    void Freeze() {
        Flush();
        frozen_ = true;
    }
    bool failed() const { return failed_; }
    uint64_t written() const { return written_; }
    uint64_t total() const { return written_ + used_; } // with what is buffered

private:
    static constexpr size_t kBuffer = 1 << 16;
    void Reserve(size_t n) {
        if (kBuffer - used_ < n)
            Flush();
    }
    Sink &sink_;
    char buffer_[kBuffer];
    size_t used_ = 0;
    int decimals_ = 2;
    bool failed_ = false;
    bool frozen_ = false;
    uint64_t written_ = 0;
    uint8_t carry_[3] = {0, 0, 0};
    size_t carried_ = 0;
};

} // namespace wmfs::svg
