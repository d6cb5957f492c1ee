#include "svg_host.h"

#include <algorithm>
#include <cstring>

namespace wmfs::svg {
namespace {

using W = uint32_t;

// The host's address travels in the two user words.
SvgHost *FromUserWords(W user1, W user2) {
    const uintptr_t address =
        static_cast<uintptr_t>(user1) | static_cast<uintptr_t>(static_cast<uint64_t>(user2) << 32);
    return reinterpret_cast<SvgHost *>(address);
}

W WMFS_CALL NotifyBreakRoutine(W code, W, W u1, W u2) {
    return FromUserWords(u1, u2)->NotifyBreak(code & 0xFFFF);
}
W WMFS_CALL StartPaletteRoutine(W u1, W u2) {
    FromUserWords(u1, u2)->StartPalette();
    return 0;
}
W WMFS_CALL PaletteEntryRoutine(W red, W green, W blue, W u1, W u2) {
    FromUserWords(u1, u2)->PaletteEntry(red, green, blue);
    return 0;
}
W WMFS_CALL PictureHeaderRoutine(const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->SetPictureHeader(record);
    return 0;
}
W WMFS_CALL GraphicObjectRoutine(W code, W size, const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->DrawGraphicObject(code & 0xFFFF, size & 0xFFFF, record);
    return 0;
}
W WMFS_CALL GraphicAttributeRoutine(W code, W size, const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->SetGraphicAttribute(code & 0xFFFF, size & 0xFFFF, record);
    return 0;
}
W WMFS_CALL TextObjectRoutine(W code, W size, const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->DrawTextObject(code & 0xFFFF, size & 0xFFFF, record);
    return 0;
}
W WMFS_CALL TextAttributeRoutine(W code, W size, const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->SetTextAttribute(code & 0xFFFF, size & 0xFFFF, record);
    return 0;
}
W WMFS_CALL BeginEmbeddedRoutine(W, W index, W, W u1, W u2) {
    FromUserWords(u1, u2)->BeginEmbeddedObject(index);
    return 0;
}
W WMFS_CALL DeclareEmbeddedRoutine(W tag, W, W value1, W value2, W u1, W u2) {
    FromUserWords(u1, u2)->DeclareEmbeddedData(tag & 0xFFFF, value1, value2);
    return 0;
}
W WMFS_CALL DescribeEmbeddedRoutine(const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->DescribeEmbeddedPicture(record);
    return 0;
}
W WMFS_CALL PlaceEmbeddedRoutine(W, W index, const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->PlaceEmbeddedObject(index, record);
    return 0;
}

// Every extension routine has the coded signature; one thunk per id.
template <int Id> W WMFS_CALL ExtensionRoutine(W code, W size, const void *record, W u1, W u2) {
    FromUserWords(u1, u2)->Extension(Id, code & 0xFFFF, size & 0xFFFF, record);
    return 0;
}

template <typename T> T Read(const void *record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

// A packed ratio: numerator in the high 16 bits (signed), denominator in the
// low 16 bits. A zero denominator scales nothing.
double Ratio(uint32_t packed) {
    const auto numerator = static_cast<int16_t>(packed >> 16);
    const auto denominator = static_cast<uint16_t>(packed & 0xFFFF);
    if (denominator == 0 || numerator == 0)
        return 1.0;
    return static_cast<double>(numerator) / denominator;
}

} // namespace

SvgHost::SvgHost(host::HostFileObject &file, const RenderOptions &options, Sink &sink)
    : file_(file), options_(options), out_(sink),
      maxPixels_(options.maxDecodedPixels != 0 ? options.maxDecodedPixels
                                               : kDefaultMaxDecodedPixels),
      maxSvgBytes_(options.maxSvgBytes != 0 ? options.maxSvgBytes : kDefaultMaxSvgBytes) {
    text_.reserve(512);
}

void SvgHost::Install(void *instance, const host::FilterApi &api) {
    auto set = [&](int id, auto routine) {
        api.SetSoRtn(static_cast<int16_t>(id), reinterpret_cast<void *>(routine), instance);
    };
    set(RTN_NOTIFY_BREAK, &NotifyBreakRoutine);
    set(RTN_START_PALETTE, &StartPaletteRoutine);
    set(RTN_PALETTE_ENTRY, &PaletteEntryRoutine);
    set(RTN_SET_PICTURE_HEADER, &PictureHeaderRoutine);
    set(RTN_DRAW_GRAPHIC_OBJECT, &GraphicObjectRoutine);
    set(RTN_SET_GRAPHIC_ATTRIBUTE, &GraphicAttributeRoutine);
    set(RTN_DRAW_TEXT_OBJECT, &TextObjectRoutine);
    set(RTN_SET_TEXT_ATTRIBUTE, &TextAttributeRoutine);
    set(RTN_BEGIN_EMBEDDED_OBJECT, &BeginEmbeddedRoutine);
    set(RTN_DECLARE_EMBEDDED_DATA, &DeclareEmbeddedRoutine);
    set(RTN_DESCRIBE_EMBEDDED_PICTURE, &DescribeEmbeddedRoutine);
    set(RTN_PLACE_EMBEDDED_OBJECT, &PlaceEmbeddedRoutine);
    if (options_.extended) {
        set(RTN_EXT_CLIP, &ExtensionRoutine<RTN_EXT_CLIP>);
        set(RTN_EXT_SAVED_STATE, &ExtensionRoutine<RTN_EXT_SAVED_STATE>);
        set(RTN_EXT_RASTER_OP, &ExtensionRoutine<RTN_EXT_RASTER_OP>);
        set(RTN_EXT_BITMAP, &ExtensionRoutine<RTN_EXT_BITMAP>);
        set(RTN_EXT_TEXT, &ExtensionRoutine<RTN_EXT_TEXT>);
        set(RTN_EXT_MAPPING, &ExtensionRoutine<RTN_EXT_MAPPING>);
        set(RTN_EXT_FILL, &ExtensionRoutine<RTN_EXT_FILL>);
    }
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    api.SetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), instance);
}

