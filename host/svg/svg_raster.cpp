// Raster operations, the blits the contract passes over and character widths.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "svg_host.h"
#include "wmfslice_format/record_functions.h"

namespace wmfs::svg {
namespace {

template <typename T> T Read(const void *record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

// The binary raster operations.
constexpr uint32_t R2_BLACK = 1, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_NOT = 6, R2_XORPEN = 7,
                   R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12,
                   R2_COPYPEN = 13, R2_MERGEPEN = 15, R2_WHITE = 16;

} // namespace

// ---- Binary raster operations: pens and brushes ----

void SvgHost::OnRasterOp(uint32_t code, uint32_t size, const void *record) {
    if (record == nullptr)
        return;
    if (code == XR_ROP2 && size >= 4) {
        const auto mode = Read<uint32_t>(record);
        if (mode < 1 || mode > 16)
            return; // the device keeps its mode for a value it does not know
        raster_.rop2 = mode;
        switch (mode) {
        case 2:
        case 5:
        case 8:
        case 14:
            Warn("raster operation " + std::to_string(mode),
                 "binary raster operation " + std::to_string(mode) +
                     " has no SVG form; drawn as R2_COPYPEN");
            break;
        default: break;
        }
    } else if (code == XR_ROP3 && size >= sizeof(ExtRasterOpRecord)) {
        rop3_ = Read<ExtRasterOpRecord>(record);
        rop3Pending_ = true;
    }
}

// The colour a pen or brush draws in under the binary raster operation.
// With the blend WriteRop2 adds, each is exact where the picture beneath is
// black or white in each channel: XOR is the difference, AND the product,
// OR the screen of the two.
uint32_t SvgHost::Rop2Colour(uint32_t colour) const {
    // XOR is drawn twice to take a shape away again; the difference only
    // cancels then when each channel is 0 or 255, so its colour is rounded
    // to those.
    if (raster_.rop2 == R2_XORPEN || raster_.rop2 == R2_NOTXORPEN) {
        uint32_t rounded = 0;
        for (int shift = 0; shift < 24; shift += 8)
            if (((colour >> shift) & 0xFF) >= 0x80)
                rounded |= 0xFFu << shift;
        colour = rounded;
    }
    switch (raster_.rop2) {
    case R2_BLACK: return 0;
    case R2_WHITE:
    case R2_NOT: return 0xFFFFFF;
    case R2_NOTCOPYPEN:
    case R2_NOTXORPEN:
    case R2_MASKNOTPEN:
    case R2_MERGENOTPEN: return ~colour & 0xFFFFFF;
    default: return colour;
    }
}

// The binary raster operation's blend, or nothing drawn for R2_NOP.
void SvgHost::WriteRop2() {
    const char *blend = nullptr;
    switch (raster_.rop2) {
    case R2_NOP: out_.Raw(" display=\"none\""); return;
    case R2_NOT:
    case R2_XORPEN:
    case R2_NOTXORPEN: blend = "difference"; break;
    case R2_MASKPEN:
    case R2_MASKNOTPEN: blend = "multiply"; break;
    case R2_MERGEPEN:
    case R2_MERGENOTPEN: blend = "screen"; break;
    default: return;
    }
    out_.Raw(" style=\"mix-blend-mode:").Raw(blend).Char('"');
}

// ---- Ternary raster operations: blits ----

SvgHost::RopKind SvgHost::KindOf(uint32_t rop) {
    // The operation's index in the high word says what it does; the low
    // word only encodes how.
    switch ((rop >> 16) & 0xFF) {
    case 0xCC: return RopKind::Copy;
    case 0x88: return RopKind::And;
    case 0xEE: return RopKind::Paint;
    case 0x66: return RopKind::Xor;
    case 0x33: return RopKind::NotCopy;
    case 0xF0: return RopKind::Pattern;
    case 0x5A: return RopKind::PatInvert;
    case 0x55: return RopKind::Invert;
    case 0x00: return RopKind::Black;
    case 0xFF: return RopKind::White;
    case 0xAA: return RopKind::Nothing;
    default: return RopKind::Other;
    }
}

// Whether the operation draws anything of the source bitmap.
bool SvgHost::KindUsesSource(RopKind kind) {
    switch (kind) {
    case RopKind::Pattern:
    case RopKind::PatInvert:
    case RopKind::Invert:
    case RopKind::Black:
    case RopKind::White:
    case RopKind::Nothing: return false;
    default: return true;
    }
}

// The operation sent for this kind of blit record, used once.
uint32_t SvgHost::TakeRop3(bool patternBlit) {
    const bool mine = rop3Pending_ && (rop3_.function == META_PATBLT) == patternBlit;
    rop3Pending_ = false;
    if (mine)
        return rop3_.rop;
    return patternBlit ? kPatCopy : kSrcCopy;
}

// A bitmap's blend or filter for its operation; others as SRCCOPY with a warning.
SvgHost::BlitLook SvgHost::LookOf(uint32_t rop, double left, double top, double width,
                                  double height) {
    BlitLook look;
    switch (KindOf(rop)) {
    case RopKind::Copy: break;
    case RopKind::And: look.blend = "multiply"; break;
    case RopKind::Paint: look.blend = "screen"; break;
    case RopKind::Xor: look.blend = "difference"; break;
    case RopKind::NotCopy:
        look.attributes = std::string(" filter=\"url(#") + InvertFilter() + ")\"";
        break;
    default: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", rop);
        Warn(std::string("raster operation ") + hex,
             std::string("raster operation ") + hex + " has no SVG form; drawn as SRCCOPY");
        break;
    }
    }
    // A blend over what was never drawn would show the bitmap as it is;
    // a device blends with its white page.
    if (look.blend != nullptr && look.blend != std::string_view("multiply"))
        WriteBackdrop(left, top, width, height);
    return look;
}

// A white page beneath a blend, where nothing was drawn yet.
void SvgHost::WriteBackdrop(double left, double top, double width, double height) {
    // Darkening with white changes nothing drawn and makes the rest white.
    out_.Raw("<rect").Attr("x").Num(left).Char('"').Attr("y").Num(top).Char('"');
    out_.Attr("width").Num(width).Char('"').Attr("height").Num(height).Char('"');
    out_.Raw(" fill=\"#ffffff\" style=\"mix-blend-mode:darken\"");
    EndElement();
}

// The filter that inverts colours, defined at its first use.
const char *SvgHost::InvertFilter() {
    if (!invertFilter_) {
        invertFilter_ = true;
        out_.Raw("<defs><filter id=\"inv\" color-interpolation-filters=\"sRGB\">"
                 "<feColorMatrix type=\"matrix\" values=\"-1 0 0 0 1 0 -1 0 0 1 0 0 -1 0 1 0 0 "
                 "0 1 0\"/></filter></defs>\n");
    }
    return "inv";
}

// A blit without a source: the brush, black, white, inverted or nothing.
void SvgHost::PatternBlit(uint32_t rop, double x0, double y0, double x1, double y1) {
    const double left = std::min(x0, x1), right = std::max(x0, x1);
    const double top = std::min(y0, y1), bottom = std::max(y0, y1);
    RopKind kind = KindOf(rop);
    if (kind == RopKind::Nothing)
        return;
    if (KindUsesSource(kind)) {
        // Without a bitmap only the brush is there to draw.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", rop);
        Warn(std::string("pattern raster operation ") + hex,
             std::string("raster operation ") + hex +
                 " of a blit without a bitmap; drawn as PATCOPY");
        kind = RopKind::Pattern;
    }
    const bool brushed = kind == RopKind::Pattern || kind == RopKind::PatInvert;
    // Only solid and hatched brushes fill; a pattern of nothing draws nothing.
    if (brushed && brush_.style != 0 && brush_.style != 2)
        return;
    if (kind == RopKind::Invert || kind == RopKind::PatInvert)
        WriteBackdrop(left, top, right - left, bottom - top);
    // The brush is drawn by the blit's own operation, not the pen's.
    const uint32_t rop2 = raster_.rop2;
    raster_.rop2 = R2_COPYPEN;
    if (brushed)
        PrepareFill();
    out_.Raw("<rect").Attr("x").Num(left).Char('"').Attr("y").Num(top).Char('"');
    out_.Attr("width").Num(right - left).Char('"').Attr("height").Num(bottom - top).Char('"');
    switch (kind) {
    case RopKind::Black: out_.Raw(" fill=\"#000000\""); break;
    case RopKind::White:
    case RopKind::Invert: out_.Raw(" fill=\"#ffffff\""); break;
    default: WriteFill(true); break;
    }
    if (kind == RopKind::Invert || kind == RopKind::PatInvert)
        out_.Raw(" style=\"mix-blend-mode:difference\"");
    EndElement();
    raster_.rop2 = rop2;
}

// ---- The extension's bitmap calls ----

void SvgHost::OnBitmap(uint32_t code, uint32_t size, const void *record) {
    if (record == nullptr)
        return;
    if (code == XB_PATTERN_BLT && size >= sizeof(ExtBlitRecord)) {
        const auto r = Read<ExtBlitRecord>(record);
        TakeRop3(false); // the record carries its own
        PatternBlit(r.rop, map_.X(r.destination.left), map_.Y(r.destination.top),
                    map_.X(r.destination.right), map_.Y(r.destination.bottom));
    } else if (code == XB_DEVICE_BITMAP && size >= sizeof(ExtDeviceBitmapRecord)) {
        DeviceBitmap(Read<ExtDeviceBitmapRecord>(record));
    }
}

// Writes what is open, but keeps a held mask for its image.
void SvgHost::SettleBeforeBlit() {
    FlushText();
    CloseLineRun();
    if (rectPending_)
        FlushPendingRectangle(false);
}

// ---- Character widths and justification ----

void SvgHost::OnExtendedText(uint32_t code, uint32_t size, const void *record) {
    if (record == nullptr)
        return;
    if (code == XT_JUSTIFICATION && size >= sizeof(ExtJustificationRecord)) {
        const auto r = Read<ExtJustificationRecord>(record);
        raster_.breakExtra = r.breakExtra;
        raster_.breakCount = r.breakCount;
        return;
    }
    if (code != XT_CHAR_WIDTHS || size < sizeof(ExtCharWidthsHeader) || !heldText_.held)
        return;
    const auto h = Read<ExtCharWidthsHeader>(record);
    // Widths for bytes past the text's have nothing to place. With ETO_PDY
    // each comes with a y advance.
    const size_t perCharacter = (h.options & ETO_PDY) ? 2 : 1;
    const size_t bytes = heldText_.bytes.size();
    const size_t inCall = (size - sizeof h) / (4 * perCharacter);
    if (h.first >= bytes)
        return;
    const size_t count = std::min<size_t>({h.count, inCall, bytes - h.first});
    std::vector<int32_t> &widths = heldText_.widths;
    if (widths.size() < h.first + count)
        widths.resize(h.first + count, 0);
    if (perCharacter == 2 && heldText_.rises.size() < h.first + count)
        heldText_.rises.resize(h.first + count, 0);
    const auto *values = static_cast<const uint8_t *>(record) + sizeof h;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&widths[h.first + i], values + 4 * perCharacter * i, 4);
        if (perCharacter == 2)
            std::memcpy(&heldText_.rises[h.first + i], values + 8 * i + 4, 4);
    }
}

} // namespace wmfs::svg
