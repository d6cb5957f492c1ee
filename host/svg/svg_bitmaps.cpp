// Embedded bitmaps: the filter declares where each lies in the file; the
// host reads it there, turns it into an image and places it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "svg_host.h"
#include "wmfslice_format/record_functions.h"

namespace wmfs::svg {
namespace {

// The host's file as random access for the bitmap, read through the same
// file object the filter reads, whose position is put back afterwards.
class HostFileSource final : public ByteSource {
public:
    explicit HostFileSource(host::HostFileObject &file) : file_(file) {}
    size_t ReadAt(uint64_t position, void *buffer, size_t size) override {
        if (position >= file_.size())
            return 0;
        const uint32_t saved = file_.position();
        HostFile *f = file_.file();
        size_t done = 0;
        if (f->seek(f, 0, static_cast<uint32_t>(position)) == 0) {
            auto *out = static_cast<uint8_t *>(buffer);
            while (done < size) {
                uint32_t delivered = 0;
                const auto ask = static_cast<uint32_t>(std::min<size_t>(size - done, 1u << 20));
                if (f->read(f, out + done, ask, &delivered) != 0 || delivered == 0)
                    break;
                done += std::min<size_t>(delivered, ask);
            }
        }
        file_.SetPosition(saved);
        return done;
    }
    uint64_t size() const override { return file_.size(); }

private:
    host::HostFileObject &file_;
};

uint32_t Field(const void *record, size_t index) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(record) + index * 4, 4);
    return v;
}

} // namespace

void SvgHost::BeginEmbeddedObject(uint32_t index) {
    SettleBeforeBlit();
    embeddedIndex_ = index;
    rangeDeclared_ = false;
}

void SvgHost::DeclareEmbeddedData(uint32_t tag, uint32_t value1, uint32_t value2) {
    if (tag == TAG_DATARANGE) {
        rangeDeclared_ = true;
        rangeStart_ = value1;
        rangeLength_ = value2;
    }
}

void SvgHost::DescribeEmbeddedPicture(const void *) {}

void SvgHost::PlaceEmbeddedObject(uint32_t index, const void *record) {
    SettleBeforeBlit();
    EnterClip();
    if (record == nullptr)
        return;
    if (!rangeDeclared_ || index != embeddedIndex_) {
        Warn("bitmap placement", "a bitmap was placed without its data range; skipped");
        return;
    }
    rangeDeclared_ = false;
    const auto x = static_cast<int32_t>(Field(record, 2));
    const auto y = static_cast<int32_t>(Field(record, 3));
    const auto width = static_cast<int32_t>(Field(record, 19));
    const auto height = static_cast<int32_t>(Field(record, 20));
    const bool sourceKnown = nextSourceKnown_;
    nextSourceKnown_ = false;
    Blit(TakeRop3(false), rangeStart_, rangeLength_, x, y, width, height,
         sourceKnown ? &nextSource_ : nullptr);
}

// Counts a bitmap's pixels against the budget, or cuts the picture.
bool SvgHost::WithinPixelBudget(const DibPlan &plan, const std::string &at) {
    // Checked before decoding, which is what costs.
    const uint64_t pixels = plan.DecodedPixels();
    if (pixels > maxPixels_ - std::min(maxPixels_, result.decodedPixels)) {
        Cut(Budget::DecodedPixels, "cut before the " + at + ": its " + std::to_string(pixels) +
                                       " pixels would pass the budget of " +
                                       std::to_string(maxPixels_) + " decoded pixels");
        return false;
    }
    result.decodedPixels += pixels;
    return true;
}