void SvgHost::Extension(int id, uint32_t code, uint32_t size, const void *record) {
    if (IsCut())
        return;
    // Every extended call but a text's widths comes after what is open; the
    // operation of a blit may be for the image of a mask held back.
    if (id == RTN_EXT_BITMAP && code == XB_BITMAP_SOURCE) {
        // Kept for the embedded bitmap that follows; a held mask stays held.
        nextSourceKnown_ = record != nullptr && size >= sizeof(ExtBitmapSourceRecord);
        if (nextSourceKnown_)
            std::memcpy(&nextSource_, record, sizeof nextSource_);
        return;
    }
    if (id == RTN_EXT_RASTER_OP && code == XR_ROP3)
        SettleBeforeBlit();
    else if (id != RTN_EXT_TEXT || code != XT_CHAR_WIDTHS)
        Settle();
    switch (id) {
    case RTN_EXT_CLIP: OnClip(code, size, record); break;
    case RTN_EXT_SAVED_STATE: OnSavedState(code, size, record); break;
    case RTN_EXT_RASTER_OP: OnRasterOp(code, size, record); break;
    case RTN_EXT_BITMAP:
        EnterClip();
        OnBitmap(code, size, record);
        break;
    case RTN_EXT_TEXT: OnExtendedText(code, size, record); break;
    case RTN_EXT_MAPPING: OnMapping(code, size, record); break;
    case RTN_EXT_FILL: OnFill(code, size, record); break;
    default: break;
    }
}

void SvgHost::Warn(const std::string &kind, const std::string &message) {
    if (warningCounts_[kind]++ == 0)
        result.warnings.push_back(message);
}

void SvgHost::StartPalette() {
    // A later palette is the one the picture draws with.
    palette_.clear();
}

