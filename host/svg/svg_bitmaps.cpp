// Embedded bitmaps: the filter declares where each lies in the file; the
// host reads it there, turns it into an image and places it.
#include <algorithm>
#include <cstring>

#include "svg_host.h"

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
    Settle();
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
    Settle();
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
    DrawBitmap(x, y, width, height);
}

void SvgHost::DrawBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (CheckSvgBytes())
        return;
    HostFileSource source(file_);
    DibPlan plan;
    std::string why;
    const std::string at = "bitmap at byte " + std::to_string(rangeStart_);
    // The declared position is the bitmap's; its own header tells how long
    // it is, and the declared range bounds that.
    if (!InspectDib(source, rangeStart_, uint64_t{rangeStart_} + rangeLength_, plan, &why)) {
        Warn("bitmap", at + " skipped: " + why);
        return;
    }
    // Checked before decoding, which is what costs.
    const uint64_t pixels = plan.DecodedPixels();
    if (pixels > maxPixels_ - std::min(maxPixels_, result.decodedPixels)) {
        Cut(Budget::DecodedPixels, "cut before the " + at + ": its " + std::to_string(pixels) +
                                       " pixels would pass the budget of " +
                                       std::to_string(maxPixels_) + " decoded pixels");
        return;
    }
    result.decodedPixels += pixels;
    if (plan.IsRunLength() && !DecodeRunLength(source, plan, &why)) {
        Warn("bitmap", at + " skipped: " + why);
        return;
    }
    // Run-length codes may end early on purpose; only data that stops short
    // of its size is worth a warning. Other bitmaps may lack a last row's padding.
    if (plan.IsRunLength() ? plan.available < plan.bitsBytes : plan.rows < plan.height)
        Warn("bitmap cut", at + " is cut short: " + std::to_string(plan.rows) + " of its " +
                               std::to_string(plan.height) +
                               " rows are drawn, the rest is left transparent");
    const double x0 = map_.X(x), y0 = map_.Y(y);
    const double x1 = map_.X(double(x) + width), y1 = map_.Y(double(y) + height);
    const double left = std::min(x0, x1);
    const double w = std::abs(x1 - x0), h = std::abs(y1 - y0);
    // The rows drawn cover their share of the destination; where the others
    // would be, nothing is drawn.
    const double rowHeight = h / plan.height;
    const double top = std::min(y0, y1) + rowHeight * plan.firstRow;
    out_.Raw("<image").Attr("x").Num(left).Char('"').Attr("y").Num(top).Char('"');
    out_.Attr("width").Num(w).Char('"').Attr("height").Num(rowHeight * plan.rows).Char('"');
    out_.Raw(" preserveAspectRatio=\"none\"");
    // Enlarged bitmaps keep their pixels square, as the device stretches them.
    if (w / px_ > plan.width * 1.5 || h / px_ > plan.height * 1.5)
        out_.Raw(" image-rendering=\"optimizeSpeed\" style=\"image-rendering:pixelated\"");
    out_.Raw(" xlink:href=\"data:").Raw(plan.mime).Raw(";base64,");
    const bool ok = EncodeDib(
        source, plan, [this](const uint8_t *data, size_t size) { out_.Base64(data, size); }, &why);
    out_.Base64End();
    out_.Char('"');
    EndElement();
    if (!ok)
        Warn("bitmap encode", "bitmap at byte " + std::to_string(rangeStart_) + ": " + why);
}

} // namespace wmfs::svg