// Inspects and decodes a bitmap for drawing; warns when it is skipped.
bool SvgHost::PrepareDib(ByteSource &source, uint32_t start, uint32_t length, DibPlan &plan,
                         const std::string &at) {
    if (CheckSvgBytes())
        return false;
    std::string why;
    // The declared position is the bitmap's; its own header tells how long
    // it is, and the declared range bounds that.
    if (!InspectDib(source, start, uint64_t{start} + length, plan, &why)) {
        Warn("bitmap", at + " skipped: " + why);
        return false;
    }
    if (!WithinPixelBudget(plan, at))
        return false;
    if (plan.IsRunLength() && !DecodeRunLength(source, plan, &why)) {
        Warn("bitmap", at + " skipped: " + why);
        return false;
    }
    // Run-length codes may end early on purpose; only data that stops short
    // of its size is worth a warning. Other bitmaps may lack a last row's padding.
    if (plan.IsRunLength() ? plan.available < plan.bitsBytes : plan.rows < plan.height)
        Warn("bitmap cut", at + " is cut short: " + std::to_string(plan.rows) + " of its " +
                               std::to_string(plan.height) +
                               " rows are drawn, the rest is left transparent");
    return true;
}

// The <image> of a prepared bitmap with its look.
void SvgHost::WriteImage(ByteSource &source, const DibPlan &plan, const std::string &at,
                         double left, double top, double w, double h, const BlitLook &look) {
    // The rows drawn cover their share of the destination; where the others
    // would be, nothing is drawn.
    const double rowHeight = h / plan.height;
    top += rowHeight * plan.firstRow;
    out_.Raw("<image").Attr("x").Num(left).Char('"').Attr("y").Num(top).Char('"');
    out_.Attr("width").Num(w).Char('"').Attr("height").Num(rowHeight * plan.rows).Char('"');
    out_.Raw(" preserveAspectRatio=\"none\"");
    // Enlarged bitmaps keep their pixels square, as the device stretches them.
    const bool enlarged = w / px_ > plan.width * 1.5 || h / px_ > plan.height * 1.5;
    if (enlarged)
        out_.Raw(" image-rendering=\"optimizeSpeed\"");
    if (enlarged || look.blend != nullptr) {
        out_.Raw(" style=\"");
        if (enlarged)
            out_.Raw(look.blend != nullptr ? "image-rendering:pixelated;"
                                           : "image-rendering:pixelated");
        if (look.blend != nullptr)
            out_.Raw("mix-blend-mode:").Raw(look.blend);
        out_.Char('"');
    }
    out_.Raw(look.attributes);
    out_.Raw(" xlink:href=\"data:").Raw(plan.mime).Raw(";base64,");
    std::string why;
    const bool ok = EncodeDib(
        source, plan, deflater_,
        [this](const uint8_t *data, size_t size) { out_.Base64(data, size); }, &why);
    out_.Base64End();
    out_.Char('"');
    EndElement();
    if (!ok)
        Warn("bitmap encode", at + ": " + why);
}

// Records that take a bitmap's source from its lower-left corner, as the
// graphics interface's DIB calls do; blits from a device take it from the top.
namespace {
bool SourcePartFromBottom(uint32_t function) {
    return function == META_STRETCHDIB || function == META_SETDIBTODEV;
}
} // namespace

bool SvgHost::SourcePart(const ExtBitmapSourceRecord &s, const DibPlan &plan, int32_t &x,
                         int32_t &y, int32_t &w, int32_t &h) {
    x = std::min(s.source.left, s.source.right);
    w = std::abs(s.source.right - s.source.left);
    h = std::abs(s.source.bottom - s.source.top);
    y = std::min(s.source.top, s.source.bottom);
    if (SourcePartFromBottom(s.function) && !plan.topDown)
        y = plan.height - (y + h);
    // A part of no size, or the whole, draws the whole bitmap, as before.
    if (w <= 0 || h <= 0)
        return false;
    return !(x == 0 && y == 0 && w == plan.width && h == plan.height);
}