void SvgHost::PaletteEntry(uint32_t red, uint32_t green, uint32_t blue) {
    // An index has 16 bits: entries past that could never be reached.
    if (palette_.size() < 0x10000)
        palette_.push_back((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

uint32_t SvgHost::Resolve(uint32_t colour) const {
    if (!COLOR_IS_PALETTE_INDEX(colour))
        return colour & 0xFFFFFF;
    return PaletteColour(COLOR_PALETTE_INDEX(colour));
}

// An index past the end takes the last entry, as the device does; no palette is black.
uint32_t SvgHost::PaletteColour(uint32_t index) const {
    if (palette_.empty())
        return 0;
    return palette_[std::min<size_t>(index, palette_.size() - 1)];
}

uint32_t SvgHost::NotifyBreak(uint32_t code) {
    // A rectangle followed straight by the break was drawn with the pen in force.
    Settle();
    rop3Pending_ = false; // a record's operation ends with the record
    lastWasOpaqueMode_ = false;
    sliceOpening_ = true;
    if (code == BREAK_END)
        endAcknowledged = true;
    return 1;
}

// The frame is the header's bounds, the size its extent in inches; a
// placeable rectangle gives the size and, without a window, the frame.
void SvgHost::ChooseFrame(const PictureHeader &h, double &widthInches, double &heightInches) {
    // The frame is the filter's: the window it found, which way its axes
    // run, its units per inch. A placeable file gives the picture its size,
    // into which that frame is stretched as a viewer plays the metafile into
    // the placeable rectangle; when the filter found no window at all, the
    // placeable rectangle is the window too.
    originX_ = h.boundsLeft;
    originY_ = h.boundsTop;
    dirX_ = h.boundsRight >= h.boundsLeft ? 1 : -1;
    dirY_ = h.boundsBottom >= h.boundsTop ? 1 : -1;
    double left = h.boundsLeft, top = h.boundsTop, right = h.boundsRight, bottom = h.boundsBottom;
    double inch = h.unitsPerInchX != 0 ? h.unitsPerInchX : 72;
    widthInches = std::abs(right - left) / inch;
    heightInches = std::abs(bottom - top) / inch;
    // A fixed mapping mode with y up: the filter's frame spans the ten inches
    // above the window origin, while the graphics interface shows the ten
    // inches below it, where such pictures draw. The frame is turned down.
    if (dirY_ < 0 && h.unitsPerInchY != 72 && h.boundsBottom == 0 &&
        double(h.boundsTop) == 10.0 * h.unitsPerInchY) {
        top = 0;
        bottom = -10.0 * h.unitsPerInchY;
        originY_ = 0;
    }
    if (options_.placeable) {
        const PlaceableFrame &p = *options_.placeable;
        const double pinch = p.unitsPerInch != 0 ? p.unitsPerInch : 1440;
        const bool noWindow = h.boundsLeft == 0 && h.boundsTop == 0 && h.boundsRight == 100 &&
                              h.boundsBottom == 100 && h.unitsPerInchX == 72;
        if (p.left != p.right && p.top != p.bottom) {
            widthInches = std::abs(double(p.right) - p.left) / pinch;
            heightInches = std::abs(double(p.bottom) - p.top) / pinch;
            if (noWindow) {
                placeableNoWindow_ = true;
                left = std::min(p.left, p.right);
                right = std::max(p.left, p.right);
                top = std::min(p.top, p.bottom);
                bottom = std::max(p.top, p.bottom);
            }
        }
    }
    edgeX_ = left;
    edgeY_ = top;
    frameWidth_ = std::max(1.0, std::abs(right - left));
    frameHeight_ = std::max(1.0, std::abs(bottom - top));
}

// The device pixel is a 640th of the frame's longer side unless the host names another count.
double SvgHost::DevicePixel() const {
    // For hairlines, dashes, hatching and pixels. The announced size in
    // inches is no guide, since most pictures keep the 72 units per inch
    // that stand when nothing set them, which makes them metres wide.
    const double devicePixels = options_.devicePixels != 0 ? options_.devicePixels : 640.0;
    return std::max(frameWidth_, frameHeight_) / devicePixels;
}

void SvgHost::SetPictureHeader(const void *record) {
    if (record == nullptr || opened_)
        return;
    header_ = Read<PictureHeader>(record);
    const PictureHeader &h = header_;
    double widthInches, heightInches;
    ChooseFrame(h, widthInches, heightInches);
    const double widthPx = std::max(widthInches * 96.0, 1e-3);
    const double heightPx = std::max(heightInches * 96.0, 1e-3);
    px_ = DevicePixel();
    const double longer = std::max(frameWidth_, frameHeight_);
    int decimals = static_cast<int>(std::ceil(4.0 - std::log10(longer)));
    out_.SetDecimals(std::clamp(decimals, 0, 6));
    TransformList none{};
    for (TransformEntry &e : none.entries)
        e.type = TF_NONE;
    transforms_ = none;
    ApplyTransforms(transforms_);

    opened_ = true;
    sliceOpening_ = true;
    result.pictureAnnounced = true;
    out_.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\"");
    out_.Attr("width").Fixed(widthPx, 2).Raw("px\"");
    out_.Attr("height").Fixed(heightPx, 2).Raw("px\"");
    out_.Attr("viewBox").Raw("0 0 ").Num(frameWidth_).Char(' ').Num(frameHeight_).Char('"');
    out_.Raw(" preserveAspectRatio=\"none\">\n");
    out_.Raw("<!-- frame (")
        .Int(h.boundsLeft)
        .Raw(", ")
        .Int(h.boundsTop)
        .Raw(") to (")
        .Int(h.boundsRight)
        .Raw(", ")
        .Int(h.boundsBottom)
        .Raw("), ")
        .Int(h.unitsPerInchX)
        .Raw(" units per inch, flags ")
        .Int(h.pictureFlags)
        .Raw(" -->\n");
    // GDI's defaults for every line: round ends and joins.
    out_.Raw("<g stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-miterlimit=\"10\">\n");
}

// The list's offset is taken off before the product of its scales, whatever slot each stands in.
void SvgHost::ComposeList(const TransformList &list, double &offX, double &offY, double &kx,
                          double &ky) {
    // frame = origin + (p + offset) * scales, where without an offset the
    // window stands at the picture's own origin. This is how the graphics
    // interface maps a point through a window that moved and changed its
    // extent against the picture's frame.
    offX = -originX_;
    offY = -originY_;
    bool haveOffset = false;
    kx = ky = 1;
    windowScaleX_ = windowScaleY_ = 1;
    for (int slot = 0; slot < 3; ++slot) {
        const TransformEntry &e = list.entries[slot];
        if (e.type == TF_OFFSET && !haveOffset) {
            offX = e.offsetX;
            offY = e.offsetY;
            haveOffset = true;
        } else if (e.type == TF_SCALE) {
            const double sx = Ratio(e.scaleX), sy = Ratio(e.scaleY);
            kx *= sx;
            ky *= sy;
            if (slot < 2) {
                windowScaleX_ *= sx;
                windowScaleY_ *= sy;
            }
        }
    }
}

void SvgHost::ApplyTransforms(const TransformList &list) {
    const double originX = originX_, originY = originY_;
    double offX, offY, kx, ky;
    ComposeList(list, offX, offY, kx, ky);
    // The mapping records of the extension, composed with the list (svg_clip.cpp).
    double shiftX = 0, shiftY = 0;
    ComposeMapping(offX, offY, kx, ky, shiftX, shiftY);
    // A window extent that comes after the filter's look ahead is a scale into
    // the frame the filter announced, not into the placeable rectangle: from
    // then on that frame is stretched over the whole picture.
    if (placeableNoWindow_ &&
        (list.entries[0].type == TF_SCALE || list.entries[1].type == TF_SCALE))
        lateWindow_ = true;
    if (lateWindow_) {
        const double sx =
            frameWidth_ / std::max(1.0, std::abs(double(header_.boundsRight) - header_.boundsLeft));
        const double sy = frameHeight_ /
                          std::max(1.0, std::abs(double(header_.boundsBottom) - header_.boundsTop));
        map_.ax = kx * sx;
        map_.bx = (offX * kx + originX + shiftX - header_.boundsLeft) * sx;
        map_.ay = ky * sy;
        map_.by = (offY * ky + originY + shiftY - header_.boundsTop) * sy;
        return;
    }
    map_.ax = kx * dirX_;
    map_.bx = (originX + offX * kx + shiftX - edgeX_) * dirX_;
    map_.ay = ky * dirY_;
    map_.by = (originY + offY * ky + shiftY - edgeY_) * dirY_;
}

void SvgHost::SetGraphicAttribute(uint32_t code, uint32_t size, const void *record) {
    // A pen straight after a rectangle drawn with the fixed pen of pattern
    // fills: the rectangle was a pattern fill, and the pen is the one restored.
    if (code == GA_PEN && rectPending_)
        FlushPendingRectangle(true);
    Settle();
    lastWasOpaqueMode_ = false;
    if (record == nullptr)
        return;
    switch (code) {
    case GA_PEN: {
        if (size < sizeof(PenRecord))
            return;
        const auto p = Read<PenRecord>(record);
        pen_ = PenState{p.style, p.widthX, Resolve(p.colour)};
        penIsPatternPen_ = p.style == 0 && p.widthX == 1 && p.widthY == 1 && p.colour == 0;
        break;
    }
    case GA_BRUSH: {
        if (size < sizeof(BrushRecord))
            return;
        const auto b = Read<BrushRecord>(record);
        brush_ = BrushState{b.style, Resolve(b.colour), b.hatch};
        break;
    }
    case GA_FONT:
        if (size < sizeof(FontRecord))
            return;
        SelectFont(Read<FontRecord>(record));
        break;
    case GA_FILLMODE: {
        if (size < 4)
            return;
        // Fill mode and character spacing share this code: the fill modes
        // are 1 and 2, every other value is spacing.
        const auto v = Read<int32_t>(record);
        if (v == 1 || v == 2)
            evenOdd_ = v == 1;
        else
            charExtra_ = v;
        break;
    }
    case GA_TEXTCOLOR:
        if (size >= 4)
            textColour_ = Resolve(Read<uint32_t>(record));
        break;
    case GA_BKCOLOR:
        if (size >= 4)
            bkColour_ = Resolve(Read<uint32_t>(record));
        break;
    case GA_BKMODE:
        if (size >= 4) {
            bkModeBefore_ = bkMode_;
            bkMode_ = Read<uint32_t>(record);
            // Every slice opens with the mode in force; only a mode sent
            // within a record announces an opaque text rectangle.
            lastWasOpaqueMode_ = bkMode_ == 2 && !sliceOpening_;
            sliceOpening_ = false;
        }
        break;
    case GA_TRANSFORMS:
        // The list always holds its three slots, whatever the count says.
        NoteTransforms(Read<TransformList>(record));
        ApplyTransforms(transforms_);
        break;
    case GA_TEXTCLIP:
        if (size >= 4)
            textClip_ = Read<uint32_t>(record) != 0;
        if (!textClip_) {
            textRectReady_ = false;
        }
        break;
    default: break; // GA_RELABS: the graphics interface ignores it too
    }
}

void SvgHost::SetTextAttribute(uint32_t code, uint32_t size, const void *record) {
    Settle();
    lastWasOpaqueMode_ = false;
    if (code == GA_FRAMEALIGN && record != nullptr && size >= 4)
        frameAlign_ = Read<uint32_t>(record);
}

void SvgHost::DrawGraphicObject(uint32_t code, uint32_t size, const void *record) {
    EnterClip();
    const bool opaqueGroup = lastWasOpaqueMode_;
    lastWasOpaqueMode_ = false;
    FlushText();
    FlushHeldBlit();
    if (code != GO_MOVETO && code != GO_LINETO)
        CloseLineRun();
    if (rectPending_)
        FlushPendingRectangle(false);
    auto has = [&](size_t bytes) { return record != nullptr && size >= bytes; };
    switch (code) {
    case GO_MOVETO:
        if (has(8))
            MoveTo(Read<PointRecord>(record));
        break;
    case GO_LINETO:
        if (has(8))
            LineTo(Read<PointRecord>(record));
        break;
    case GO_POLYSTART:
        if (has(8))
            PolyStart(Read<PolyStartRecord>(record));
        break;
    case GO_POINTS:
        if (record != nullptr)
            Points(static_cast<const PointRecord *>(record), size / sizeof(PointRecord));
        break;
    case GO_POLYEND: PolyEnd(); break;
    case GO_GROUPSTART:
        if (has(sizeof(GroupRecord))) {
            groupOpaque_ = opaqueGroup;
            GroupStart(Read<GroupRecord>(record));
        }
        break;
    case GO_GROUPEND: GroupEnd(); break;
    case GO_MEMBEREND:
    case GO_GROUPTRAILER: break;
    case GO_RECTANGLE:
        if (has(16))
            Rectangle(Read<RectRecord>(record));
        break;
    case GO_ELLIPSE:
        if (has(16))
            Ellipse(Read<RectRecord>(record));
        break;
    case GO_ROUNDRECT:
        if (has(24))
            RoundRect(Read<RoundRectRecord>(record));
        break;
    case GO_ARC:
    case GO_PIE:
    case GO_CHORD:
        if (has(32))
            ArcShape(code, Read<ArcRecord>(record));
        break;
    case GO_PIXEL:
        if (has(12))
            Pixel(Read<PixelRecord>(record));
        break;
    case GO_FLOODFILL:
        if (has(12))
            FloodFill(Read<PixelRecord>(record));
        break;
    default: break;
    }
}

void SvgHost::DrawTextObject(uint32_t code, uint32_t size, const void *record) {
    Settle();
    EnterClip();
    lastWasOpaqueMode_ = false;
    const auto *bytes = static_cast<const uint8_t *>(record);
    switch (code) {
    case GO_TEXT: {
        if (record == nullptr || size < sizeof(TextHeader))
            break;
        const auto h = Read<TextHeader>(record);
        // The characters never reach past the call's size.
        const size_t count = std::min<size_t>(h.count < 0 ? 0 : size_t(h.count), size - sizeof h);
        Text(h.x, h.y, false, h.alignment, bytes + sizeof h, count);
        break;
    }
    case GO_TEXTCP: {
        if (record == nullptr || size < sizeof(TextCpHeader))
            break;
        const auto h = Read<TextCpHeader>(record);
        const size_t count = std::min<size_t>(h.count < 0 ? 0 : size_t(h.count), size - sizeof h);
        Text(cpX_, cpY_, true, h.alignment, bytes + sizeof h, count);
        break;
    }
    case GO_FRAMESTART:
        if (record != nullptr && size >= 16)
            std::memcpy(frameWords_, record, sizeof frameWords_);
        break;
    case GO_FRAMETEXT: {
        if (record == nullptr || size < 2)
            break;
        const auto n = Read<int16_t>(record);
        const size_t count = std::min<size_t>(n < 0 ? 0 : size_t(n), size - 2);
        FrameText(bytes + 2, count);
        break;
    }
    default: break; // GO_FRAMETEXTEND, GO_FRAMEEND
    }
}

bool SvgHost::CheckSvgBytes() {
    if (!IsCut() && opened_ && out_.total() > maxSvgBytes_)
        Cut(Budget::SvgBytes,
            "cut here: the SVG passed its budget of " + std::to_string(maxSvgBytes_) + " bytes");
    return IsCut();
}

void SvgHost::Cut(Budget budget, const std::string &note) {
    result.budgetPassed = budget;
    result.cutNote = note;
    Close(note);
    out_.Freeze();
}

void SvgHost::Finish() { Close(std::string()); }

void SvgHost::Close(const std::string &note) {
    if (closed_)
        return;
    closed_ = true;
    Settle();
    if (group_ == Group::Path)
        GroupEnd();
    if (polyOpen_)
        PolyEnd();
    LeaveClip();
    if (opened_) {
        if (!note.empty())
            out_.Raw("<!-- ").Raw(note).Raw(" -->\n");
        out_.Raw("</g>\n</svg>\n");
    }
    out_.Flush();
    result.writeFailed = out_.failed();
    result.svgBytes = out_.written();
    result.warningKinds = warningCounts_;
    for (const auto &[kind, count] : warningCounts_) {
        if (count > 1)
            result.warnings.push_back(std::to_string(count - 1) + " more: " + kind);
    }
}

RenderResult RenderSvg(host::HostFileObject &file, const RenderOptions &options, Sink &out,
                       const host::FilterApi &api) {
    SvgHost svg(file, options, out);
    void *instance = api.AllocProc();
    if (instance == nullptr) {
        svg.Warn("memory", "the filter could not allocate its instance");
        svg.Finish();
        return svg.result;
    }
    ReadBuffer *reader = nullptr;
    api.LocalUp(file.file(), &reader, instance);
    if (reader == nullptr) {
        svg.Warn("memory", "the filter could not allocate its reader");
        api.FreeProc(instance);
        svg.Finish();
        return svg.result;
    }
    svg.Install(instance, api);
    FilterInfo info{};
    svg.result.openStatus = api.StreamOpen(reader, options.fileType, 0, &info, instance);
    if (svg.result.openStatus == WMFS_STATUS_OK) {
        api.StreamSection(reader, instance);
        // Every slice ends at a drawing record or at the end; each reads at
        // least one record header, so the file's size bounds the count.
        const uint64_t limit = uint64_t{file.size()} + 1024;
        while (!svg.endAcknowledged && svg.result.slices < limit && !svg.WriteFailed()) {
            api.StreamRead(reader, instance);
            ++svg.result.slices;
            // A slice is one drawing record: the budget is kept at its end.
            if (svg.CheckSvgBytes())
                break;
        }
        svg.result.ended = svg.endAcknowledged;
        if (!svg.endAcknowledged && !svg.IsCut())
            svg.Warn("slices", "the filter did not reach the end of the picture");
    }
    api.StreamClose(reader, instance);
    HostFile *lent = nullptr;
    api.LocalDown(reader, &lent);
    api.FreeProc(instance);
    svg.Finish();
    return svg.result;
}

} // namespace wmfs::svg