// The image of the part of a bitmap that its record draws: a viewport over
// the destination shows the source rectangle of the whole bitmap and clips
// the rest.
void SvgHost::WriteImagePart(ByteSource &source, const DibPlan &plan, const std::string &at,
                             const Box &box, const BlitLook &look,
                             const ExtBitmapSourceRecord *part) {
    int32_t sx, sy, sw, sh;
    if (part == nullptr || !SourcePart(*part, plan, sx, sy, sw, sh)) {
        WriteImage(source, plan, at, box.left, box.top, box.width, box.height, look);
        return;
    }
    const bool wrapped = look.blend != nullptr || !look.attributes.empty();
    if (wrapped) {
        out_.Raw("<g");
        if (look.blend != nullptr)
            out_.Raw(" style=\"mix-blend-mode:").Raw(look.blend).Char('"');
        out_.Raw(look.attributes).Raw(">");
    }
    out_.Raw("<svg").Attr("x").Num(box.left).Char('"').Attr("y").Num(box.top).Char('"');
    out_.Attr("width").Num(box.width).Char('"').Attr("height").Num(box.height).Char('"');
    out_.Attr("viewBox").Int(sx).Char(' ').Int(sy).Char(' ').Int(sw).Char(' ').Int(sh);
    out_.Raw("\" preserveAspectRatio=\"none\">");
    WriteImage(source, plan, at, 0, 0, plan.width, plan.height, BlitLook{});
    out_.Raw("</svg>");
    if (wrapped)
        out_.Raw("</g>");
    out_.Char('\n');
}

// A destination's corners, mapped: left, top, width and height in user units.
SvgHost::Box SvgHost::Destination(double x0, double y0, double x1, double y1) const {
    const double ux0 = map_.X(x0), uy0 = map_.Y(y0), ux1 = map_.X(x1), uy1 = map_.Y(y1);
    return Box{std::min(ux0, ux1), std::min(uy0, uy1), std::abs(ux1 - ux0), std::abs(uy1 - uy0)};
}

// A bitmap blit by its operation; a mask is held for its image.
void SvgHost::Blit(uint32_t rop, uint32_t start, uint32_t length, int32_t x, int32_t y,
                   int32_t width, int32_t height, const ExtBitmapSourceRecord *part) {
    const auto [left, top, w, h] = Destination(x, y, double(x) + width, double(y) + height);
    const RopKind kind = KindOf(rop);
    // The second half of a transparent bitmap: the mask held back says where
    // the image shows (SRCAND + SRCINVERT or SRCPAINT, SRCPAINT + SRCAND).
    if (heldBlit_.held) {
        const HeldBlit mask = heldBlit_;
        const bool partner = mask.rop == kSrcAnd ? kind == RopKind::Xor || kind == RopKind::Paint
                                                 : kind == RopKind::And;
        if (partner && mask.x == x && mask.y == y && mask.width == width && mask.height == height) {
            heldBlit_.held = false;
            TransparentBitmap(mask, start, length, left, top, w, h, part);
            return;
        }
        FlushHeldBlit();
    }
    if (kind == RopKind::And || kind == RopKind::Paint) {
        heldBlit_ = HeldBlit{true,
                             kind == RopKind::And ? kSrcAnd : kSrcPaint,
                             start,
                             length,
                             x,
                             y,
                             width,
                             height,
                             part != nullptr ? *part : ExtBitmapSourceRecord{},
                             part != nullptr};
        return;
    }
    if (!KindUsesSource(kind)) {
        PatternBlit(rop, left, top, left + w, top + h);
        return;
    }
    HostFileSource source(file_);
    DibPlan plan;
    const std::string at = "bitmap at byte " + std::to_string(start);
    if (!PrepareDib(source, start, length, plan, at))
        return;
    WriteImagePart(source, plan, at, Box{left, top, w, h}, LookOf(rop, left, top, w, h), part);
}

// A mask and its image as one image drawn through the mask.
void SvgHost::TransparentBitmap(const HeldBlit &mask, uint32_t start, uint32_t length, double left,
                                double top, double w, double h, const ExtBitmapSourceRecord *part) {
    HostFileSource source(file_);
    DibPlan maskPlan, imagePlan;
    const std::string maskAt = "bitmap at byte " + std::to_string(mask.start);
    const std::string at = "bitmap at byte " + std::to_string(start);
    if (!PrepareDib(source, mask.start, mask.length, maskPlan, maskAt) ||
        !PrepareDib(source, start, length, imagePlan, at))
        return;
    // A mask blitted with SRCPAINT is white where the image shows, as a
    // luminance mask wants; one blitted with SRCAND is black there: its
    // colour table is inverted (the usual monochrome mask), or else it is
    // drawn through the inverting filter.
    BlitLook maskLook;
    if (mask.rop == kSrcAnd && !maskPlan.palette.empty()) {
        for (uint8_t &v : maskPlan.palette)
            v = static_cast<uint8_t>(255 - v);
    } else if (mask.rop == kSrcAnd) {
        maskLook.attributes = std::string(" filter=\"url(#") + InvertFilter() + ")\"";
    }
    const uint64_t id = ++nextId_;
    out_.Raw("<mask id=\"m").Int(static_cast<int64_t>(id)).Raw("\">");
    const Box box{left, top, w, h};
    WriteImagePart(source, maskPlan, maskAt, box, maskLook,
                   mask.hasSource ? &mask.source : nullptr);
    --result.elements; // a mask is not drawn
    out_.Raw("</mask>\n");
    BlitLook look;
    look.attributes = " mask=\"url(#m" + std::to_string(id) + ")\"";
    WriteImagePart(source, imagePlan, at, box, look, part);
}

// A held mask that no image followed, drawn by its own blend.
void SvgHost::FlushHeldBlit() {
    if (!heldBlit_.held)
        return;
    heldBlit_.held = false;
    if (IsCut())
        return;
    // No image followed the mask: it is drawn by its own operation.
    const HeldBlit mask = heldBlit_;
    const auto [left, top, w, h] =
        Destination(mask.x, mask.y, double(mask.x) + mask.width, double(mask.y) + mask.height);
    HostFileSource source(file_);
    DibPlan plan;
    const std::string at = "bitmap at byte " + std::to_string(mask.start);
    if (!PrepareDib(source, mask.start, mask.length, plan, at))
        return;
    WriteImagePart(source, plan, at, Box{left, top, w, h}, LookOf(mask.rop, left, top, w, h),
                   mask.hasSource ? &mask.source : nullptr);
}

// A device-dependent bitmap of 1, 24 or 32 bits, or the part of it the source names.
void SvgHost::DeviceBitmap(const ExtDeviceBitmapRecord &r) {
    TakeRop3(false); // the record carries its own
    const uint32_t rop = r.rop;
    const RopKind kind = KindOf(rop);
    const auto [left, top, w, h] = Destination(r.destination.left, r.destination.top,
                                               r.destination.right, r.destination.bottom);
    if (!KindUsesSource(kind)) {
        PatternBlit(rop, left, top, left + w, top + h);
        return;
    }
    if (CheckSvgBytes())
        return;
    HostFileSource source(file_);
    svg::DeviceBitmap bitmap;
    bitmap.width = r.width;
    bitmap.height = r.height;
    bitmap.widthBytes = r.widthBytes;
    bitmap.planes = r.planes;
    bitmap.bitsPixel = r.bitsPixel;
    bitmap.position = r.bitsPosition;
    bitmap.length = r.bitsLength;
    // A monochrome bitmap blitted to colour takes the text colour for its
    // 0 bits and the background colour for its 1 bits.
    for (int i = 0; i < 3; ++i) {
        bitmap.mono[i] = static_cast<uint8_t>(textColour_ >> (8 * i));
        bitmap.mono[3 + i] = static_cast<uint8_t>(bkColour_ >> (8 * i));
    }
    DibPlan plan;
    std::string why;
    const std::string at = "device bitmap at byte " + std::to_string(r.bitsPosition);
    if (!PlanDeviceBitmap(source, bitmap, plan, &why)) {
        Warn("device bitmap", at + " skipped: " + why);
        return;
    }
    if (!WithinPixelBudget(plan, at))
        return;
    const int32_t sx = std::min(r.source.left, r.source.right);
    const int32_t sy = std::min(r.source.top, r.source.bottom);
    const int32_t sw = std::abs(r.source.right - r.source.left);
    const int32_t sh = std::abs(r.source.bottom - r.source.top);
    if (sw == 0 || sh == 0)
        return;
    ExtBitmapSourceRecord part{};
    part.function = r.function;
    part.source = RectRecord{sx, sy, sx + sw, sy + sh};
    WriteImagePart(source, plan, at, Box{left, top, w, h}, LookOf(rop, left, top, w, h), &part);
}

} // namespace wmfs::svg
